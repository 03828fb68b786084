#pragma once

#include "core/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marvolan {

// One monitor as the change source compares them.
struct MonitorSummary {
    std::uint32_t key = 0; // stable while the monitor exists (its name's atom on X11)
    std::string name;
    Rect frame; // root pixels
    bool primary = false;
    std::vector<std::uint32_t> outputs;
    friend bool operator==(const MonitorSummary&, const MonitorSummary&) = default;
};

// A change of the screen configuration: a monitor came, went, or changed its
// geometry, its primary flag or its outputs.
struct ScreenChange {
    enum class Kind { added, removed, changed };
    Kind kind = Kind::changed;
    std::string monitor;
    friend bool operator==(const ScreenChange&, const ScreenChange&) = default;
};

// What changed from one monitor list to the next: removals first, then
// additions and changes in the order of the new list.
std::vector<ScreenChange> screenChanges(const std::vector<MonitorSummary>& before,
                                        const std::vector<MonitorSummary>& after);

// Tells when the screen configuration changes. The handler runs on the main
// thread, once for each change.
class ScreenChangeSource {
public:
    using Handler = std::function<void(const ScreenChange&)>;
    virtual ~ScreenChangeSource() = default;
    virtual void setHandler(Handler handler) = 0;
};

} // namespace marvolan
