/*
 * Compares two monitor lists by key in two passes: the old list yields what was removed, the new
 * one what was added or differs.
 */
#include "platform/ScreenChangeSource.h"

#include <algorithm>

namespace marvolan {

std::vector<ScreenChange> screenChanges(const std::vector<MonitorSummary>& before,
                                        const std::vector<MonitorSummary>& after) {
    const auto findIn = [](const std::vector<MonitorSummary>& list, std::uint32_t key) {
        return std::find_if(list.begin(), list.end(),
                            [key](const MonitorSummary& m) { return m.key == key; });
    };
    std::vector<ScreenChange> changes;
    for (const MonitorSummary& old : before) {
        if (findIn(after, old.key) == after.end()) {
            changes.push_back({ScreenChange::Kind::removed, old.name});
        }
    }
    for (const MonitorSummary& current : after) {
        const auto old = findIn(before, current.key);
        if (old == before.end()) {
            changes.push_back({ScreenChange::Kind::added, current.name});
        } else if (*old != current) {
            // A monitor renamed under the same key lands here with its new name. Outputs listed in
            // another order count as a change too, since vectors compare element by element.
            changes.push_back({ScreenChange::Kind::changed, current.name});
        }
    }
    return changes;
}

} // namespace marvolan
