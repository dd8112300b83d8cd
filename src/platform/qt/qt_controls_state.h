#pragma once

// Inside the Qt control layer: what QtControls keeps about its windows, controls and menus.

#include "platform/controls.h"

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class QAbstractEventDispatcher;
class QAction;
class QButtonGroup;
class QLineEdit;
class QMainWindow;
class QMenu;
class QWidget;

namespace tessaroll {

struct QtControlsState;

struct WindowEntry {
    WindowSpec def;
    QMainWindow* window = nullptr;
    QWidget* content = nullptr;
    int default_button = 0;
    std::map<int, int> shortcuts; // QKeyCombination as int -> command
    int focus_when_enabled = -1;  // a disabled window takes no focus: the control to give it later
    bool focus_order_pending = false;
};

struct ControlEntry {
    int window = 0;
    ControlSpec def;
    QWidget* widget = nullptr;       // the control itself, as placed in its container
    QWidget* content = nullptr;      // frames: the content area
    QWidget* focus_widget = nullptr; // whose focus changes are reported
    std::vector<QWidget*> pages;     // tab panels
    QButtonGroup* segments = nullptr;
    Placement placement;
    std::function<void()> action;
    int row_height = 0;    // lists: the height every row has now
    int press_serial = -1; // lists: selection serial when the mouse went down
    int selection_serial = 0;
    int fit_width = 0; // under a translation: the width its words need, 0 when it takes its given width
};

struct MenuEntryState {
    int menu = 0;
    int command = 0;
    std::string text; // without its key
    std::optional<KeyChord> key;
    QAction* action = nullptr;
    int keys = 0; // the key as a QKeyCombination's int, 0 for none
};

// Watches the desktop events the layer turns into its own: keys, focus, close requests.
class EventWatcher final : public QObject {
  public:
    explicit EventWatcher(QtControlsState& state) : state_(state) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QtControlsState& state_;
};

struct QtControlsState {
    std::map<int, WindowEntry> windows;
    std::map<int, ControlEntry> controls;
    std::vector<int> creation_order;
    std::vector<int> menu_order;
    std::map<int, QMenu*> menus;
    std::vector<MenuEntryState> menu_items; // in order, separators with command 0
    int menu_window = -1;                   // the window that carries the menu bar
    QString title_mnemonics;                // the letters taken, lower case
    std::map<int, QString> item_mnemonics;  // by menu

    std::mutex queue_mutex;
    std::deque<Event> queue;
    QAbstractEventDispatcher* dispatcher = nullptr;

    int programmatic = 0; // while above 0, changes are the program's and queue nothing
    EventWatcher watcher{*this};

    void post(const Event& event);
    void control_event(int id, EventSub sub);
    ControlEntry* control(int id);
    const ControlEntry* control(int id) const;
    WindowEntry* window(int id);
    const WindowEntry* window(int id) const;
    int window_of_widget(const QWidget* widget) const;
    int control_of_widget(const QObject* object) const;
    bool handle_key(QWidget* target, int keys);
};

// Marks programmatic changes for the lifetime of the guard.
class ProgrammaticChange {
  public:
    explicit ProgrammaticChange(QtControlsState& state) : state_(state) { ++state_.programmatic; }
    ~ProgrammaticChange() { --state_.programmatic; }
    ProgrammaticChange(const ProgrammaticChange&) = delete;
    ProgrammaticChange& operator=(const ProgrammaticChange&) = delete;

  private:
    QtControlsState& state_;
};

// The chord as Qt's int key combination: Shift+Ctrl+D for {shift | command, D}.
int qt_key_combination(const KeyChord& chord);
// The key text a menu shows for KEYS, such as "Ctrl+Shift+D".
QString native_key_text(int keys);
// TEXT with an Alt mnemonic on a letter that USED does not hold yet, which then holds it; an '&'
// of the text itself stays a character.
QString with_mnemonic(const QString& text, QString& used);
// F10: opens the first menu of the menu bar, when TARGET is in the window that carries it.
bool open_first_menu(QtControlsState& state, QWidget* target);

QString to_qstring(const std::string& text);
std::string to_string(const QString& text);
// Puts the window's focus chain in the order of its controls' places, once the event loop runs.
void focus_order_changed(QtControlsState& state, int window);
// Gives a new control its name for screen readers, its tooltip and its label's relation.
void name_control(QtControlsState& state, ControlEntry& entry);
// The controls LABEL names take its new text as their name.
void label_changed(QtControlsState& state, int label);
// A masked field tells screen readers that its text is hidden.
void describe_masking(QLineEdit* edit);

// Sizes a popover's panel and label so that the label's text shows whole.
void fit_popover(QWidget* panel, const ControlSpec& def);
// Under a translation: how wide the control must be for its text, kept in its entry.
void measure_control(ControlEntry& entry);
// Under a translation: places the window's controls for the widths they need (see qt_fitting.cpp)
// and widens the window for them. Without one, every control keeps the place it was given.
void fit_window(QtControlsState& state, int window);
// Measures the control again after its text or items changed, and fits its window when that matters.
void refit_control(QtControlsState& state, ControlEntry& entry);
// Sets a line edit's text whole, whatever its maximum length (which limits typing only).
void set_line_text(QLineEdit* edit, const QString& text);
// What a label shows: a carriage return breaks the line as a line feed does (so "\n\r" leaves an
// empty line); a CR LF pair counts once.
QString display_text(const std::string& text);

} // namespace tessaroll
