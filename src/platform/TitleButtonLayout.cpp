#include "platform/TitleButtonLayout.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace marvolan {

namespace {

constexpr double kSmallestButton = 6;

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

} // namespace

TitleButtonLayout TitleButtonLayout::standard() {
    return {{}, {TitleButton::close, TitleButton::maximize, TitleButton::minimize}};
}

std::optional<TitleButtonLayout>
TitleButtonLayout::fromOpenboxTitleLayout(std::string_view letters) {
    TitleButtonLayout layout;
    bool afterLabel = false;
    bool any = false;
    std::vector<TitleButton> rightInOrder;
    for (const char letter : letters) {
        if (std::toupper(static_cast<unsigned char>(letter)) == 'L') {
            afterLabel = true;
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

std::optional<Rect> TitleButtonLayout::buttonFrame(TitleButton button, const Rect& outerFrame,
                                                   double titleHeight) const {
    // Square buttons centred in the strip, as far from the side edge as from
    // the top plus the border, with the same spacing between them.
    const double size = titleHeight - 8;
    if (button == TitleButton::other || size < kSmallestButton || outerFrame.isNull()) {
        return std::nullopt;
    }
    const double inset = (titleHeight - size) / 2;
    const double step = size + inset;
    const double y = outerFrame.minY() + inset;
    if (const auto it = std::find(left.begin(), left.end(), button); it != left.end()) {
        const auto index = static_cast<double>(it - left.begin());
        return Rect(outerFrame.minX() + inset + 1 + index * step, y, size, size);
    }
    if (const auto it = std::find(right.begin(), right.end(), button); it != right.end()) {
        const auto index = static_cast<double>(it - right.begin());
        return Rect(outerFrame.maxX() - inset - 1 - size - index * step, y, size, size);
    }
    return std::nullopt;
}

std::optional<std::string> openboxTitleLayout(std::string_view document) {
    constexpr std::string_view open = "<titleLayout>";
    constexpr std::string_view close = "</titleLayout>";
    const auto start = document.find(open);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto valueStart = start + open.size();
    const auto end = document.find(close, valueStart);
    if (end == std::string_view::npos || end - valueStart > 32) {
        return std::nullopt;
    }
    return std::string(document.substr(valueStart, end - valueStart));
}

} // namespace marvolan
