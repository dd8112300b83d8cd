#include "platform/qt/fprintd_authenticator.h"

#include "platform/qt/fprintd_client.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaroll {

bool FprintdAuthenticator::available() {
    return fprintd_available();
}

bool FprintdAuthenticator::evaluate(const std::string& reason) {
    return fprintd_verify([&reason](VerifyListener& listener) {
        QDialog prompt(QApplication::activeWindow());
        prompt.setWindowTitle(QStringLiteral("Authentication"));
        prompt.setObjectName(QStringLiteral("fingerprint-prompt"));
        auto* layout = new QVBoxLayout(&prompt);
        auto* text = new QLabel(QString::fromStdString(reason), &prompt);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(new QLabel(QStringLiteral("Touch the fingerprint reader."), &prompt));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), &prompt);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        QObject::connect(cancel, &QPushButton::clicked, &prompt, &QDialog::reject);
        QObject::connect(&listener, &VerifyListener::finished, &prompt, &QDialog::accept,
                         Qt::QueuedConnection);
        if (!listener.result())
            prompt.exec();
    });
}

} // namespace tessaroll
