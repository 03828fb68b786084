#pragma once

#include "platform/AppLauncher.h"
#include "platform/freedesktop/DesktopEntryIndex.h"

#include <memory>

namespace marvolan {

// Resolves an identifier to an installed desktop entry: the entry with exactly
// that desktop-file id, else the first whose StartupWMClass is the identifier.
// Identifiers that could name a path or a URL (a slash, a backslash, a colon,
// a leading dot, control characters) resolve to nothing. The program starts
// with the arguments of its Exec line alone.
class DesktopEntryLauncher final : public AppLauncher {
public:
    explicit DesktopEntryLauncher(std::shared_ptr<const DesktopEntryIndex> index)
        : index_(std::move(index)) {}

    // Whether the identifier is a plain name that may be looked up.
    static bool isPlainIdentifier(std::string_view identifier);

    std::optional<LaunchableApplication> application(std::string_view identifier) const override;
    LaunchError launch(const LaunchableApplication& application) override;

private:
    std::shared_ptr<const DesktopEntryIndex> index_;
};

} // namespace marvolan
