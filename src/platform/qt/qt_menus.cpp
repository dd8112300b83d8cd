// Menus, their key texts and the windows' own shortcuts.

#include "base/translation.h"
#include "platform/qt/qt_controls.h"

#include "platform/qt/qt_controls_state.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tessaroll {

// The command modifier maps to Control. A character is upper-cased because Qt's letter key codes
// are the upper-case code points: {command, 'd'} gives Ctrl+Key_D, the same int the key filter
// builds for Ctrl+D.
int qt_key_combination(const KeyChord& chord) {
    Qt::KeyboardModifiers modifiers;
    if (holds(chord.modifiers, Modifiers::shift))
        modifiers |= Qt::ShiftModifier;
    if (holds(chord.modifiers, Modifiers::command))
        modifiers |= Qt::ControlModifier;
    if (holds(chord.modifiers, Modifiers::alt))
        modifiers |= Qt::AltModifier;
    // Worked out for every chord, but only character kinds keep it; the arrow kinds replace it
    // below.
    Qt::Key key = Qt::Key(QChar::fromLatin1(chord.key.character).toUpper().unicode());
    switch (chord.key.kind) {
    case Key::Kind::character:
        break;
    case Key::Kind::up:
        key = Qt::Key_Up;
        break;
    case Key::Kind::down:
        key = Qt::Key_Down;
        break;
    case Key::Kind::left:
        key = Qt::Key_Left;
        break;
    case Key::Kind::right:
        key = Qt::Key_Right;
        break;
    }
    return QKeyCombination(modifiers, key).toCombined();
}

QString native_key_text(int keys) {
    return QKeySequence(QKeyCombination::fromCombined(keys)).toString(QKeySequence::NativeText);
}

// Example: text "Open File" with USED "o". The 'O' is taken, and the 'F' starting the next word is
// free, so the result is "Open &File" and USED becomes "of". Letters are compared lower-cased.
// With no free letter, only existing '&'s are doubled and USED stays the same.
QString with_mnemonic(const QString& text, QString& used) {
    qsizetype chosen = -1;
    const auto free_at = [&](qsizetype i) {
        return text[i].isLetterOrNumber() && !used.contains(text[i].toLower());
    };
    // A word's first letter where one is free, else any free letter.
    for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        if ((i == 0 || !text[i - 1].isLetterOrNumber()) && free_at(i))
            chosen = i;
    }
    for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        if (free_at(i))
            chosen = i;
    }
    QString marked;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == chosen)
            marked += QLatin1Char('&');
        // A doubled '&' shows as a literal ampersand, as in "Save && Quit", rather than marking a
        // mnemonic.
        marked += text[i] == QLatin1Char('&') ? QStringLiteral("&&") : QString(text[i]);
    }
    if (chosen >= 0)
        used += text[chosen].toLower();
    return marked;
}

// The bar's first menu becomes its active action only for keys typed in the window that carries
// the bar. With no menus it returns false, so F10 goes on to the widget.
bool open_first_menu(QtControlsState& state, QWidget* target) {
    WindowEntry* entry = state.window(state.menu_window);
    if (!entry || state.window_of_widget(target) != state.menu_window)
        return false;
    QMenuBar* bar = entry->window->menuBar();
    const QList<QAction*> menus = bar->actions();
    if (menus.isEmpty())
        return false;
    bar->setActiveAction(menus.front());
    return true;
}

// Menus go only on menu_window: nothing happens before that is set, or for an id that was already
// added. All titles share one mnemonic set, so each gets a distinct Alt letter.
void QtControls::add_menu(int menu, const std::string& title) {
    WindowEntry* owner = state_->window(state_->menu_window);
    if (!owner || state_->menus.count(menu) != 0)
        return;
    QMenuBar* bar = owner->window->menuBar();
    bar->setAccessibleName(QString::fromUtf8(tessaroll::tr("Menu Bar")));
    QMenu* added = bar->addMenu(with_mnemonic(display_text(title), state_->title_mnemonics));
    // Uses the plain text, without the '&' marker that the bar's title carries.
    added->setWindowTitle(display_text(title)); // what screen readers call the open menu
    state_->menus[menu] = added;
    state_->menu_order.push_back(menu);
}

// Items of an unknown menu are dropped. Mnemonics are unique within each menu, and the menu's set
// is created on first use. The key text after a tab fills Qt's shortcut column. The same int is
// kept in keys so that handle_key can match typed chords.
void QtControls::add_menu_item(int menu, int command, const std::string& text, std::optional<KeyChord> key) {
    const auto found = state_->menus.find(menu);
    if (found == state_->menus.end())
        return;
    MenuEntryState item;
    item.menu = menu;
    item.command = command;
    item.text = text;
    item.key = key;
    QString shown = with_mnemonic(display_text(text), state_->item_mnemonics[menu]);
    if (key) {
        item.keys = qt_key_combination(*key);
        shown += QLatin1Char('\t') + native_key_text(item.keys);
    }
    item.action = found->second->addAction(shown);
    QtControlsState& state = *state_;
    const int window = state_->menu_window;
    // The window is the one carrying the menu bar at creation. The action is the connection's
    // context, so the connection ends with the action. Triggers queue nothing while a
    // ProgrammaticChange guard is alive.
    QObject::connect(item.action, &QAction::triggered, item.action, [&state, command, window] {
        if (state.programmatic == 0)
            state.post({EventKind::menu, command, EventSub::plain, window});
    });
    state_->menu_items.push_back(item);
}

void QtControls::add_menu_separator(int menu) {
    const auto found = state_->menus.find(menu);
    if (found == state_->menus.end())
        return;
    MenuEntryState item;
    item.menu = menu;
    item.action = found->second->addSeparator();
    state_->menu_items.push_back(item);
}

// Every item with COMMAND changes, since one command can appear in several menus. Separators hold
// command 0 and are skipped.
void QtControls::set_menu_item_enabled(int command, bool enabled) {
    for (MenuEntryState& item : state_->menu_items) {
        if (item.command == command && item.action && !item.action->isSeparator())
            item.action->setEnabled(enabled);
    }
}

void QtControls::set_menu_item_checked(int command, bool checked) {
    // Keeps any signal emitted by setChecked from being reported as a user's menu choice.
    ProgrammaticChange guard(*state_);
    for (MenuEntryState& item : state_->menu_items) {
        if (item.command == command && item.action && !item.action->isSeparator()) {
            item.action->setCheckable(true);
            item.action->setChecked(checked);
        }
    }
}

// A later shortcut for the same chord replaces the earlier one. handle_key tries these before menu
// keys, and an unknown window ignores them.
void QtControls::add_window_shortcut(int window, KeyChord key, int command) {
    if (WindowEntry* entry = state_->window(window))
        entry->shortcuts[qt_key_combination(key)] = command;
}

} // namespace tessaroll
