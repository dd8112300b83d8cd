// What a user does, replayed as real desktop events: the way tests drive the layer.

#include "platform/qt/qt_controls.h"

#include "platform/qt/qt_controls_state.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace tessaroll {

// Nothing happens for an unknown id or a disabled widget. A button gets QAbstractButton::click, so
// its pressed, released and clicked signals run as for a mouse click; a tree emits clicked for its
// current row.
void QtControls::user_click(int id) {
    ControlEntry* entry = state_->control(id);
    if (!entry || !entry->widget->isEnabled())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(entry->widget)) {
        button->click();
    } else if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget)) {
        const QModelIndex index = tree->currentIndex();
        // press_serial is set from selection_serial before clicked is emitted, so whatever handles
        // the click sees the two equal for this press.
        entry->press_serial = entry->selection_serial;
        emit tree->clicked(index);
    }
}

void QtControls::user_type(int id, const std::string& text) {
    ControlEntry* entry = state_->control(id);
    if (!entry || !entry->widget->isEnabled())
        return;
    // Keys go to the entry's focus_widget when it has one; an editable combo box takes them in its
    // line edit instead.
    QWidget* target = entry->focus_widget ? entry->focus_widget : entry->widget;
    if (auto* box = qobject_cast<QComboBox*>(entry->widget); box && box->lineEdit())
        target = box->lineEdit();
    // Each character is sent as a press and a release that carry no key code, only the character
    // as the event's text. A QChar is one UTF-16 unit, so a character beyond the basic plane is
    // sent as two such pairs.
    for (const QChar c : to_qstring(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void QtControls::user_clear(int id) {
    ControlEntry* entry = state_->control(id);
    auto* edit = entry ? qobject_cast<QLineEdit*>(entry->widget) : nullptr;
    // Only line edits are cleared; any other widget, a disabled field or an unknown id is left as
    // it is.
    if (!edit || !edit->isEnabled())
        return;
    // The clear button is a tool button inside the field, carrying the action Qt names so.
    for (QToolButton* button : edit->findChildren<QToolButton*>()) {
        // Going through the field's own clear button makes the field react as it does to a user's
        // click. A field without that button is left unchanged.
        if (button->defaultAction() &&
            button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
            button->click();
    }
}

void QtControls::user_choose(int id, int index) {
    ControlEntry* entry = state_->control(id);
    // An index outside 0 to item_count - 1 does nothing.
    if (!entry || !entry->widget->isEnabled() || index < 0 || index >= item_count(id))
        return;
    if (auto* box = qobject_cast<QComboBox*>(entry->widget)) {
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice,
        // so it is emitted here as well.
        emit box->activated(index);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget)) {
        entry->press_serial = entry->selection_serial;
        // The index counts top-level items only.
        tree->setCurrentItem(tree->topLevelItem(index));
        emit tree->clicked(tree->currentIndex());
    } else if (entry->segments) {
        // The index is used as the button's id in the segment group.
        entry->segments->button(index)->click();
    }
}

void QtControls::user_focus(int id) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    // Unlike the other actions, this one does not skip a disabled control.
    QWidget* target = entry->focus_widget ? entry->focus_widget : entry->widget;
    // Offscreen windows are not always active, so the focus change is delivered as the desktop would.
    QWidget* before = target->window()->focusWidget();
    target->setFocus(Qt::TabFocusReason);
    // Both events are sent by hand only when the application's focus did not land on the target,
    // so a focus change Qt already delivered is not sent twice.
    if (before && before != target && QApplication::focusWidget() != target) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(before, &out);
    }
    if (QApplication::focusWidget() != target) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(target, &in);
    }
}

void QtControls::user_key(int window, const std::string& keys) {
    WindowEntry* entry = state_->window(window);
    const int parsed = parse_keys(keys);
    // parse_keys gives 0 for keys it does not understand, and then no key is sent.
    if (!entry || parsed == 0)
        return;
    const QKeyCombination combination = QKeyCombination::fromCombined(parsed);
    // Keys go to the window's focus widget, else to its content, as typing would.
    QWidget* target = entry->window->focusWidget() ? entry->window->focusWidget() : entry->content;
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(target, &release);
}

void QtControls::user_close(int window) {
    // close() sends a close event, so the window's own close handling runs as it does for the
    // title bar's button.
    if (WindowEntry* entry = state_->window(window))
        entry->window->close();
}

void QtControls::user_choose_menu_item(int command) {
    for (const MenuEntryState& item : state_->menu_items) {
        // Only the first enabled item with this command is triggered; a disabled item is skipped,
        // and the search goes on to any later item with the same command.
        if (item.command == command && item.action->isEnabled()) {
            item.action->trigger();
            return;
        }
    }
}

} // namespace tessaroll
