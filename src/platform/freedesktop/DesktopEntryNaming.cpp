/*
 * Refines the naming derived from a window's hints with the installed desktop entries. A window
 * that announces an id keeps it and gains at most a name; one that doesn't may get both id and
 * name from the entry its class matches.
 */
#include "platform/freedesktop/DesktopEntryNaming.h"

namespace marvolan {

namespace {

// The entry a window class names, by StartupWMClass first, then by id or Name.
std::optional<InstalledDesktopEntry> entryForClass(const ApplicationHints& hints,
                                                   const DesktopEntryIndex& index) {
    // Both class strings are tried against StartupWMClass before either is tried as an id or Name,
    // so a declared class of the instance beats a mere name match of the class.
    for (const std::string* name : {&hints.wmClassName, &hints.wmClassInstance}) {
        if (!name->empty()) {
            if (auto entry = index.findByStartupWMClass(*name)) {
                return entry;
            }
        }
    }
    for (const std::string* name : {&hints.wmClassName, &hints.wmClassInstance}) {
        if (!name->empty()) {
            if (auto entry = index.findByName(*name)) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

} // namespace

ApplicationNaming nameWithDesktopEntries(const ApplicationHints& hints,
                                         const DesktopEntryIndex& index) {
    ApplicationNaming naming = namingFromHints(hints);
    const bool announced = !hints.gtkApplicationID.empty() || !hints.kdeDesktopFile.empty();
    std::optional<InstalledDesktopEntry> entry;
    if (announced) {
        // Unlike the class lookups, find also returns deleted entries, so these are dropped here.
        // The announced identifier stays even when no entry is found.
        entry = index.find(naming.identifier);
        if (entry && entry->entry.hidden) {
            entry.reset();
        }
    } else if ((entry = entryForClass(hints, index))) {
        naming.identifier = entry->id;
    }
    if (entry && !entry->entry.name.empty()) {
        naming.localizedName = entry->entry.name;
    }
    return naming;
}

// The returned function shares ownership of the index and dereferences it on every call, so the
// pointer must not be null.
ApplicationNamer desktopEntryNamer(std::shared_ptr<const DesktopEntryIndex> index) {
    return [index = std::move(index)](const ApplicationHints& hints) {
        return nameWithDesktopEntries(hints, *index);
    };
}

} // namespace marvolan
