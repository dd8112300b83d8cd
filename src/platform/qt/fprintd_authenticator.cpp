#include "platform/qt/fprintd_authenticator.h"

#include "base/translation.h"
#include "platform/controls.h"
#include "platform/qt/fprintd_client.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>

namespace tessaroll {

FprintdAuthenticator::FprintdAuthenticator(std::chrono::milliseconds silence_limit)
    : silence_limit_(silence_limit) {}

bool FprintdAuthenticator::available() {
    return fprintd_available();
}

Verdict FprintdAuthenticator::evaluate(const std::string& reason) {
    const Verdict verdict = fprintd_verify(silence_limit_, [&reason](VerifyListener& listener) {
        QDialog prompt(QApplication::activeWindow());
        // TRANSLATORS: the title of the box that asks for a fingerprint.
        prompt.setWindowTitle(QString::fromUtf8(tessaroll::tr("Authentication")));
        prompt.setObjectName(QStringLiteral("fingerprint-prompt"));
        auto* layout = new QVBoxLayout(&prompt);
        auto* text = new QLabel(QString::fromStdString(reason), &prompt);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(
            new QLabel(QString::fromUtf8(tessaroll::tr("Touch the fingerprint reader.")), &prompt));
        // TRANSLATORS: the button that stops the fingerprint check.
        auto* cancel = new QPushButton(QString::fromUtf8(tessaroll::tr("Cancel")), &prompt);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        QObject::connect(cancel, &QPushButton::clicked, &prompt, &QDialog::reject);
        QObject::connect(&listener, &VerifyListener::finished, &prompt, &QDialog::accept,
                         Qt::QueuedConnection);
        if (!listener.result() && !quit_request())
            prompt.exec();
        listener.give_up(
            tessaroll::tr(fingerprint_check_cancelled)); // no effect once the reader has answered
    });
    // The window tells no reason (a refused command ends silently); a failing reader is worth a line.
    if (!verdict.accepted && verdict.why != tessaroll::tr(fingerprint_check_cancelled) &&
        verdict.why != tessaroll::tr(fingerprint_not_accepted))
        std::fprintf(stderr, "%s: fingerprint check failed: %s\n", program_invocation_short_name,
                     verdict.why.c_str());
    return verdict;
}

} // namespace tessaroll
