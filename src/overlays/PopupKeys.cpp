/*
 * Turns X keysyms into pop-up commands and filters out presses of keys that were already down when
 * the keyboard was taken. The mapping keeps no state: fixed keysyms are matched first, and the
 * rest go by their lower-cased character. HeldKeys carries state from reset onwards, and needs
 * releases and presses in the order they happened, because a press is judged against the time of
 * the release before it.
 */
#include "overlays/PopupKeys.h"

#include <QString>

namespace marvolan {

namespace {

namespace keysyms {
constexpr std::uint32_t space = 0x0020;
constexpr std::uint32_t isoLeftTab = 0xfe20;
constexpr std::uint32_t tab = 0xff09;
constexpr std::uint32_t returnKey = 0xff0d;
constexpr std::uint32_t escape = 0xff1b;
constexpr std::uint32_t left = 0xff51;
constexpr std::uint32_t up = 0xff52;
constexpr std::uint32_t right = 0xff53;
constexpr std::uint32_t down = 0xff54;
constexpr std::uint32_t keypadEnter = 0xff8d;
constexpr std::uint32_t unicodeBase = 0x01000000;
} // namespace keysyms

// The character a keysym types: Latin-1 keysyms are their code point, and
// keysyms above 0x01000000 carry one directly. Others type no letter the
// table knows.
QString characterOf(std::uint32_t keysym) {
    char32_t code = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        code = keysym;
    } else if (keysym > keysyms::unicodeBase && keysym <= keysyms::unicodeBase + 0x10ffff) {
        // Example: 0x01000068 less the base is 0x68, the letter h.
        code = keysym - keysyms::unicodeBase;
    } else {
        return {};
    }
    return QString::fromUcs4(&code, 1);
}

} // namespace

std::optional<PopupKey> popupKeyFor(std::uint32_t keysym) {
    switch (keysym) {
    case keysyms::returnKey:
    case keysyms::keypadEnter:
        return PopupKey::fill;
    case keysyms::escape:
        return PopupKey::undo;
    case keysyms::space:
        return PopupKey::centre;
    case keysyms::tab:
    case keysyms::isoLeftTab:
        return PopupKey::macOSCentre;
    case keysyms::left:
    case keysyms::up:
        return PopupKey::stepBack;
    case keysyms::right:
    case keysyms::down:
        return PopupKey::stepForward;
    default:
        break;
    }
    const QString character = characterOf(keysym).toLower();
    // The size counts UTF-16 units: none for a keysym without a character, two for one beyond
    // U+FFFF. Only a single unit may reach front() below.
    if (character.size() != 1) {
        return std::nullopt;
    }
    switch (character.front().unicode()) {
    case u'h':
    case u'a':
    case u'k':
    case u'w':
        return PopupKey::stepBack;
    case u'l':
    case u'd':
    case u'j':
    case u's':
        return PopupKey::stepForward;
    default:
        return std::nullopt;
    }
}

void HeldKeys::reset(const std::vector<std::uint8_t>& downAtStart) {
    held_.clear();
    for (std::uint8_t keycode : downAtStart) {
        // An empty time means the key has not been released yet.
        held_.emplace(keycode, std::nullopt);
    }
}

bool HeldKeys::acceptPress(std::uint8_t keycode, std::uint32_t time) {
    const auto it = held_.find(keycode);
    if (it == held_.end()) {
        return true;
    }
    // Example: a release at 500 and a press at 500 are a repeat, so the key stays held; a press at
    // 620 is a new one and frees it.
    if (!it->second || *it->second == time) {
        return false; // still down, or an auto-repeat's release-press pair
    }
    held_.erase(it);
    return true;
}

void HeldKeys::release(std::uint8_t keycode, std::uint32_t time) {
    if (const auto it = held_.find(keycode); it != held_.end()) {
        it->second = time;
    }
}

} // namespace marvolan
