/*
 * Answers modal Qt dialogs in tests from a timer. Each answer_next_ function must be called before
 * the code that opens the dialog; while that dialog's exec loop runs, a single-shot timer polls
 * for the active modal widget of the wanted type. Once it appears, the callback optionally records
 * what it shows into the shared ShownBox or ShownFileDialog. It then clicks the named button or
 * types the file name, or else rejects the dialog.
 */
#include "modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace tessaroll {

namespace {

constexpr int poll_ms = 10;
// 500 polls 10 ms apart give about five seconds; after that the answer is dropped silently and the
// dialog stays open.
constexpr int give_up_after = 500; // polls

template <typename Dialog> void when_shown(std::function<void(Dialog*)> act, int polls_left = give_up_after) {
    QTimer::singleShot(poll_ms, qApp, [act = std::move(act), polls_left] {
        // qobject_cast also matches subclasses, so a wait for a QDialog also takes a message box.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            act(dialog);
            return;
        }
        if (polls_left > 0)
            when_shown<Dialog>(act, polls_left - 1);
    });
}

std::string icon_name(const QMessageBox& box) {
    switch (box.icon()) {
    case QMessageBox::Critical:
        return "stop";
    case QMessageBox::Warning:
        return "caution";
    case QMessageBox::Information:
        return "note";
    default:
        return "app";
    }
}

} // namespace

void answer_next_message_box(const std::string& button, std::shared_ptr<ShownBox> shown) {
    when_shown<QMessageBox>([button, shown](QMessageBox* box) {
        std::vector<std::pair<int, QAbstractButton*>> placed;
        for (QAbstractButton* b : box->buttons())
            placed.emplace_back(b->mapToGlobal(QPoint(0, 0)).x(), b);
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        if (shown) {
            shown->seen = true;
            shown->title = box->windowTitle().toStdString();
            shown->text =
                box->informativeText().replace(QStringLiteral("<br>"), QStringLiteral("\n")).toStdString();
            shown->icon = icon_name(*box);
            for (const auto& [x, b] : placed)
                shown->buttons.push_back(b->text().remove(QLatin1Char('&')).toStdString());
            if (box->defaultButton())
                shown->default_button = box->defaultButton()->text().remove(QLatin1Char('&')).toStdString();
        }
        for (const auto& [x, b] : placed) {
            // Compared with the & of keyboard shortcuts removed, so "&Save" answers to "Save".
            if (b->text().remove(QLatin1Char('&')).toStdString() == button) {
                b->click();
                return;
            }
        }
        // No button matches: the box is rejected, as Escape would do.
        box->reject();
    });
}

void answer_next_dialog(const std::string& button, std::shared_ptr<ShownBox> shown) {
    when_shown<QDialog>([button, shown](QDialog* dialog) {
        if (shown) {
            shown->seen = true;
            shown->title = dialog->windowTitle().toStdString();
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                texts << label->text();
            shown->text = texts.join(QLatin1Char('\n')).toStdString();
        }
        const auto buttons = dialog->findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            // Here button texts keep any & and come in findChildren order.
            if (shown)
                shown->buttons.push_back(b->text().toStdString());
        }
        for (QPushButton* b : buttons) {
            if (b->text().toStdString() == button) {
                b->click();
                return;
            }
        }
        dialog->reject();
    });
}

void answer_next_file_dialog(const std::string& name, std::shared_ptr<ShownFileDialog> shown) {
    when_shown<QFileDialog>([name, shown](QFileDialog* dialog) {
        // The name field of Qt's own file dialog; a dialog without it is cancelled below.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (shown) {
            shown->seen = true;
            shown->title = dialog->windowTitle().toStdString();
            for (const QString& filter : dialog->nameFilters())
                shown->filters.push_back(filter.toStdString());
            if (edit)
                shown->proposed_name = edit->text().toStdString();
        }
        // An empty name scripts a cancel.
        if (name.empty() || !edit) {
            dialog->reject();
            return;
        }
        edit->setText(QString::fromStdString(name));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which reads the typed name
    });
}

} // namespace tessaroll
