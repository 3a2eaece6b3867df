/*
 * Turns a termination signal into an ordinary end of the Qt event loop. The static handler has no
 * object to work with, so it reaches the socket pair through file-level state; the notifier on the
 * other end then runs _onReadable in the loop, where calling quit() is allowed.
 */
#include "runner/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace cv::runner {

namespace {
// [0] is written by the signal handler, [1] is read on the event loop: the
// only thing a handler may safely do is write a byte.
int signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    // The pair and its notifier come before the handlers, so a signal arriving right after
    // sigaction already has somewhere to write.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    _notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_onReadable);
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::_onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // No notifier means the constructor stopped before installing handlers, so there is nothing to
    // undo.
    if (!_notifier) return;
    // Handlers go before the descriptors are closed, or a late signal would write to a closed one.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::_onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void TerminationSignals::_onReadable() {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
    QCoreApplication::quit();
}

} // namespace cv::runner
