/*
 * Shows modal message boxes and file dialogs, turning the program's UTF-8 strings into QString and
 * the chosen path back into UTF-8. Each public entry first checks quit_request(). Once it is set,
 * nothing is shown and the declined answer comes back at once, while close_boxes_for_quit declines
 * the dialogs already open. prepare gives every box the same layout: a bold, escaped title over
 * the text with its line breaks kept.
 */
#include "platform/qt/qt_messages.h"

#include "base/translation.h"
#include "platform/controls.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>

namespace tessaroll {

namespace {

QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A carriage return breaks the line (so "\n\r" leaves an empty line); the breaks that end a text
// would only add space below it.
QString shown_text(const std::string& text) {
    // For example "a\r\nb\r" becomes "a\nb\n" and then "a\nb"; "\r\n" must be replaced before the
    // lone "\r", or it would give two breaks.
    return q(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .trimmed();
}

// Accept before reject, left to right, whatever the desktop's dialog convention.
class FixedButtonOrder final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QWidget* parent_window() {
    QWidget* active = QApplication::activeWindow();
    return active ? active : nullptr;
}

void prepare(QMessageBox& box, const std::string& title, const std::string& text, IconKind icon) {
    box.setWindowTitle(q(title));
    // The title goes in as rich text, so it is escaped: a title such as "A<B" would otherwise be
    // read as a tag.
    box.setText(QStringLiteral("<b>%1</b>").arg(q(title).toHtmlEscaped()));
    box.setTextFormat(Qt::RichText);
    // Rich text ignores newlines, so each becomes <br>, and only after escaping, which would
    // otherwise show the <br> as text.
    box.setInformativeText(
        shown_text(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    switch (icon) {
    case IconKind::stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case IconKind::caution:
        box.setIcon(QMessageBox::Warning);
        break;
    case IconKind::note:
        box.setIcon(QMessageBox::Information);
        break;
    case IconKind::app: {
        const QIcon app_icon = QApplication::windowIcon();
        if (!app_icon.isNull())
            box.setIconPixmap(app_icon.pixmap(64, 64));
        break;
    }
    }
}

// Each label gets "(*)", so every filter lists every file, and HideNameFilterDetails shows the
// label alone; with no filters one translated "All files (*)" entry is offered.
QStringList name_filters(const std::vector<FileFilter>& filters) {
    QStringList result;
    for (const FileFilter& filter : filters)
        result << q(filter.label) + QStringLiteral(" (*)");
    if (result.isEmpty())
        result << QString::fromUtf8(tessaroll::tr("All files (*)"));
    return result;
}

std::string chosen_path(QFileDialog& dialog) {
    // An empty string means nothing was chosen: a pending quit (the dialog is never shown), a
    // declined dialog or an empty selection.
    if (quit_request() || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

// As Escape would: a message box's escape button (which tells the caller which one), else reject.
void decline(QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    // Clicking the escape button ends exec() with clickedButton() set, which alert_with_buttons
    // reads to tell which button it was.
    if (box && box->escapeButton())
        box->escapeButton()->click();
    else
        dialog.reject();
}

} // namespace

void close_boxes_for_quit() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        // Only visible modal dialogs are declined; each one's exec() then returns as if Escape had
        // been pressed.
        if (dialog && dialog->isVisible() && dialog->isModal())
            decline(*dialog);
    }
}

void QtMessages::show_message(const std::string& title, const std::string& text, IconKind icon) {
    if (quit_request())
        return;
    QMessageBox box(parent_window());
    prepare(box, title, text, icon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtMessages::ask_yes_no(const std::string& title, const std::string& text, IconKind icon) {
    if (quit_request())
        return false;
    QMessageBox box(parent_window());
    prepare(box, title, text, icon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // A box closed by close_boxes_for_quit clicks its escape button, No, so this returns false.
    return box.exec() == QMessageBox::Yes;
}

int QtMessages::alert_with_buttons(const std::string& title, const std::string& text, int default_button,
                                   const std::string& first_button, const std::string& second_button) {
    if (quit_request())
        return second_button.empty() ? 1 : 2;
    // The second button stands at the right on every desktop: the button box lays out its roles
    // in the order the first button is the accepting one and the second the rejecting one.
    FixedButtonOrder order;
    // order is declared before box, so it is destroyed after it: the button box never keeps a
    // style that is already gone.
    QMessageBox box(parent_window());
    prepare(box, title, text, IconKind::app);
    if (auto* buttons = box.findChild<QDialogButtonBox*>())
        buttons->setStyle(&order);
    QPushButton* second = nullptr;
    if (!second_button.empty())
        second = box.addButton(q(second_button), QMessageBox::RejectRole);
    QPushButton* first = box.addButton(q(first_button), QMessageBox::AcceptRole);
    // default_button 2 picks the second button only when there is one; any other value, or 2 with
    // an empty second_button, picks the first.
    box.setDefaultButton(default_button == 2 && second ? second : first);
    box.setEscapeButton(second ? second : first);
    box.exec();
    // Anything but a click on the second button, a one-button alert closed with Escape included,
    // returns 1.
    return second && box.clickedButton() == second ? 2 : 1;
}

std::string QtFileDialogs::open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    QFileDialog dialog(QApplication::activeWindow(), q(title), QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(filters));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    return chosen_path(dialog);
}

std::string QtFileDialogs::save_file(const std::string& title, const std::string& proposed_name,
                                     const std::vector<FileFilter>& filters) {
    QFileDialog dialog(QApplication::activeWindow(), q(title), QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(name_filters(filters));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // An empty default suffix keeps a typed name as it is, whatever filter is selected.
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(q(proposed_name));
    return chosen_path(dialog);
}

} // namespace tessaroll
