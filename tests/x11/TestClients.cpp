#include "TestClients.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. Passing it on gives the children this process's
// environment, including the display they are to connect to.
extern char** environ;

namespace marvolan::testing {

// The condition may run many times, about 5 ms apart, so it has to bear being repeated.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline: it catches a condition that came true during the final
    // sleep, and is the only look when the limit is zero.
    return condition();
}

int runProgram(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings in arguments, which outlive the call. At least one entry is
    // needed, as the first names the program.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A program ended by a signal has no exit status and gives -1, which cannot be mistaken for a
    // real status of 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, bool pipeStdin) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeStdin) {
        // Close-on-exec keeps this process's pipe ends out of the children. A child that inherited
        // the writing end of its own input would never see that input end. The copies made by dup2
        // below do not carry the flag, so the child keeps its two.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies now. Were its writing end left open here, reading would not
    // report end of file when the child exits.
    if (pipeStdin) {
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    if (pid_ < 0) {
        throw std::runtime_error(std::string("cannot start ").append(arguments.front()));
    }
}

// Input is closed first, then the child is told to end, and waitpid collects it so that no zombie
// stays behind. This blocks until the child is gone.
ChildProcess::~ChildProcess() {
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
    kill(SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

void ChildProcess::kill(int signal) {
    ::kill(pid_, signal);
}

// True only when the whole line, newline included, went out in one write. Without pipes the
// descriptor is -1 and the result is false.
bool ChildProcess::writeLine(const std::string& line) {
    const std::string text = std::string(line).append("\n");
    return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Takes one line and keeps what follows it for later calls. If "a\nb\nc" arrives at once, the
// first call gives "a", the second "b" without reading, and "c" waits for its newline. An empty
// result means a blank line, the end of the output or ten seconds without a full line.
std::string ChildProcess::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (buffered_.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd fd{output_, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again.
        if (poll(&fd, 1, 100) > 0) {
            char chunk[256];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    const auto end = buffered_.find('\n');
    if (end == std::string::npos) {
        return {};
    }
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    return line;
}

bool isManaged(X11Desktop& desktop, xcb_window_t window) {
    const auto clients =
        desktop.connection().values32(desktop.connection().root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

// SIGKILL leaves the manager no chance to tidy up; its check window goes when the server closes
// its connection. False when no pid is set, the signal cannot be sent or the check window outlasts
// the wait.
bool stopWindowManager(X11Desktop& desktop) {
    const char* manager = std::getenv("MARVOLAN_TEST_WM_PID");
    if (manager == nullptr || *manager == '\0' ||
        ::kill(static_cast<pid_t>(std::atol(manager)), SIGKILL) != 0) {
        return false;
    }
    return eventually([&] { return !desktop.windowManagerCheck(); });
}

SilentManager::SilentManager(const std::vector<std::string>& features)
    : connection_(XcbConnection::open()) {
    if (!connection_) {
        throw std::runtime_error("no X display");
    }
    xcb_connection_t* c = connection_->raw();
    const xcb_window_t root = connection_->root();
    // Enough to receive client messages sent to the root. Redirection is not selected, so other
    // clients' map and configure requests still take effect directly.
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, mask);
    check_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check_, root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t checkAtom = connection_->atom("_NET_SUPPORTING_WM_CHECK");
    // The check window names itself as well as being named by the root, so a client can tell a
    // live manager from a property left on the root by a dead one.
    for (const xcb_window_t holder : {check_, root}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, holder, checkAtom, XCB_ATOM_WINDOW, 32, 1,
                            &check_);
    }
    std::vector<xcb_atom_t> atoms;
    for (const std::string& feature : features) {
        atoms.push_back(connection_->atom(feature));
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, connection_->atom("_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
    connection_->sync();
}

void SilentManager::readMessages() {
    connection_->sync();
    const xcb_atom_t move = connection_->atom("_NET_MOVERESIZE_WINDOW");
    const xcb_atom_t probe = connection_->atom("_NET_REQUEST_FRAME_EXTENTS");
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->raw())) {
        // Events sent by another client have the top bit set: a client message, 33, arrives as
        // 161, and the mask brings it back to 33.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            ++counted_[message->type];
            arrived_.push_back(message->type);
            if (message->type == move) {
                // Copied, because the event is freed at the end of this round.
                heldMoves_.push_back(*message);
            } else if (message->type == probe) {
                heldProbes_.push_back(message->window);
            }
        }
        std::free(event);
    }
}

int SilentManager::messages(const std::string& type) {
    readMessages();
    return counted_[connection_->atom(type)];
}

// Searches backwards for the latest earlier message and counts only what came after it. For
// arrivals E, T, E, T, T the answer is 2. The same type given twice yields 0, as the latest one
// itself is left out.
int SilentManager::messagesAfter(const std::string& type, const std::string& earlier) {
    readMessages();
    const xcb_atom_t counted = connection_->atom(type);
    const auto latest = std::find(arrived_.rbegin(), arrived_.rend(), connection_->atom(earlier));
    return latest == arrived_.rend()
               ? 0
               : static_cast<int>(std::count(arrived_.rbegin(), latest, counted));
}

int SilentManager::carryOutMoves() {
    readMessages();
    for (const xcb_client_message_event_t& move : heldMoves_) {
        // Flags: bits 8-11 say which of x, y, width and height are given.
        const std::uint32_t flags = move.data.data32[0];
        std::uint16_t mask = 0;
        std::vector<std::uint32_t> values;
        for (int i = 0; i < 4; ++i) {
            // The server expects the values in the order of the mask bits, with absent ones left
            // out. Flags 0x500 set bits 8 and 10, so the mask becomes 5 (x and width) and the
            // values are data32[1] and data32[3].
            if (flags & (1u << (8 + i))) {
                mask |= static_cast<std::uint16_t>(1u << i);
                values.push_back(move.data.data32[1 + i]);
            }
        }
        xcb_configure_window(connection_->raw(), move.window, mask, values.data());
    }
    const int carried = static_cast<int>(heldMoves_.size());
    // Forgotten once carried out, so a second call applies only newer moves.
    heldMoves_.clear();
    connection_->sync();
    return carried;
}

int SilentManager::answerProbes() {
    readMessages();
    const std::uint32_t none[4] = {0, 0, 0, 0};
    for (const xcb_window_t window : heldProbes_) {
        // A probe given up meanwhile is gone: its error is nobody's.
        xcb_change_property(connection_->raw(), XCB_PROP_MODE_REPLACE, window,
                            connection_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                            none);
    }
    const int answered = static_cast<int>(heldProbes_.size());
    heldProbes_.clear();
    connection_->sync();
    return answered;
}

// Asks the server about each held probe; no reply means the window is gone. The probes stay held,
// so this can be asked again, but those already answered no longer count.
int SilentManager::probesGivenUp() {
    readMessages();
    xcb_connection_t* c = connection_->raw();
    return static_cast<int>(
        std::count_if(heldProbes_.begin(), heldProbes_.end(), [&](xcb_window_t probe) {
            // The error of a destroyed one is read and dropped with the events.
            return !ReplyPtr<xcb_get_window_attributes_reply_t>(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr));
        }));
}

void SilentManager::listClients(const std::vector<xcb_window_t>& bottomFirst) {
    for (const char* name : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"}) {
        xcb_change_property(connection_->raw(), XCB_PROP_MODE_REPLACE, connection_->root(),
                            connection_->atom(name), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(bottomFirst.size()), bottomFirst.data());
    }
    connection_->sync();
}

void SilentManager::setWindowState(xcb_window_t window, std::uint32_t state) {
    const xcb_atom_t type = connection_->atom("WM_STATE");
    // The second value is the icon window, of which there is none.
    const std::uint32_t values[] = {state, XCB_WINDOW_NONE};
    xcb_change_property(connection_->raw(), XCB_PROP_MODE_REPLACE, window, type, type, 32, 2,
                        values);
    connection_->sync();
}

void SilentManager::setRootCardinals(const std::string& name,
                                     const std::vector<std::uint32_t>& values) {
    xcb_change_property(connection_->raw(), XCB_PROP_MODE_REPLACE, connection_->root(),
                        connection_->atom(name), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    connection_->sync();
}

std::string testManager() {
    const char* manager = std::getenv("MARVOLAN_TEST_WM");
    return manager && *manager ? manager : "openbox";
}

TestWindowProgram::TestWindowProgram()
    : process_({MARVOLAN_TEST_WINDOW_PROGRAM}, true) {}

xcb_window_t TestWindowProgram::open(const std::string& name, const std::string& spec,
                                     X11Desktop& desktop, bool expectManaged) {
    // Appended piece by piece: GCC 12 warns falsely on literal + string chains at -O2.
    std::string prefix = "window ";
    prefix.append(name).append(" ");
    process_.writeLine(std::string(prefix).append(spec));
    const std::string answer = process_.readLine();
    // The answer repeats the command and name before the id: for "window w 4194305" the prefix is
    // "window w " and the rest is the number. An empty line after a time-out throws here too.
    if (answer.rfind(prefix, 0) != 0) {
        throw std::runtime_error(std::string("test window did not answer: ").append(answer));
    }
    const auto window = static_cast<xcb_window_t>(std::stoul(answer.substr(prefix.size())));
    if (expectManaged) {
        // Managed and mapped by the manager; a barrier then covers the rest of
        // its work on the window (frame extents, where it sets any: some
        // managers set none on docks).
        eventually([&] { return isManaged(desktop, window) && desktop.isViewable(window); });
        desktop.roundTripToWindowManager(std::chrono::seconds(1));
    }
    return window;
}

void TestWindowProgram::close(const std::string& name) {
    process_.writeLine(std::string("close ").append(name));
    // Closing gives no answer of its own, so the line that sync brings shows that the program got
    // past it. It must be read here, or the next open would take it for its own answer.
    process_.writeLine("sync");
    process_.readLine();
}

XTermProgram::XTermProgram(const std::string& geometry)
    : process_({"xterm", "-geometry", geometry, "-e", "sleep", "600"}) {}

// xterm does not report its window, so it is found by process id among the stacked windows.
// XCB_WINDOW_NONE when none is viewable in time.
xcb_window_t XTermProgram::window(X11Desktop& desktop) {
    xcb_window_t found = XCB_WINDOW_NONE;
    eventually([&] {
        for (const xcb_window_t window : desktop.stackingTopmostFirst()) {
            if (desktop.processIdentifier(window) == pid() && desktop.isViewable(window)) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

} // namespace marvolan::testing
