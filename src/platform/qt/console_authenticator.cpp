#include "platform/qt/console_authenticator.h"

#include "platform/qt/fprintd_client.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace tessaroll {

struct ConsoleAuthenticator::Core {
    // Qt sees only a program name, never the command's own arguments.
    char name[14] = "tessaroll-cli";
    char* argv[2] = {name, nullptr};
    int argc = 1;
    QCoreApplication application{argc, argv};
};

ConsoleAuthenticator::ConsoleAuthenticator() = default;
ConsoleAuthenticator::~ConsoleAuthenticator() = default;

void ConsoleAuthenticator::start_core() {
    // The bus delivers its signals through the application's event loop.
    if (!core_ && QCoreApplication::instance() == nullptr)
        core_ = std::make_unique<Core>();
}

bool ConsoleAuthenticator::available() {
    start_core();
    return fprintd_available();
}

bool ConsoleAuthenticator::evaluate(const std::string&) {
    start_core();
    return fprintd_verify([](VerifyListener& listener) {
        QEventLoop loop;
        QObject::connect(&listener, &VerifyListener::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        if (!listener.result())
            loop.exec();
    });
}

} // namespace tessaroll
