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

int parse_keys(const std::string& keys) {
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    const QStringList parts = to_qstring(keys).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("Shift") || part == QStringLiteral("⇧"))
            modifiers |= Qt::ShiftModifier;
        else if (part == QLatin1String("Cmd") || part == QLatin1String("Ctrl") || part == QStringLiteral("⌘"))
            modifiers |= Qt::ControlModifier;
        else if (part == QLatin1String("Alt") || part == QStringLiteral("⌥"))
            modifiers |= Qt::AltModifier;
        else if (part == QLatin1String("Up") || part == QStringLiteral("↑"))
            key = Qt::Key_Up;
        else if (part == QLatin1String("Down") || part == QStringLiteral("↓"))
            key = Qt::Key_Down;
        else if (part == QLatin1String("Return"))
            key = Qt::Key_Return;
        else if (part == QLatin1String("Backspace"))
            key = Qt::Key_Backspace;
        else if (part == QLatin1String("End"))
            key = Qt::Key_End;
        else if (part == QLatin1String("Tab"))
            key = Qt::Key_Tab;
        else if (part == QLatin1String("F10"))
            key = Qt::Key_F10;
        else if (part.size() == 1 && part.at(0).isLetterOrNumber())
            key = part.at(0).toUpper().unicode();
        else
            return 0;
    }
    if (key == 0)
        return 0;
    return QKeyCombination(modifiers, Qt::Key(key)).toCombined();
}

QString native_key_text(int keys) {
    return QKeySequence(QKeyCombination::fromCombined(keys)).toString(QKeySequence::NativeText);
}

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
        marked += text[i] == QLatin1Char('&') ? QStringLiteral("&&") : QString(text[i]);
    }
    if (chosen >= 0)
        used += text[chosen].toLower();
    return marked;
}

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

void QtControls::add_menu(int menu, const std::string& title) {
    WindowEntry* owner = state_->window(state_->menu_window);
    if (!owner || state_->menus.count(menu) != 0)
        return;
    QMenuBar* bar = owner->window->menuBar();
    bar->setAccessibleName(QString::fromUtf8(tessaroll::tr("Menu Bar")));
    QMenu* added = bar->addMenu(with_mnemonic(display_text(title), state_->title_mnemonics));
    added->setWindowTitle(display_text(title)); // what screen readers call the open menu
    state_->menus[menu] = added;
    state_->menu_order.push_back(menu);
}

void QtControls::add_menu_item(int menu, int command, const std::string& text) {
    const auto found = state_->menus.find(menu);
    if (found == state_->menus.end())
        return;
    MenuEntryState item;
    item.menu = menu;
    item.command = command;
    item.text = text;
    const auto tab = text.find('\t');
    QString shown = with_mnemonic(display_text(text.substr(0, tab)), state_->item_mnemonics[menu]);
    if (tab != std::string::npos) {
        item.keys = parse_keys(text.substr(tab + 1));
        if (item.keys != 0)
            shown += QLatin1Char('\t') + native_key_text(item.keys);
    }
    item.action = found->second->addAction(shown);
    QtControlsState& state = *state_;
    const int window = state_->menu_window;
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

void QtControls::set_menu_item_enabled(int command, bool enabled) {
    for (MenuEntryState& item : state_->menu_items) {
        if (item.command == command && item.action && !item.action->isSeparator())
            item.action->setEnabled(enabled);
    }
}

void QtControls::set_menu_item_checked(int command, bool checked) {
    ProgrammaticChange guard(*state_);
    for (MenuEntryState& item : state_->menu_items) {
        if (item.command == command && item.action && !item.action->isSeparator()) {
            item.action->setCheckable(true);
            item.action->setChecked(checked);
        }
    }
}

void QtControls::add_window_shortcut(int window, const std::string& keys, int command) {
    WindowEntry* entry = state_->window(window);
    const int parsed = parse_keys(keys);
    if (entry && parsed != 0)
        entry->shortcuts[parsed] = command;
}

} // namespace tessaroll
