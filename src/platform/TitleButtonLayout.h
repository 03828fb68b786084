#pragma once

#include "core/Geometry.h"

#include <optional>
#include <string_view>
#include <vector>

namespace marvolan {

enum class TitleButton { minimize, maximize, close, other };

// Where a window manager draws its title-bar buttons. X11 has no element for
// them, so their frames are estimated from the layout and the height of the
// frame's top strip.
struct TitleButtonLayout {
    std::vector<TitleButton> left;  // from the left edge inwards
    std::vector<TitleButton> right; // from the right edge inwards

    // The common Linux default: minimize, maximize, close at the right.
    static TitleButtonLayout standard();
    // Openbox's titleLayout letters: N icon, L label, I iconify, M maximize,
    // C close, S shade, D all desktops. Buttons before the label sit on the
    // left, the rest on the right. Nothing for a text without a known letter.
    static std::optional<TitleButtonLayout> fromOpenboxTitleLayout(std::string_view letters);
    // xfwm4's button_layout: O menu, T stick, H hide, M maximize, S shade, C
    // close, and | for the title; buttons before it sit on the left.
    static std::optional<TitleButtonLayout> fromXfwm4ButtonLayout(std::string_view letters);
    // The GNOME family's button-layout: "left,names:right,names" with
    // minimize, maximize and close among names such as appmenu or spacer.
    static std::optional<TitleButtonLayout> fromGnomeButtonLayout(std::string_view value);
    // Fluxbox's titlebar.left and titlebar.right: names such as Minimize,
    // Maximize, Close, Stick, Shade and MenuIcon, separated by blanks.
    static std::optional<TitleButtonLayout> fromFluxboxTitlebar(std::string_view left,
                                                                std::string_view right);
    // icewm's TitleButtonsLeft (from the left edge) and TitleButtonsRight
    // (from the right edge): i minimize, m maximize, x close, and h hide, r
    // rollup, s menu, d depth. Nothing for a text with another character.
    static std::optional<TitleButtonLayout> fromIcewmTitleButtons(std::string_view left,
                                                                  std::string_view right);

    // The button's estimated frame in the outer frame's coordinates' space,
    // given the height of the title strip; nothing when the layout has no
    // such button or the strip is too thin to hold one.
    std::optional<Rect> buttonFrame(TitleButton button, const Rect& outerFrame,
                                    double titleHeight) const;

    // Whether either side shows the button.
    bool holds(TitleButton button) const;

    friend bool operator==(const TitleButtonLayout&, const TitleButtonLayout&) = default;
};

// The titleLayout value of an openbox configuration document, if it has one.
std::optional<std::string> openboxTitleLayout(std::string_view configurationDocument);
// The button_layout value of xfwm4's xfconf channel document, if it has one.
std::optional<std::string> xfwm4ButtonLayout(std::string_view channelDocument);
// The value of a "name: value" resource line of fluxbox's init file.
std::optional<std::string> fluxboxResource(std::string_view initDocument, std::string_view name);
// The value of a `Name="value"` line of an icewm preferences or theme file
// (the last one counts, as icewm reads them in order); quotes and a trailing
// comment are not part of it.
std::optional<std::string> icewmPreference(std::string_view document, std::string_view name);

} // namespace marvolan
