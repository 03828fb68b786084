#pragma once

// Real X clients for the x11 tests: the project's test-window program and
// xterm, each its own process, started without a shell and stopped by pid.
#include "ManagerGeometry.h"
#include "platform/x11/X11Desktop.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace marvolan::testing {

// Polls the condition until it holds or a loose time-out against hangs passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

// Runs a program to its end (no shell) and gives its exit status, -1 when it
// could not start or did not end normally.
int runProgram(const std::vector<std::string>& arguments);

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments, bool pipeStdin = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void kill(int signal);
    bool writeLine(const std::string& line);
    std::string readLine();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// One marvolan-test-window process.
class TestWindowProgram {
public:
    TestWindowProgram();
    pid_t pid() const { return process_.pid(); }
    // "window NAME X Y W H options", then waits until the manager lists it.
    xcb_window_t open(const std::string& name, const std::string& geometryAndOptions,
                      X11Desktop& desktop, bool expectManaged = true);
    void close(const std::string& name);
    // A script line whose command answers one line ("grabkey ..."): the answer.
    std::string ask(const std::string& line) {
        process_.writeLine(line);
        return process_.readLine();
    }
    void kill(int signal) { process_.kill(signal); }
    // The program's next report, such as a key press ("key XID KEYCODE") of a
    // window opened with "keys"; empty when none comes within a loose limit.
    std::string readLine() { return process_.readLine(); }

private:
    ChildProcess process_;
};

// xterm running a long sleep, with its character-cell resize increments.
class XTermProgram {
public:
    explicit XTermProgram(const std::string& geometry);
    pid_t pid() const { return process_.pid(); }
    // Waits for its window to be managed.
    xcb_window_t window(X11Desktop& desktop);

private:
    ChildProcess process_;
};

bool isManaged(X11Desktop& desktop, xcb_window_t window);

// Kills the session's window manager (the test's own session: each test
// process has one) and waits until its check window is gone.
bool stopWindowManager(X11Desktop& desktop);

// Stands in for a window manager after stopWindowManager: a check window and
// a feature list on the root, and nothing else. It answers no request and
// counts the client messages of a type sent to the root; the moves asked of
// it (_NET_MOVERESIZE_WINDOW) it holds until told to carry them out, as a
// manager does that is busy or answers late.
class SilentManager {
public:
    explicit SilentManager(const std::vector<std::string>& features);
    xcb_window_t check() const { return check_; }
    // Messages of the type that reached the root so far.
    int messages(const std::string& type);
    // Messages of the type that reached the root after the latest one of
    // another type; none before the other came.
    int messagesAfter(const std::string& type, const std::string& earlier);
    // Carries out the moves held so far, oldest first; how many.
    int carryOutMoves();
    // Answers the frame-extents requests held so far (the barrier's probes),
    // as a manager does that answers late; how many.
    int answerProbes();
    // Of the probes held so far, how many their sender gave up waiting for
    // (it destroyed them).
    int probesGivenUp();
    // _NET_CLIENT_LIST and _NET_CLIENT_LIST_STACKING, bottom first.
    void listClients(const std::vector<xcb_window_t>& bottomFirst);
    // A client's WM_STATE (1 normal, 3 iconic), as a manager sets it when it
    // maps or iconifies the window.
    void setWindowState(xcb_window_t window, std::uint32_t state);
    // A CARDINAL property of the root, such as _NET_WORKAREA.
    void setRootCardinals(const std::string& name, const std::vector<std::uint32_t>& values);

private:
    std::shared_ptr<XcbConnection> connection_;
    xcb_window_t check_ = XCB_WINDOW_NONE;
    std::map<xcb_atom_t, int> counted_;
    std::vector<xcb_atom_t> arrived_; // the types in the order they came
    std::vector<xcb_client_message_event_t> heldMoves_;
    std::vector<xcb_window_t> heldProbes_;
    void readMessages();
};

// The window manager the session runs (MARVOLAN_TEST_WM, openbox by default),
// for the expectations that depend on its policy.
std::string testManager();

} // namespace marvolan::testing
