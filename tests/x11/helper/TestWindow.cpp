// marvolan-test-window: opens X11 windows from a script read line by line on
// standard input, so that the X11 tests can set up real clients of a process
// of their own. It answers each "window" line with "window NAME XID" once the
// request has reached the server, and each "sync" line with "synced". It exits
// when standard input closes or on SIGTERM/SIGINT.
//
// Script lines:
//   window NAME X Y W H [option...]
//     min=W,H max=W,H inc=W,H base=W,H   size hints
//     fixed                               minimum = maximum = the given size
//     csd=L,R,T,B                         client-side decoration extents
//     type=normal|dock|desktop|utility    window type
//     strut=L,R,T,B                       partial strut over the whole edge
//     desktop=N                           start on that desktop
//     maximized | fullscreen              initial state
//     title=TEXT                          (no blanks)
//     oldtitle                            the title in WM_NAME alone, as older toolkits set it
//     strutspan=START,END                 the strut covers only that part of its edge
//     class=INSTANCE,CLASS                WM_CLASS
//     gtkid=ID | kdefile=FILE             _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE
//     override                            override-redirect: never managed
//     keys                                report key presses: "key XID KEYCODE"
//   close NAME                            destroy the window
//   sync                                  round trip, then "synced"
//   grabkey MODS KEYCODE                  passive grab of the key with that modifier
//                                         mask on the root: "grabbed" or "grab-failed"
//   clipboard                             the CLIPBOARD selection as UTF-8 text:
//                                         "clipboard HEX" (the bytes in hex), or
//                                         "clipboard none" when no owner answers
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one loop that waits on standard input and the X connection together. Script text gathers in
// a buffer, and each complete line goes to handleLine, which carries out the command and prints
// any answer. For a window line, the options are parsed into Options and openWindow turns them
// into properties before it maps the window. The connection and screen are globals that main sets
// before any helper runs, while the map from script names to windows lives in main. Signals only
// raise stopRequested, which the loop checks on every round.
volatile std::sig_atomic_t stopRequested = 0;

// Only stores a flag, since little else is allowed inside a signal handler. The signal also
// interrupts poll, so the loop notices it at once.
void onSignal(int) {
    stopRequested = 1;
}

xcb_connection_t* connection = nullptr;
// Points into the setup data owned by the connection, so it is valid only until xcb_disconnect.
xcb_screen_t* screen = nullptr;

// Each call is a round trip to the server. The 0 asks it to create the atom if nobody has used the
// name yet. A failed request gives XCB_ATOM_NONE; xcb replies are allocated with malloc, and
// freeing a null one is harmless.
xcb_atom_t atom(const char* name) {
    auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// With format 32 the length counts elements, not bytes. xcb copies the data into its request
// buffer, so callers may pass temporary lists. The type argument lets atom lists and the Motif
// hints share this path.
void setCardinals(xcb_window_t window, const char* property,
                  const std::vector<std::uint32_t>& values, xcb_atom_t type = XCB_ATOM_CARDINAL) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
}

void setAtoms(xcb_window_t window, const char* property, const std::vector<const char*>& names) {
    std::vector<std::uint32_t> values;
    for (const char* name : names) {
        values.push_back(atom(name));
    }
    setCardinals(window, property, values, XCB_ATOM_ATOM);
}

// Format 8 counts bytes. The size comes from the string, so embedded nulls survive, which WM_CLASS
// relies on, and no terminator is added.
void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

// True only if both numbers are there. With "80" alone, a becomes 80 but the result is false, and
// the callers then leave the pair unused.
bool parsePair(const std::string& text, std::uint32_t& a, std::uint32_t& b) {
    return std::sscanf(text.c_str(), "%u,%u", &a, &b) == 2;
}

// The defaults describe an ordinary titled window. Empty strings and lists, and a desktop of -1,
// mean that the property is not written at all. The has flags separate a size hint given as 0 from
// one that was not given.
struct Options {
    std::string title = "test window";
    std::string classInstance = "marvolan-test-window";
    std::string className = "MarvolanTestWindow";
    std::string gtkApplicationID;
    std::string kdeDesktopFile;
    std::string type = "normal";
    bool hasMin = false, hasMax = false, hasInc = false, hasBase = false;
    std::uint32_t minW = 0, minH = 0, maxW = 0, maxH = 0, incW = 0, incH = 0, baseW = 0, baseH = 0;
    std::vector<std::uint32_t> csd;
    std::vector<std::uint32_t> strut;
    std::vector<std::uint32_t> strutSpan;
    long desktop = -1;
    std::vector<const char*> states;
    bool overrideRedirect = false;
    bool logKeys = false;
    bool oldTitle = false;
};

// Words are split at blanks, which is why no value can contain one. Unknown words are skipped, and
// a repeated option overrides the earlier one. The size is passed in only for "fixed".
Options parseOptions(std::istringstream& in, std::uint32_t w, std::uint32_t h) {
    Options o;
    std::string word;
    while (in >> word) {
        // Without an equals sign the whole word is the key and the value is empty, as for "keys".
        // "min=80,24" splits into min and 80,24, giving minW 80 and minH 24.
        const auto eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "min") {
            o.hasMin = parsePair(value, o.minW, o.minH);
        } else if (key == "max") {
            o.hasMax = parsePair(value, o.maxW, o.maxH);
        } else if (key == "inc") {
            o.hasInc = parsePair(value, o.incW, o.incH);
        } else if (key == "base") {
            o.hasBase = parsePair(value, o.baseW, o.baseH);
        } else if (key == "fixed") {
            o.hasMin = o.hasMax = true;
            o.minW = o.maxW = w;
            o.minH = o.maxH = h;
        } else if (key == "csd" || key == "strut") {
            std::uint32_t v[4] = {};
            // Fewer than four numbers leave the list empty, as if the option were absent. setStrut
            // indexes all four entries and depends on this.
            if (std::sscanf(value.c_str(), "%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3]) == 4) {
                (key == "csd" ? o.csd : o.strut).assign(v, v + 4);
            }
        } else if (key == "type") {
            o.type = value;
        } else if (key == "desktop") {
            o.desktop = std::strtol(value.c_str(), nullptr, 10);
        } else if (key == "maximized") {
            // Replaces the list, so if both maximized and fullscreen are given, the later one
            // wins.
            o.states = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"};
        } else if (key == "fullscreen") {
            o.states = {"_NET_WM_STATE_FULLSCREEN"};
        } else if (key == "title") {
            o.title = value;
        } else if (key == "strutspan") {
            std::uint32_t start = 0, end = 0;
            if (parsePair(value, start, end)) {
                o.strutSpan = {start, end};
            }
        } else if (key == "class") {
            // Without a comma the whole value becomes the instance and the class is left empty.
            const auto comma = value.find(',');
            o.classInstance = value.substr(0, comma);
            o.className = comma == std::string::npos ? "" : value.substr(comma + 1);
        } else if (key == "gtkid") {
            o.gtkApplicationID = value;
        } else if (key == "kdefile") {
            o.kdeDesktopFile = value;
        } else if (key == "override") {
            o.overrideRedirect = true;
        } else if (key == "keys") {
            o.logKeys = true;
        } else if (key == "oldtitle") {
            o.oldTitle = true;
        }
    }
    return o;
}

// A window manager reads a hint only if its flag bit is set, so each flag is raised together with
// its fields. With min and max given, the flags are 1 + 4 + 16 + 32 = 53. The aspect and gravity
// slots stay zero and unflagged.
void setNormalHints(xcb_window_t window, std::int32_t x, std::int32_t y, const Options& o) {
    // WM_SIZE_HINTS: flags, x, y, w, h, min w/h, max w/h, inc w/h, aspect x4, base w/h, gravity.
    std::vector<std::uint32_t> hints(18, 0);
    hints[0] = 1u | 4u; // USPosition | PPosition
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    if (o.hasMin) {
        hints[0] |= 16u;
        hints[5] = o.minW;
        hints[6] = o.minH;
    }
    if (o.hasMax) {
        hints[0] |= 32u;
        hints[7] = o.maxW;
        hints[8] = o.maxH;
    }
    if (o.hasInc) {
        hints[0] |= 64u;
        hints[9] = o.incW;
        hints[10] = o.incH;
    }
    if (o.hasBase) {
        // Base size comes after the four aspect slots 11 to 14, hence 15 and 16.
        hints[0] |= 256u;
        hints[15] = o.baseW;
        hints[16] = o.baseH;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<std::uint32_t>(hints.size()),
                        hints.data());
}

// Needs four widths in s and either an empty span or two values. Ends are inclusive, hence the
// minus one: on a screen 1440 high, a left strut without a span runs from 0 to 1439. A given span
// is written for all four edges; it matters only where the strut width is not zero.
void setStrut(xcb_window_t window, const std::vector<std::uint32_t>& s,
              const std::vector<std::uint32_t>& span) {
    const std::uint32_t width = screen->width_in_pixels;
    const std::uint32_t height = screen->height_in_pixels;
    const std::uint32_t a = span.empty() ? 0 : span[0];
    const std::uint32_t vertical = span.empty() ? height - 1 : span[1];
    const std::uint32_t horizontal = span.empty() ? width - 1 : span[1];
    // left, right, top, bottom, then start/end pairs along each edge.
    std::vector<std::uint32_t> partial = {s[0], s[1],     s[2], s[3],       a, vertical,
                                          a,    vertical, a,    horizontal, a, horizontal};
    setCardinals(window, "_NET_WM_STRUT_PARTIAL", partial);
    // The older property has no spans and always means the whole edge. It serves managers that do
    // not read the partial one.
    setCardinals(window, "_NET_WM_STRUT", {s[0], s[1], s[2], s[3]});
}

xcb_window_t openWindow(std::istringstream& in) {
    std::int32_t x = 0, y = 0;
    std::uint32_t w = 0, h = 0;
    // X refuses windows of zero width or height. Bad geometry returns here before anything is
    // created, and the caller then reports id 0.
    if (!(in >> x >> y >> w >> h) || w == 0 || h == 0) {
        return XCB_WINDOW_NONE;
    }
    const Options o = parseOptions(in, w, h);
    const xcb_window_t window = xcb_generate_id(connection);
    // The server reads these values in the order of the mask bits from lowest to highest:
    // background, override-redirect, event mask. A new attribute has to go in at its bit's place.
    const std::uint32_t values[] = {
        screen->white_pixel, o.overrideRedirect ? 1u : 0u,
        XCB_EVENT_MASK_STRUCTURE_NOTIFY |
            (o.logKeys ? static_cast<std::uint32_t>(XCB_EVENT_MASK_KEY_PRESS) : 0u)};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    setText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, o.title);
    if (!o.oldTitle) {
        setText(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), o.title);
    }
    std::string wmClass = o.classInstance;
    // The nulls are appended by count because appending the literal "\0" would add nothing.
    // "editor,Editor" becomes 14 bytes, two names of six letters and two terminators.
    wmClass.append(1, '\0').append(o.className).append(1, '\0');
    setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    if (!o.gtkApplicationID.empty()) {
        setText(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), o.gtkApplicationID);
    }
    if (!o.kdeDesktopFile.empty()) {
        setText(window, atom("_KDE_NET_WM_DESKTOP_FILE"), atom("UTF8_STRING"), o.kdeDesktopFile);
    }
    // One byte is held back from a zeroed buffer, so even a truncated host name ends in a null.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    setText(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
    // A process id means something only on its own host, so it goes together with the client
    // machine set above. All windows of one helper carry the same id, which makes them one
    // application.
    setCardinals(window, "_NET_WM_PID", {static_cast<std::uint32_t>(getpid())});
    // Announces that the window handles close requests itself; handleEvents does so. Managers
    // commonly cut off a client that does not announce it, which would take the helper's other
    // windows along.
    setAtoms(window, "WM_PROTOCOLS", {"WM_DELETE_WINDOW"});
    setNormalHints(window, x, y, o);
    // Builds the atom name from the script word: dock becomes _NET_WM_WINDOW_TYPE_DOCK. The cast
    // to unsigned char is needed because toupper is undefined for negative values.
    const std::string type = "_NET_WM_WINDOW_TYPE_" + [&] {
        std::string upper = o.type;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return upper;
    }();
    setAtoms(window, "_NET_WM_WINDOW_TYPE", {type.c_str()});
    if (!o.csd.empty()) {
        // Left, right, top, bottom, the same order as in the script. In the Motif hints below, the
        // flag 2 says that only the decorations field counts, and its 0 asks for none.
        setCardinals(window, "_GTK_FRAME_EXTENTS", o.csd);
        // Motif hints without decorations, as client-side decorated toolkits ask.
        setCardinals(window, "_MOTIF_WM_HINTS", {2, 0, 0, 0, 0}, atom("_MOTIF_WM_HINTS"));
    }
    if (!o.strut.empty()) {
        setStrut(window, o.strut, o.strutSpan);
    }
    // The starting desktop and the state may be written directly only before mapping. On a managed
    // window, a change is requested by a message to the root window.
    if (o.desktop >= 0) {
        setCardinals(window, "_NET_WM_DESKTOP", {static_cast<std::uint32_t>(o.desktop)});
    }
    if (!o.states.empty()) {
        setAtoms(window, "_NET_WM_STATE", o.states);
    }
    // Mapping comes last because the manager reads the properties when it sees the map request; a
    // type or strut written later could miss its first placement.
    xcb_map_window(connection, window);
    return window;
}

// Empties the queue without blocking. The atoms are looked up on the first call, which main makes
// only after connecting.
void handleEvents() {
    static const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    static const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // The top bit marks events sent by another client, as close requests from a window manager
        // are. Masking it off turns 161 back into 33, a client message.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            // The keycode is a single byte and would print as a character without the conversion.
            // endl flushes, so the test sees the line at once even through a pipe.
            std::cout << "key " << key->event << ' ' << int(key->detail) << std::endl;
        } else if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                xcb_destroy_window(connection, message->window);
                xcb_flush(connection);
            }
        }
        std::free(event);
    }
}

// Asks the CLIPBOARD owner for UTF-8 text into a property of a window of our
// own and reads it back; nothing when no owner answers within five seconds.
std::optional<std::string> clipboardText() {
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t target = atom("MARVOLAN_CLIPBOARD");
    // Never mapped; it exists only so that the owner has a window to put the answer on.
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_convert_selection(connection, requestor, clipboard, utf8, target, XCB_CURRENT_TIME);
    // The wait below only reads, so the request has to be sent first.
    xcb_flush(connection);
    std::optional<std::string> text;
    bool answered = false;
    const int fd = xcb_get_file_descriptor(connection);
    // Counts rounds, not clock time: at most 100, each waiting up to 50 ms.
    for (int waited = 0; !answered && waited < 5000; waited += 50) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                // Each request uses a new window, so a late answer to an earlier one does not
                // match. An answer without a property means that there is no owner or that it
                // refused; the wait then ends with no text.
                answered = notify->requestor == requestor;
                if (answered && notify->property != XCB_ATOM_NONE) {
                    // The 1 deletes the property once it has been read to the end. The length
                    // limit counts 32-bit units, so 1 << 24 allows 64 MiB.
                    auto cookie = xcb_get_property(connection, 1, requestor, target,
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24);
                    if (auto* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
                        text = std::string(
                            static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                        std::free(reply);
                    }
                }
            }
            std::free(event);
        }
        if (!answered) {
            // Polled only after the queue is empty, because events xcb has already read no longer
            // make the descriptor readable.
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, 50);
        }
    }
    xcb_destroy_window(connection, requestor);
    return text;
}

// Two digits per byte keep the answer on one line whatever the text holds: "A" gives 41 and a line
// break 0a. The unsigned loop variable keeps the shifted index between 0 and 15.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Lines that match no command, or name an unknown window to close, do nothing and get no answer.
// The flush at the end sends what commands without a round trip, such as close, have queued.
bool handleLine(const std::string& line, std::map<std::string, xcb_window_t>& windows) {
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    if (command == "window" && in >> name) {
        const xcb_window_t window = openWindow(in);
        // The server handles a client's requests in order, so this reply proves that it has
        // processed the window's creation and mapping. It does not show that the window manager
        // has acted on them.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        windows[name] = window;
        std::cout << "window " << name << ' ' << window << std::endl;
    } else if (command == "close" && in >> name && windows.count(name)) {
        xcb_destroy_window(connection, windows[name]);
        windows.erase(name);
    } else if (command == "grabkey") {
        unsigned modifiers = 0;
        unsigned keycode = 0;
        in >> modifiers >> keycode;
        // The checked request waits for the server's verdict, so the answer is already settled
        // when printed. The grab is refused, for example, when another client holds the same key
        // and modifiers.
        xcb_generic_error_t* error = xcb_request_check(
            connection,
            xcb_grab_key_checked(connection, 1, screen->root, static_cast<std::uint16_t>(modifiers),
                                 static_cast<xcb_keycode_t>(keycode), XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC));
        std::cout << (error || keycode == 0 ? "grab-failed" : "grabbed") << std::endl;
        std::free(error);
    } else if (command == "sync") {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::cout << "synced" << std::endl;
    } else if (command == "clipboard") {
        const auto text = clipboardText();
        // An empty clipboard text prints nothing after the blank, which differs from "none".
        std::cout << "clipboard " << (text ? hex(*text) : std::string("none")) << std::endl;
    }
    xcb_flush(connection);
    return true;
}

} // namespace

int main() {
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // If the test stops reading, a write to standard output then fails instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect does not return null on failure but a connection in an error state, so it has to
    // be asked.
    if (xcb_connection_has_error(connection)) {
        std::cerr << "marvolan-test-window: cannot open the display\n";
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that the display name selects, which need not be the first.
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    screen = it.data;

    std::map<std::string, xcb_window_t> windows;
    std::string pending;
    while (!stopRequested && !xcb_connection_has_error(connection)) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
                         {xcb_get_file_descriptor(connection), POLLIN, 0}};
        // The timeout also matters for events that xcb took in while handleLine waited for a
        // reply: they no longer wake poll, but are handled within 200 ms. A negative result, as
        // after a signal, goes back to the loop condition.
        if (poll(fds, 2, 200) < 0) {
            continue;
        }
        handleEvents();
        // A closed pipe may report only a hangup. Reading then returns 0 and ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[1024];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            // One read may bring several lines or part of one. From "sync\nclose a\nwin" two
            // commands run, and "win" waits in pending for the rest.
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                handleLine(pending.substr(0, end), windows);
                pending.erase(0, end + 1);
            }
        }
    }
    // Closing the connection makes the server destroy the windows that are left and release the
    // key grabs.
    xcb_disconnect(connection);
    return 0;
}
