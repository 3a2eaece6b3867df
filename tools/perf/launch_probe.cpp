// Starts a program on the X display and measures it from outside, the same
// way for every program: the time from exec to its first top-level window
// being mapped, its resident memory at a fixed time after the start, and the
// CPU it uses while left alone. Prints one line of key=value pairs and ends
// the program (SIGTERM, then SIGKILL).
//
//   launch_probe [--rss-at s] [--idle-from s] [--idle-for s] -- program args...

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double nowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void sleepUntil(double deadline) {
    const double left = deadline - nowSeconds();
    if (left <= 0) return;
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(left);
    pause.tv_nsec = static_cast<long>((left - static_cast<double>(pause.tv_sec)) * 1e9);
    nanosleep(&pause, nullptr);
}

// VmRSS of /proc/<pid>/status in kB; -1 when gone.
long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// utime + stime of every thread of the process, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields start after its ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stoll(field);
        if (index == 15) return ticks;
    }
    return -1;
}

// Waits for the first MapNotify of a top-level, non-override-redirect window.
bool waitForTopLevelMap(xcb_connection_t *connection, double deadline) {
    const int fd = xcb_get_file_descriptor(connection);
    while (nowSeconds() < deadline) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
            std::free(event);
            if (mapped) return true;
        }
        if (xcb_connection_has_error(connection)) return false;
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 5);
    }
    return false;
}

void stop(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char **argv) {
    double rssAt = 3, idleFrom = 5, idleFor = 10;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        if (first + 1 >= argc) break;
        const double value = std::atof(argv[first + 1]);
        if (option == "--rss-at")
            rssAt = value;
        else if (option == "--idle-from")
            idleFrom = value;
        else if (option == "--idle-for")
            idleFor = value;
        else
            break;
        ++first;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: launch_probe [--rss-at s] [--idle-from s] [--idle-for s] -- program args...\n");
        return 2;
    }

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "launch_probe: cannot open the display\n");
        return 2;
    }
    // Watching the root's children sees every top-level map, with or without
    // a window manager.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection,
                      xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask));

    const double start = nowSeconds();
    const pid_t child = fork();
    if (child == 0) {
        close(xcb_get_file_descriptor(connection));
        // Only the probe's line goes to its standard output.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(argv[first], argv + first);
        std::perror("launch_probe: exec");
        _exit(127);
    }

    const bool mapped = waitForTopLevelMap(connection, start + 30);
    const double mapMs = (nowSeconds() - start) * 1000;
    sleepUntil(start + rssAt);
    const long rss = residentKb(child);
    sleepUntil(start + idleFrom);
    const long long ticksBefore = cpuTicks(child);
    const double idleStart = nowSeconds();
    sleepUntil(start + idleFrom + idleFor);
    const long long ticksAfter = cpuTicks(child);
    const double idleSeconds = nowSeconds() - idleStart;
    const double cpuPercent = ticksBefore < 0 || ticksAfter < 0
                                  ? -1
                                  : 100.0 * static_cast<double>(ticksAfter - ticksBefore) /
                                        static_cast<double>(sysconf(_SC_CLK_TCK)) / idleSeconds;
    stop(child);
    xcb_disconnect(connection);

    if (mapped)
        std::printf("map_ms=%.1f", mapMs);
    else
        std::printf("map_ms=NA");
    std::printf(" rss_mb=%.1f idle_cpu_pct=%.2f\n", static_cast<double>(rss) / 1024.0, cpuPercent);
    return mapped ? 0 : 1;
}
