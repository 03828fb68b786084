/*
 * Keeps menu commands beside a lower-cased copy of their identifiers and returns the positions
 * whose copy holds the query's words. An index means the same command in both lists, so they are
 * filled together.
 */
#include "overlays/CommandFilter.h"

#include <algorithm>

namespace marvolan {

CommandFilter::CommandFilter(std::vector<AXMenuCommand> commands)
    : commands_(std::move(commands)) {
    // Reads commands_, since the parameter has been moved from.
    searchable_.reserve(commands_.size());
    for (const AXMenuCommand& command : commands_) {
        searchable_.push_back(QString::fromStdString(command.id()).toLower());
    }
}

QStringList CommandFilter::words(const QString& query) {
    return query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::vector<std::size_t> CommandFilter::matching(const QString& query, std::size_t limit) const {
    const QStringList wanted = words(query);
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < searchable_.size() && result.size() < limit; ++i) {
        const QString& path = searchable_[i];
        if (std::all_of(wanted.begin(), wanted.end(),
                        [&](const QString& word) { return path.contains(word); })) {
            result.push_back(i);
        }
    }
    return result;
}

} // namespace marvolan
