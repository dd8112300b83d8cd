/*
 * Drives and reads the Qt widgets behind QtControls for tests. Each user_ function looks up a
 * control or window entry in the shared QtControlsState and replays the action as a Qt click, key
 * events, focus events or an emitted signal. The reader functions report geometry, focus,
 * accessibility texts and menu texts. An action on a missing or disabled entry returns without
 * effect. Events the layer queues reach a test only through poll_event, which first serves Qt's
 * pending events so that handlers have run.
 */
#include "qt_driver.h"

#include "platform/key_names.h"
#include "platform/qt/qt_controls_state.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace tessaroll {

// The one path to the private state_ of QtControls; the pointer is dereferenced unchecked, so
// controls must own a state.
struct QtControlsAccess {
    static QtControlsState& state(const QtControls& controls) { return *controls.state_; }
};

namespace {

QtControlsState& state_of(const QtControls& controls) {
    return QtControlsAccess::state(controls);
}

} // namespace

// For a tree, press_serial is set to selection_serial before clicked is emitted for the current
// row, so the press is matched to the current selection. Widgets other than buttons and trees are
// left alone.
void user_click(QtControls& controls, int id) {
    ControlEntry* entry = state_of(controls).control(id);
    if (!entry || !entry->widget->isEnabled())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(entry->widget)) {
        button->click();
    } else if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget)) {
        const QModelIndex index = tree->currentIndex();
        entry->press_serial = entry->selection_serial;
        emit tree->clicked(index);
    }
}

// Each character goes as its own press and release that carry only text (key code 0), so the
// widget inserts it as typed text. An editable combo box's own line edit takes the keys ahead of
// focus_widget.
void user_type(QtControls& controls, int id, const std::string& text) {
    ControlEntry* entry = state_of(controls).control(id);
    if (!entry || !entry->widget->isEnabled())
        return;
    QWidget* target = entry->focus_widget ? entry->focus_widget : entry->widget;
    if (auto* box = qobject_cast<QComboBox*>(entry->widget); box && box->lineEdit())
        target = box->lineEdit();
    for (const QChar c : to_qstring(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Clicks every tool button in the field whose default action bears that object name; a field
// without one, a disabled field or a control that is not a line edit is left as is.
void user_clear(QtControls& controls, int id) {
    ControlEntry* entry = state_of(controls).control(id);
    auto* edit = entry ? qobject_cast<QLineEdit*>(entry->widget) : nullptr;
    if (!edit || !edit->isEnabled())
        return;
    // The clear button is a tool button inside the field, carrying the action Qt names so.
    for (QToolButton* button : edit->findChildren<QToolButton*>()) {
        if (button->defaultAction() &&
            button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
            button->click();
    }
}

// The index is checked against item_count first, so out-of-range choices do nothing. For a combo
// box, setCurrentIndex alone does not emit activated, so activated is emitted by hand as a user's
// pick would. For a tree, INDEX names a top-level item. For segments, the button with that id is
// clicked.
void user_choose(QtControls& controls, int id, int index) {
    ControlEntry* entry = state_of(controls).control(id);
    if (!entry || !entry->widget->isEnabled() || index < 0 || index >= controls.item_count(id))
        return;
    if (auto* box = qobject_cast<QComboBox*>(entry->widget)) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget)) {
        entry->press_serial = entry->selection_serial;
        tree->setCurrentItem(tree->topLevelItem(index));
        emit tree->clicked(tree->currentIndex());
    } else if (entry->segments) {
        entry->segments->button(index)->click();
    }
}

// Remembers which widget had focus in the window before, so that it can be told it lost focus.
void user_focus(QtControls& controls, int id) {
    ControlEntry* entry = state_of(controls).control(id);
    if (!entry)
        return;
    QWidget* target = entry->focus_widget ? entry->focus_widget : entry->widget;
    // Offscreen windows are not always active, so the focus change is delivered as the desktop would.
    QWidget* before = target->window()->focusWidget();
    target->setFocus(Qt::TabFocusReason);
    // When setFocus did not move the application's focus, the old widget is sent FocusOut and the
    // target FocusIn by hand. The old widget is skipped when it is the target itself.
    if (before && before != target && QApplication::focusWidget() != target) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(before, &out);
    }
    if (QApplication::focusWidget() != target) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(target, &in);
    }
}

// Parses portable text such as "Shift+Ctrl+Up"; an unknown window, or anything other than exactly
// one chord with a known key, is ignored.
void user_key(QtControls& controls, int window, const std::string& keys) {
    WindowEntry* entry = state_of(controls).window(window);
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
    if (!entry || sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return;
    const QKeyCombination combination = sequence[0];
    // The keys go to the window's focus widget, or to its content widget when nothing in it has
    // focus.
    QWidget* target = entry->window->focusWidget() ? entry->window->focusWidget() : entry->content;
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(target, &release);
}

void user_close(QtControls& controls, int window) {
    // close() sends a close event, as the title bar's button would, so the window's close handling
    // runs.
    if (WindowEntry* entry = state_of(controls).window(window))
        entry->window->close();
}

// Triggers the first enabled item with that command; when every such item is disabled, or none
// exists, nothing happens.
void user_choose_menu_item(QtControls& controls, int command) {
    for (const MenuEntryState& item : state_of(controls).menu_items) {
        if (item.command == command && item.action->isEnabled()) {
            item.action->trigger();
            return;
        }
    }
}

bool poll_event(QtControls& controls, Event& event) {
    // processEvents leaves objects released with deleteLater pending, so the deferred deletes are
    // sent explicitly to destroy them before the queue is read.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QtControlsState& state = state_of(controls);
    // The queue is read under queue_mutex, the lock it shares with whatever pushes events.
    std::lock_guard lock(state.queue_mutex);
    if (state.queue.empty())
        return false;
    event = state.queue.front();
    state.queue.pop_front();
    return true;
}

bool window_enabled(const QtControls& controls, int window) {
    const WindowEntry* entry = state_of(controls).window(window);
    return entry && entry->content->isEnabled();
}

// Returns the id of whichever of our windows is Qt's active window. Offscreen windows are not
// always active, so this can be -1 even while windows are shown.
int key_window(const QtControls& controls) {
    const QWidget* active = QApplication::activeWindow();
    for (const auto& [id, entry] : state_of(controls).windows) {
        if (entry.window == active)
            return id;
    }
    return -1;
}

Rect window_frame(const QtControls& controls, int window) {
    const WindowEntry* entry = state_of(controls).window(window);
    if (!entry)
        return {};
    // The content widget's top left corner is mapped to screen coordinates, so the frame and title
    // bar are not counted; an unknown window gives an empty rect.
    const QPoint origin = entry->content->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), entry->content->width(), entry->content->height()};
}

std::string window_title(const QtControls& controls, int window) {
    const WindowEntry* entry = state_of(controls).window(window);
    return entry ? to_string(entry->window->windowTitle()) : std::string();
}

void* native_window(const QtControls& controls, int window) {
    const WindowEntry* entry = state_of(controls).window(window);
    return entry ? entry->window : nullptr;
}

ControlKind kind(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    // An unknown id reads as a label, the same answer a real label gives.
    return entry ? entry->def.kind : ControlKind::label;
}

// Walks creation_order and keeps the ids whose entry belongs to WINDOW; at() throws if an id
// listed there has no entry.
std::vector<int> control_ids(const QtControls& controls, int window) {
    const QtControlsState& state = state_of(controls);
    std::vector<int> ids;
    for (int id : state.creation_order) {
        if (state.controls.at(id).window == window)
            ids.push_back(id);
    }
    return ids;
}

Rect geometry(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    if (!entry)
        return {};
    // A popover is reported as its size at origin 0,0 rather than as its widget geometry; every
    // other kind gives its geometry relative to its parent.
    const QRect r = entry->def.kind == ControlKind::popover ? QRect(QPoint(0, 0), entry->widget->size())
                                                            : entry->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

Rect given_rect(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    return entry ? entry->def.rect : Rect{};
}

Placement control_placement(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    return entry ? entry->placement : Placement{};
}

void* native_control(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    return entry ? entry->widget : nullptr;
}

int font_point_size(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    return entry ? entry->widget->font().pointSize() : 0;
}

int max_length(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    return entry ? entry->def.max_length : 0;
}

bool has_focus(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    if (!entry)
        return false;
    // Uses the window's focus widget, not the application's, so the answer holds for an inactive
    // window. A focused child counts, such as the line edit inside an editable combo box.
    const QWidget* focus = entry->widget->window()->focusWidget();
    return focus && (focus == entry->widget || entry->widget->isAncestorOf(focus));
}

namespace {

std::string accessible_text(const QtControls& controls, int id, QAccessible::Text kind) {
    const ControlEntry* entry = state_of(controls).control(id);
    // Empty when the control is unknown or Qt gives no accessible interface for its widget.
    QAccessibleInterface* shown = entry ? QAccessible::queryAccessibleInterface(entry->widget) : nullptr;
    return shown ? to_string(shown->text(kind)) : std::string();
}

} // namespace

std::string accessible_name(const QtControls& controls, int id) {
    return accessible_text(controls, id, QAccessible::Name);
}

std::string accessible_description(const QtControls& controls, int id) {
    return accessible_text(controls, id, QAccessible::Description);
}

std::string tooltip(const QtControls& controls, int id) {
    const ControlEntry* entry = state_of(controls).control(id);
    return entry ? to_string(entry->widget->toolTip()) : std::string();
}

namespace {

// A menu text as shown: its mnemonic letter, and the text without the mark.
std::pair<std::string, std::string> without_mnemonic(const QString& marked) {
    QString shown;
    QString letter;
    // "&&" stands for a literal "&" and is not a mark. Example: "Save && &Quit" gives "Save &
    // Quit" and "Q". With two marks the later letter wins, and a trailing "&" is kept as shown.
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] == QLatin1Char('&') && i + 1 < marked.size()) {
            ++i;
            if (marked[i] != QLatin1Char('&'))
                letter = marked[i];
        }
        shown += marked[i];
    }
    return {to_string(shown), to_string(letter)};
}

} // namespace

std::vector<std::string> menu_titles(const QtControls& controls) {
    const QtControlsState& state = state_of(controls);
    std::vector<std::string> titles;
    // Titles follow menu_order; at() throws for a menu id that has no QMenu.
    for (int menu : state.menu_order)
        titles.push_back(without_mnemonic(state.menus.at(menu)->title()).first);
    return titles;
}

std::vector<std::string> menu_title_mnemonics(const QtControls& controls) {
    const QtControlsState& state = state_of(controls);
    std::vector<std::string> letters;
    for (int menu : state.menu_order)
        letters.push_back(without_mnemonic(state.menus.at(menu)->title()).second);
    return letters;
}

// Entries keep the order of menu_items. text is the item's own text, plus a tab and key_chord_text
// when it has a key; shown and mnemonic come from the QAction's text instead, which may name the
// key differently.
std::vector<MenuEntry> menu_entries(const QtControls& controls, int menu) {
    std::vector<MenuEntry> entries;
    for (const MenuEntryState& item : state_of(controls).menu_items) {
        if (item.menu != menu)
            continue;
        const auto [shown, mnemonic] = without_mnemonic(item.action->text());
        entries.push_back({.command = item.command,
                           .text = item.key ? item.text + "\t" + key_chord_text(*item.key) : item.text,
                           .separator = item.action->isSeparator(),
                           .enabled = item.action->isEnabled(),
                           .checked = item.action->isChecked(),
                           .shown = shown,
                           .mnemonic = mnemonic});
    }
    return entries;
}

} // namespace tessaroll
