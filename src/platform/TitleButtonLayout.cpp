/*
 * Turns the title-bar settings of several window managers into one common layout and estimates
 * button frames from it. Work runs in two stages: the document readers at the end cut the raw
 * value out of a configuration text, and the from... parsers turn such a value into a
 * TitleButtonLayout, which buttonFrame() and holds() then query. In both lists index 0 is the
 * button nearest its own window edge, so a parser whose text runs from left to right must reverse
 * the right side. Input that cannot be used comes back as nothing, and no state is kept between
 * calls.
 */
#include "platform/TitleButtonLayout.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace marvolan {

namespace {

// Compared with the strip height less 8, so a strip of 14 is the thinnest that still gives a
// frame.
constexpr double kSmallestButton = 6;

// Nothing means a letter that is no button, which the caller treats differently from `other`, a
// button that merely takes up a place. The label letter is handled by the caller before it gets
// here.
std::optional<TitleButton> openboxButton(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'I':
        return TitleButton::minimize;
    case 'M':
        return TitleButton::maximize;
    case 'C':
        return TitleButton::close;
    case 'N':
    case 'S':
    case 'D':
        return TitleButton::other;
    default:
        return std::nullopt;
    }
}

// The layout from the buttons of each side as they stand from left to right;
// nothing when no side names a button the reader knew.
std::optional<TitleButtonLayout> fromSides(std::vector<TitleButton> left,
                                           std::vector<TitleButton> right, bool any) {
    if (!any) {
        return std::nullopt;
    }
    // The right side is reversed to run from the edge inwards: minimize, maximize, close as read
    // becomes close, maximize, minimize.
    return TitleButtonLayout{std::move(left), {right.rbegin(), right.rend()}};
}

// Compares a lowercased copy, so "Close" and "close" are the same button. The lambda takes an
// unsigned char because std::tolower is undefined for negative values.
std::optional<TitleButton> namedButton(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "minimize") {
        return TitleButton::minimize;
    }
    if (lower == "maximize") {
        return TitleButton::maximize;
    }
    if (lower == "close") {
        return TitleButton::close;
    }
    return std::nullopt;
}

// Each character of `separators` splits on its own and empty pieces are dropped, so "a,,b" gives
// two parts. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of(separators, start);
        const auto part =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// Names of one side: known ones are buttons, any other name still takes a
// button's place (a menu, shade or stick button).
std::vector<TitleButton> namedSide(std::string_view text, std::string_view separators,
                                   std::string_view skipped, bool& any) {
    std::vector<TitleButton> side;
    for (const std::string_view name : split(text, separators)) {
        // A skipped name takes no place, unlike an unknown one: "spacer,close" gives a single
        // button, "menu,close" gives two.
        if (name == skipped) {
            continue;
        }
        const auto button = namedButton(name);
        side.push_back(button.value_or(TitleButton::other));
        // Only ever raised, so one flag can be passed through both sides in turn.
        any = any || button.has_value();
    }
    return side;
}

// Longest value, in characters, that the parsers and readers using this limit accept; a longer one
// is refused whole instead of being cut.
constexpr std::size_t kMaxLayoutText = 256;

} // namespace

bool TitleButtonLayout::holds(TitleButton button) const {
    return std::find(left.begin(), left.end(), button) != left.end() ||
           std::find(right.begin(), right.end(), button) != right.end();
}

// Listed from the right edge inwards, which is why close comes first.
TitleButtonLayout TitleButtonLayout::standard() {
    return {{}, {TitleButton::close, TitleButton::maximize, TitleButton::minimize}};
}

// "NLIMC" puts `other` on the left and collects minimize, maximize, close after the label, stored
// as close, maximize, minimize. Letters count in either case, blanks are passed over, and one
// unknown character rejects the whole text.
std::optional<TitleButtonLayout>
TitleButtonLayout::fromOpenboxTitleLayout(std::string_view letters) {
    TitleButtonLayout layout;
    bool afterLabel = false;
    bool any = false;
    std::vector<TitleButton> rightInOrder;
    for (const char letter : letters) {
        if (std::toupper(static_cast<unsigned char>(letter)) == 'L') {
            afterLabel = true;
            // The label alone is enough for a valid layout, so "L" gives two empty sides, not
            // nothing.
            any = true;
        } else if (const auto button = openboxButton(letter)) {
            (afterLabel ? rightInOrder : layout.left).push_back(*button);
            any = true;
        } else if (!std::isspace(static_cast<unsigned char>(letter))) {
            return std::nullopt;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    layout.right.assign(rightInOrder.rbegin(), rightInOrder.rend());
    return layout;
}

// "O|HMC" gives `other` on the left and close, maximize, minimize on the right. Letters must be
// upper case here, and a blank rejects the text like any other unknown character.
std::optional<TitleButtonLayout>
TitleButtonLayout::fromXfwm4ButtonLayout(std::string_view letters) {
    if (letters.size() > kMaxLayoutText) {
        return std::nullopt;
    }
    std::vector<TitleButton> left, right;
    bool afterTitle = false;
    bool any = false;
    for (const char letter : letters) {
        std::optional<TitleButton> button;
        switch (letter) {
        case '|':
            afterTitle = true;
            // Continues the loop over the letters, so the title mark never reaches the push below
            // the switch.
            continue;
        case 'H':
            button = TitleButton::minimize;
            break;
        case 'M':
            button = TitleButton::maximize;
            break;
        case 'C':
            button = TitleButton::close;
            break;
        case 'O':
        case 'T':
        case 'S':
            button = TitleButton::other;
            break;
        default:
            return std::nullopt;
        }
        // `button` is set by now, since every case that reaches this line assigns it. A text with
        // only `other` buttons, such as "O|T", leaves `any` false and ends as nothing.
        any = any || *button != TitleButton::other;
        (afterTitle ? right : left).push_back(*button);
    }
    return fromSides(std::move(left), std::move(right), any);
}

// The first colon parts the sides and is required. "appmenu:minimize,close" gives `other` on the
// left and close, minimize on the right.
std::optional<TitleButtonLayout> TitleButtonLayout::fromGnomeButtonLayout(std::string_view value) {
    const auto colon = value.find(':');
    if (value.size() > kMaxLayoutText || colon == std::string_view::npos) {
        return std::nullopt;
    }
    // A layout that names nothing known still says where the buttons are not.
    bool any = true;
    auto left = namedSide(value.substr(0, colon), ",", "spacer", any);
    auto right = namedSide(value.substr(colon + 1), ",", "spacer", any);
    return fromSides(std::move(left), std::move(right), any);
}

// At least one of minimize, maximize and close must appear on either side. "Stick" with "Shade
// Close" gives `other` on the left and close, `other` on the right.
std::optional<TitleButtonLayout> TitleButtonLayout::fromFluxboxTitlebar(std::string_view left,
                                                                        std::string_view right) {
    if (left.size() > kMaxLayoutText || right.size() > kMaxLayoutText) {
        return std::nullopt;
    }
    bool any = false;
    auto leftSide = namedSide(left, " \t", "", any);
    auto rightSide = namedSide(right, " \t", "", any);
    return fromSides(std::move(leftSide), std::move(rightSide), any);
}

// The right text already runs from the edge inwards, so it is stored unreversed and must not go
// through fromSides(): "xmi" stays close, maximize, minimize. Two empty texts give a layout
// without buttons, and an unknown letter on one side discards both.
std::optional<TitleButtonLayout> TitleButtonLayout::fromIcewmTitleButtons(std::string_view left,
                                                                          std::string_view right) {
    if (left.size() > kMaxLayoutText || right.size() > kMaxLayoutText) {
        return std::nullopt;
    }
    const auto side = [](std::string_view letters) -> std::optional<std::vector<TitleButton>> {
        std::vector<TitleButton> buttons;
        for (const char letter : letters) {
            switch (letter) {
            case 'i':
                buttons.push_back(TitleButton::minimize);
                break;
            case 'm':
                buttons.push_back(TitleButton::maximize);
                break;
            case 'x':
                buttons.push_back(TitleButton::close);
                break;
            case 'h':
            case 'r':
            case 's':
            case 'd':
                buttons.push_back(TitleButton::other);
                break;
            default:
                return std::nullopt;
            }
        }
        return buttons;
    };
    auto leftSide = side(left);
    auto rightSide = side(right);
    if (!leftSide || !rightSide) {
        return std::nullopt;
    }
    return TitleButtonLayout{std::move(*leftSide), std::move(*rightSide)};
}

std::optional<Rect> TitleButtonLayout::buttonFrame(TitleButton button, const Rect& outerFrame,
                                                   double titleHeight) const {
    // Square buttons centred in the strip, as far from the side edge as from
    // the top plus the border, with the same spacing between them.
    const double size = titleHeight - 8;
    // `other` can stand for several different buttons, so it has no single frame to report.
    if (button == TitleButton::other || size < kSmallestButton || outerFrame.isNull()) {
        return std::nullopt;
    }
    // The size is the height less 8, so the inset is always 4: a strip of 24 gives buttons of 16
    // at steps of 20.
    const double inset = (titleHeight - size) / 2;
    const double step = size + inset;
    const double y = outerFrame.minY() + inset;
    // The left side is searched first, so a button listed on both is placed there. Entries of
    // `other` count in the index and push later buttons inwards.
    if (const auto it = std::find(left.begin(), left.end(), button); it != left.end()) {
        const auto index = static_cast<double>(it - left.begin());
        // The extra 1 is the border. With minX 100 and a strip of 24, index 1 starts at 100 + 4 +
        // 1 + 20 = 125.
        return Rect(outerFrame.minX() + inset + 1 + index * step, y, size, size);
    }
    if (const auto it = std::find(right.begin(), right.end(), button); it != right.end()) {
        const auto index = static_cast<double>(it - right.begin());
        // Mirrors the left side, also taking off the button's own width: with maxX 500 and a strip
        // of 24, index 0 starts at 479 and index 1 at 459.
        return Rect(outerFrame.maxX() - inset - 1 - size - index * step, y, size, size);
    }
    return std::nullopt;
}

// A plain text search, not an XML parse: the first opening tag counts, and it must be written
// without attributes or inner blanks. An empty element gives an empty string, not nothing.
std::optional<std::string> openboxTitleLayout(std::string_view document) {
    constexpr std::string_view open = "<titleLayout>";
    constexpr std::string_view close = "</titleLayout>";
    const auto start = document.find(open);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto valueStart = start + open.size();
    const auto end = document.find(close, valueStart);
    // This value has its own, tighter limit of 32 characters.
    if (end == std::string_view::npos || end - valueStart > 32) {
        return std::nullopt;
    }
    return std::string(document.substr(valueStart, end - valueStart));
}

std::optional<std::string> xfwm4ButtonLayout(std::string_view document) {
    const auto name = document.find("name=\"button_layout\"");
    if (name == std::string_view::npos) {
        return std::nullopt;
    }
    const auto elementEnd = document.find('>', name);
    constexpr std::string_view valueStart = "value=\"";
    const auto value = document.find(valueStart, name);
    // The value must start before the tag closes, or a later element's value would be taken for
    // this one. Without any '>' `elementEnd` is npos, which no found position exceeds.
    if (value == std::string_view::npos || value > elementEnd) {
        return std::nullopt;
    }
    const auto start = value + valueStart.size();
    const auto end = document.find('"', start);
    if (end == std::string_view::npos || end - start > kMaxLayoutText) {
        return std::nullopt;
    }
    return std::string(document.substr(start, end - start));
}

std::optional<std::string> icewmPreference(std::string_view document, std::string_view name) {
    std::optional<std::string> found;
    for (std::string_view line : split(document, "\n")) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            continue;
        }
        line = line.substr(first);
        // Only a prefix test; the '=' demanded below, after optional blanks, rules out longer
        // names that begin the same way.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name) {
            continue;
        }
        std::string_view value = line.substr(name.size());
        // With only blanks left the search returns npos; the clamp to the size then yields an
        // empty view where substr() would throw.
        value = value.substr(std::min(value.size(), value.find_first_not_of(" \t")));
        if (value.empty() || value.front() != '=') {
            continue;
        }
        value = value.substr(1);
        value = value.substr(std::min(value.size(), value.find_first_not_of(" \t")));
        if (!value.empty() && value.front() == '"') {
            const auto close = value.find('"', 1);
            if (close == std::string_view::npos) {
                // A quote that never closes skips the line and keeps the value of an earlier one.
                continue;
            }
            value = value.substr(1, close - 1);
        } else {
            // Unquoted, `xmi # note` gives "xmi"; inside quotes, blanks and '#' belong to the
            // value.
            value = value.substr(0, value.find_first_of(" \t\r#"));
        }
        if (value.size() <= kMaxLayoutText) {
            // No early return, so a later line replaces this one; a value over the limit leaves
            // the earlier one standing.
            found = std::string(value);
        }
    }
    return found;
}

// Unlike icewmPreference(), the first matching line decides, and the name must start the line with
// the colon right behind it.
std::optional<std::string> fluxboxResource(std::string_view document, std::string_view name) {
    for (const std::string_view line : split(document, "\n")) {
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':') {
            continue;
        }
        std::string_view value = line.substr(name.size() + 1);
        const auto first = value.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            // Set but blank gives an empty string, so the caller can tell it from a resource that
            // is not there.
            return std::string();
        }
        value = value.substr(first, value.find_last_not_of(" \t\r") - first + 1);
        if (value.size() > kMaxLayoutText) {
            // Ends the search too: later lines of the same name are not tried.
            return std::nullopt;
        }
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace marvolan
