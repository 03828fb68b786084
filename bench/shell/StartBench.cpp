// Cold start to tray icon, and the cost of sitting idle in the tray: runs
// inside scripts/x11-session with MARVOLAN_TRAY=xembed. Each round starts the
// bare Qt tray program and then marvolan, and times from the spawn to the
// moment trayer has taken the program's icon window into its panel. Then
// marvolan sits idle: its processor time over the idle span and its resident
// memory, beside the bare program's memory.
//
//   marvolan-start-bench [rounds] [idle seconds]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Times programs by watching the X window tree: main finds the tray panel once, then for each
// start spawns a program, polls the panel's descendants until one carries the program's file name
// as its WM_CLASS instance, stops the program and waits for that window to leave. After the rounds
// both programs are started once more and stay up together, while /proc supplies processor time
// and memory. The single X connection and the panel's window id serve the whole run.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// xcb hands out replies from malloc that the caller must free. The deleter is a function pointer,
// so &std::free has to be passed at each construction.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The WM_CLASS instance of a window, empty without one.
std::string instanceName(xcb_connection_t* c, xcb_window_t window) {
    // The length 64 counts 32-bit units, so up to 256 bytes are read. A window that vanished
    // meanwhile gives a null reply, which ends as an empty name.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0) {
        return {};
    }
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // WM_CLASS holds the instance and the class, each ended by a NUL; stopping at the first NUL
    // leaves the instance. The bound covers a value without any NUL.
    return std::string(value, strnlen(value, xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                        &std::free);
    if (!reply) {
        return {};
    }
    // The list points into the reply, so it is copied out before the reply is freed.
    const xcb_window_t* list = xcb_query_tree_children(reply.get());
    return {list, list + xcb_query_tree_children_length(reply.get())};
}

// A descendant of `top` whose WM_CLASS instance is `name`.
std::optional<xcb_window_t> findBelow(xcb_connection_t* c, xcb_window_t top,
                                      const std::string& name, int depth = 0) {
    for (xcb_window_t child : children(c, top)) {
        if (instanceName(c, child) == name) {
            return child;
        }
        // Children of the first `top` are looked at with depth 0, so the search reaches five
        // levels down and no further.
        if (depth < 4) {
            if (auto found = findBelow(c, child, name, depth + 1)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

pid_t spawn(const std::string& program) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns the error number itself and searches no PATH. Passing environ lets the
    // child see the same display and session as the bench.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    // Reaps the child and blocks until it has really ended.
    waitpid(pid, &status, 0);
}

std::string baseName(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole string is kept.
    return path.substr(path.find_last_of('/') + 1);
}

// Milliseconds from spawn to the icon inside the panel; nothing within 30 s.
std::optional<double> timeToIcon(xcb_connection_t* c, xcb_window_t panel,
                                 const std::string& program, pid_t& pid) {
    const std::string name = baseName(program);
    // Taken before the spawn, so creating and loading the process count too.
    const auto start = Clock::now();
    // The caller gets the pid even when no icon appears in time, so it can still stop the program.
    pid = spawn(program);
    if (pid <= 0) {
        return std::nullopt;
    }
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (findBelow(c, panel, name)) {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

// An icon left over from the last run would match the next search at once and give a time near
// zero. Gives up after 10 s.
void waitUntilGone(xcb_connection_t* c, xcb_window_t panel, const std::string& program) {
    const auto start = Clock::now();
    while (findBelow(c, panel, baseName(program)) &&
           Clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this is the upper middle value: of 4 samples, the third smallest.
    return values.empty() ? 0 : values[values.size() / 2];
}

// User plus system time of a process, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may itself hold spaces or parentheses, so
    // fields are counted from the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // The text after the name begins with field 3, the state; utime and stime are fields 14 and
    // 15.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoll(field);
        } else if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The value is in kB, and stod skips the padding before it and stops at the unit:
            // 40960 kB gives 40.0.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(c)) {
        std::fputs("start bench: no X display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::optional<xcb_window_t> panel = findBelow(c, root, "panel");
    if (!panel) {
        std::fputs("start bench: no trayer panel (run with MARVOLAN_TRAY=xembed)\n", stderr);
        return 1;
    }
    const std::string bare = MARVOLAN_BARE_TRAY_PROGRAM;
    const std::string marvolan = MARVOLAN_PROGRAM;

    std::vector<double> bareTimes;
    std::vector<double> marvolanTimes;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [program, times] :
             {std::pair{bare, &bareTimes}, std::pair{marvolan, &marvolanTimes}}) {
            pid_t pid = 0;
            // A start that shows no icon adds no sample.
            if (const auto ms = timeToIcon(c, *panel, program, pid)) {
                times->push_back(*ms);
            }
            // A failed spawn leaves -1, which kill would take as every process it may signal.
            if (pid > 0) {
                stop(pid);
            }
            waitUntilGone(c, *panel, program);
        }
    }
    std::printf("cold start to tray icon, median of %d (ms): bare Qt tray %.0f, marvolan %.0f "
                "(goal <= 300)\n",
                rounds, median(bareTimes), median(marvolanTimes));

    pid_t barePid = 0;
    timeToIcon(c, *panel, bare, barePid);
    pid_t pid = 0;
    if (!timeToIcon(c, *panel, marvolan, pid)) {
        std::fputs("start bench: marvolan showed no icon\n", stderr);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // past the start-up work
    const long long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long long after = cpuTicks(pid);
    // Ticks used over ticks elapsed: at 100 ticks a second, 18 ticks in 60 s are 100 * 18 / 6000 =
    // 0.3 %.
    const double percent =
        100.0 * static_cast<double>(after - before) / (idleSeconds * sysconf(_SC_CLK_TCK));
    std::printf("idle over %d s: %.3f %% of a core (goal <= 0.3)\n", idleSeconds, percent);
    // Read while both still run, since their /proc entries go once they are stopped.
    std::printf("resident memory (MB): bare Qt tray %.1f, marvolan %.1f (goal <= 40)\n",
                residentMegabytes(barePid), residentMegabytes(pid));
    stop(pid);
    stop(barePid);
    xcb_disconnect(c);
    return 0;
}
