#pragma once

#include "ax/AXMenuReader.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace marvolan {

// Narrows an application's menu commands by a query: every word of the
// lower-cased query (split at blanks) must occur in the command's lower-cased
// path joined with " › ". The paths are lower-cased once, when the commands
// arrive, so a keystroke only searches.
class CommandFilter {
public:
    static constexpr std::size_t kMaximumRows = 80;

    CommandFilter() = default;
    explicit CommandFilter(std::vector<AXMenuCommand> commands);

    const std::vector<AXMenuCommand>& commands() const { return commands_; }
    // Indexes into commands(), in menu order, at most `limit`. A query
    // without words (empty, or blanks alone) matches every command.
    std::vector<std::size_t> matching(const QString& query, std::size_t limit = kMaximumRows) const;

    // The query's words: lower-cased, split at U+0020 only, empty pieces dropped.
    static QStringList words(const QString& query);

private:
    std::vector<AXMenuCommand> commands_;
    std::vector<QString> searchable_;
};

} // namespace marvolan
