#pragma once

#include "platform/DisplayService.h"
#include "platform/x11/X11Desktop.h"

#include <memory>

namespace marvolan {

// Screens from RandR 1.5 monitors, primary first; identity from the EDID of
// the monitor's first output where it has one; visible frames from the
// struts of dock windows. A server without monitors gives the root as one
// screen.
class X11DisplayService final : public DisplayService {
public:
    explicit X11DisplayService(std::shared_ptr<X11Desktop> desktop, double scale = 1);

    std::vector<ScreenInfo> screens() const override;
    CoordinateSpace coordinateSpace() const override;

    // Struts as rectangles of root pixels; struts count from the root's edges.
    static std::vector<StrutArea> strutAreas(const std::vector<Strut>& struts, Size root);

private:
    struct Monitor {
        std::string name;
        Rect root;
        Size millimeters;
        bool primary = false;
        std::vector<std::uint32_t> outputs;
    };
    std::vector<Monitor> monitors() const;
    void describeOutput(std::uint32_t output, ScreenInfo& screen) const;

    std::shared_ptr<X11Desktop> desktop_;
    double scale_;
};

} // namespace marvolan
