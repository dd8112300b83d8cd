/*
 * Runs the fprintd check for the command line. evaluate makes a Qt core application if none exists
 * yet, so that the bus can deliver its signals, then blocks in a local event loop until the
 * listener finishes. While it waits, SIGINT is routed through a self-pipe, so Ctrl+C ends the
 * check through the listener.
 */
#include "platform/qt/console_authenticator.h"

#include "base/file_handles.h"
#include "base/translation.h"
#include "platform/qt/fprintd_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tessaroll {

namespace {

// The write end shared by InterruptWatch and the signal handler; -1 while no watch is active.
int interrupt_pipe = -1;

void on_interrupt(int) {
    // Only write is called here, and errno is restored so the interrupted code sees its own value;
    // when the pipe is full the byte is simply dropped.
    const int saved = errno;
    const char byte = 'i';
    [[maybe_unused]] const ssize_t written = ::write(interrupt_pipe, &byte, 1);
    errno = saved;
}

// Ctrl+C ends the wait instead of the program, so that the reader is released; for its lifetime.
class InterruptWatch {
  public:
    explicit InterruptWatch(VerifyListener& listener) {
        int ends[2];
        // Without a pipe no handler is installed, and Ctrl+C keeps its previous effect.
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        read_end_ = FileDescriptor(ends[0]);
        write_end_ = FileDescriptor(ends[1]);
        notifier_ = std::make_unique<QSocketNotifier>(read_end_.get(), QSocketNotifier::Read);
        // The notifier fires inside the event loop and turns the signal byte into a refusal from
        // the listener.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &listener, [&listener] {
            listener.give_up(tessaroll::tr("the fingerprint check was interrupted (Ctrl+C)"));
        });
        interrupt_pipe = write_end_.get();
        struct sigaction action = {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes the system calls the signal interrupts instead of failing them with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous_);
        installed_ = true;
    }
    ~InterruptWatch() {
        if (!installed_)
            return;
        sigaction(SIGINT, &previous_, nullptr);
        interrupt_pipe = -1;
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

  private:
    FileDescriptor read_end_{-1};
    FileDescriptor write_end_{-1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_ = {};
    bool installed_ = false;
};

} // namespace

struct ConsoleAuthenticator::Core {
    // Qt sees only a program name, never the command's own arguments.
    char name[14] = "tessaroll-cli";
    // QCoreApplication requires argc and argv to stay valid for its lifetime, so they are members
    // declared before it.
    char* argv[2] = {name, nullptr};
    int argc = 1;
    QCoreApplication application{argc, argv};
};

ConsoleAuthenticator::ConsoleAuthenticator(std::chrono::milliseconds silence_limit)
    : silence_limit_(silence_limit) {}
ConsoleAuthenticator::~ConsoleAuthenticator() = default;

// Called before each use of the bus; a core is made at most once, and only when no Qt application
// exists yet.
void ConsoleAuthenticator::start_core() {
    // The bus delivers its signals through the application's event loop.
    if (!core_ && QCoreApplication::instance() == nullptr)
        core_ = std::make_unique<Core>();
}

bool ConsoleAuthenticator::available() {
    start_core();
    return fprintd_available();
}

Verdict ConsoleAuthenticator::evaluate(const std::string&) {
    start_core();
    return fprintd_verify(silence_limit_, [](VerifyListener& listener) {
        const InterruptWatch interrupts(listener);
        QEventLoop loop;
        QObject::connect(&listener, &VerifyListener::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        // The verdict may already be in before the connection is made; checking first avoids
        // waiting for a finished signal that was already emitted.
        if (!listener.result())
            loop.exec();
    });
}

} // namespace tessaroll
