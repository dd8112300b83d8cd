// The event queue, and the desktop events (keys, focus, close requests) that feed it.

#include "platform/qt/qt_controls.h"

#include "platform/qt/qt_controls_state.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tessaroll {

// The lock is held only for the push, so the wake-up happens outside it. The wake-up makes a
// wait_event that is blocked in processEvents return and find the event; with no dispatcher set,
// the event waits until the loop wakes for something else.
void QtControlsState::post(const Event& event) {
    {
        std::lock_guard lock(queue_mutex);
        queue.push_back(event);
    }
    if (dispatcher)
        dispatcher->wakeUp();
}

// Reports a user change to control ID. Nothing is reported while a ProgrammaticChange guard is
// alive or when the id is unknown. A control with an action runs it at once and queues nothing, so
// its changes never reach wait_event.
void QtControlsState::control_event(int id, EventSub sub) {
    if (programmatic > 0)
        return;
    ControlEntry* entry = control(id);
    if (!entry)
        return;
    if (entry->action) {
        // Copied first: the action may replace itself.
        const std::function<void()> action = entry->action;
        action();
        return;
    }
    post({EventKind::control, id, sub, entry->window});
}

ControlEntry* QtControlsState::control(int id) {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : &found->second;
}

const ControlEntry* QtControlsState::control(int id) const {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : &found->second;
}

WindowEntry* QtControlsState::window(int id) {
    const auto found = windows.find(id);
    return found == windows.end() ? nullptr : &found->second;
}

const WindowEntry* QtControlsState::window(int id) const {
    const auto found = windows.find(id);
    return found == windows.end() ? nullptr : &found->second;
}

// Maps a widget to the id of the registered window whose top level holds it, by scanning every
// window; null widgets and unregistered top levels give -1.
int QtControlsState::window_of_widget(const QWidget* widget) const {
    if (!widget)
        return -1;
    const QWidget* top = widget->window();
    for (const auto& [id, entry] : windows) {
        if (entry.window == top)
            return id;
    }
    return -1;
}

// Climbs from OBJECT through its parents until one is some control's placed widget, so a press on
// a child part resolves to the control that owns it. Each level scans every control; -1 means no
// ancestor is a control.
int QtControlsState::control_of_widget(const QObject* object) const {
    for (; object; object = object->parent()) {
        for (const auto& [id, entry] : controls) {
            if (entry.widget == object)
                return id;
        }
    }
    return -1;
}

// Tries, in order, the window's own shortcuts, then menu item keys, then Return or Enter for the
// default button. True means the key became an event, and the filter then swallows it.
bool QtControlsState::handle_key(QWidget* target, int keys) {
    const int window_id = window_of_widget(target);
    WindowEntry* entry = window(window_id);
    if (!entry)
        return false;
    if (const auto found = entry->shortcuts.find(keys); found != entry->shortcuts.end()) {
        post({EventKind::menu, found->second, EventSub::plain, window_id});
        return true;
    }
    // Menu keys match whatever window the key came from, and the event names that window. The
    // first item with the key decides: if it is disabled, the search stops and the key goes on to
    // the widget.
    for (const MenuEntryState& item : menu_items) {
        if (item.keys != 0 && item.keys == keys) {
            if (!item.action->isEnabled())
                return false;
            post({EventKind::menu, item.command, EventSub::plain, window_id});
            return true;
        }
    }
    // Modifiers are part of KEYS, so Shift+Return never equals the bare key and never presses the
    // default button. A plain text edit keeps Return for itself.
    const bool is_return = keys == int(Qt::Key_Return) || keys == int(Qt::Key_Enter);
    if (is_return && entry->default_button != 0 && !qobject_cast<QPlainTextEdit*>(target)) {
        ControlEntry* button = control(entry->default_button);
        if (button && button->widget->isEnabled() && button->widget->isVisible()) {
            post({EventKind::control, entry->default_button, EventSub::plain, window_id});
            return true;
        }
    }
    return false;
}

// Only matched keys, F10 that reaches a menu bar, and close requests of registered windows are
// consumed. Focus changes and mouse presses are observed and passed on.
bool EventWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!watched->isWidgetType())
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == 0 || key->key() == Qt::Key_unknown)
            break; // text from an input method, no key to match
        // The keypad flag and other flags are masked off, so the keypad's Enter gives the same
        // combination as Key_Enter.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int keys = QKeyCombination(modifiers, Qt::Key(key->key())).toCombined();
        if (state_.handle_key(static_cast<QWidget*>(watched), keys))
            return true;
        // F10 is tried only after handle_key, so a shortcut or menu key bound to F10 takes
        // precedence.
        if (keys == int(Qt::Key_F10) && open_first_menu(state_, static_cast<QWidget*>(watched)))
            return true;
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus that leaves for a popup, or that comes back as a window is activated, is not
        // reported, so opening a menu or switching windows produces no focus_lost/focus_gained
        // pair.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            break;
        for (const auto& [id, entry] : state_.controls) {
            if (entry.focus_widget == watched) {
                state_.control_event(id, event->type() == QEvent::FocusIn ? EventSub::focus_gained
                                                                          : EventSub::focus_lost);
                break;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const int id = state_.control_of_widget(watched);
        // control(-1) finds nothing, so presses outside any control are ignored here.
        if (ControlEntry* entry = state_.control(id); entry && entry->def.kind == ControlKind::list)
            entry->press_serial = entry->selection_serial;
        break;
    }
    case QEvent::Close: {
        for (const auto& [id, entry] : state_.windows) {
            if (entry.window == watched) {
                // Ignored, the window stays open; closing it is left to whoever handles the queued
                // close event.
                event->ignore();
                state_.post({EventKind::close, id, EventSub::plain, id});
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// Pops one event under the lock, or else runs Qt's loop until something arrives, so widgets keep
// working while the program waits. The lock is released before processEvents because handlers
// called from there post(), which takes the same non-recursive mutex.
Event QtControls::wait_event() {
    for (;;) {
        {
            std::lock_guard lock(state_->queue_mutex);
            if (!state_->queue.empty()) {
                Event event = state_->queue.front();
                state_->queue.pop_front();
                return event;
            }
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents alone does not deliver DeferredDelete, so objects scheduled for deletion
        // would otherwise pile up in this loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void QtControls::post_event(const Event& event) {
    state_->post(event);
}

} // namespace tessaroll
