#include "gui/quit_signals.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "gui/main_window.hpp"

namespace seqloom {

namespace {

// A signal handler may do little: it writes the signal's number to a socket
// that the interface thread watches.
int signal_socket[2] = {-1, -1};

void on_signal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signal_socket[1], &byte, 1);
}

}  // namespace

void quitOnSignals(Main& window) {
    if (signal_socket[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_socket) != 0) return;
    auto* notifier = new QSocketNotifier(signal_socket[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char number = 0;
        if (::read(signal_socket[0], &number, 1) != 1) return;
        notifier->setEnabled(false);
        std::cerr << "seqloom: " << ::strsignal(number) << "; stopping the running work\n";
        // Closing without the question stops every worker; each removes its
        // temporary and staging folders as a cancel does.
        window.reject(true);
        QCoreApplication::exit(128 + number);
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}

}  // namespace seqloom
