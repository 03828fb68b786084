/*
 * Reads the three properties by which a window names its application and turns them into plain
 * strings. One step asks for the properties and another collects and decodes the replies; a single
 * window runs them back to back, a list runs the first for all its windows before the second. A
 * property that cannot be used leaves its hint empty instead of failing the call.
 */
#include "platform/x11/X11Desktop.h"

#include "core/Text.h"

#include <algorithm>

namespace marvolan {

namespace {

// Desktop-file ids and class names are short; anything longer is not one.
constexpr std::size_t kMaxIdBytes = 512;

} // namespace

ApplicationHints X11Desktop::applicationHints(xcb_window_t window) const {
    return applicationHints(requestApplicationHints(window));
}

std::vector<ApplicationHints>
X11Desktop::applicationHints(const std::vector<xcb_window_t>& windows) const {
    const XcbConnection::CachedReads cached(*connection_, windows);
    std::vector<HintsRequest> requests;
    requests.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        requests.push_back(requestApplicationHints(window));
    }
    std::vector<ApplicationHints> result;
    result.reserve(windows.size());
    // Replies are collected in the order asked, so result i belongs to windows[i], duplicates
    // included.
    for (const HintsRequest& request : requests) {
        result.push_back(applicationHints(request));
    }
    return result;
}

X11Desktop::HintsRequest X11Desktop::requestApplicationHints(xcb_window_t window) const {
    return {
        connection_->requestProperty(window, XCB_ATOM_WM_CLASS, kMaxIdBytes),
        connection_->requestProperty(window, connection_->atom("_GTK_APPLICATION_ID"), kMaxIdBytes),
        connection_->requestProperty(window, connection_->atom("_KDE_NET_WM_DESKTOP_FILE"),
                                     kMaxIdBytes)};
}

ApplicationHints X11Desktop::applicationHints(const HintsRequest& request) const {
    const xcb_atom_t utf8 = connection_->atom("UTF8_STRING");
    const auto textOf = [&](const std::optional<XProperty>& value) -> std::string {
        // A truncated value is dropped whole, since a cut id could name another application.
        if (!value || value->format != 8 || value->truncated) {
            return {};
        }
        const std::string_view raw(reinterpret_cast<const char*>(value->bytes.data()),
                                   value->bytes.size());
        // Any type but UTF8_STRING is read as Latin-1, whose bytes above 0x7F take two in UTF-8,
        // so the text can outgrow what was read.
        return text::sanitizedUtf8(value->type == utf8 ? std::string(raw) : latin1ToUtf8(raw),
                                   kMaxIdBytes);
    };
    ApplicationHints hints;
    // WM_CLASS holds two NUL-terminated Latin-1 strings: instance, then class.
    const std::string wmClass = textOf(connection_->property(request.wmClass));
    const auto split = wmClass.find('\0');
    hints.wmClassInstance = wmClass.substr(0, split);
    if (split != std::string::npos) {
        // For "xterm\0XTerm\0", split is 5 and end 11, giving 5 characters from index 6; without
        // the last NUL the rest is taken.
        const auto end = wmClass.find('\0', split + 1);
        hints.wmClassName =
            wmClass.substr(split + 1, end == std::string::npos ? end : end - split - 1);
    }
    const auto oneLine = [](std::string id) {
        id.erase(std::find(id.begin(), id.end(), '\0'), id.end());
        return id;
    };
    hints.gtkApplicationID = oneLine(textOf(connection_->property(request.gtk)));
    hints.kdeDesktopFile = oneLine(textOf(connection_->property(request.kde)));
    return hints;
}

} // namespace marvolan
