/*
 * Implements the platform control layer on Qt Widgets, keeping every window and control in a
 * shared QtControlsState under an integer id. Each call looks up the entry by id, does nothing or
 * returns an empty value when the id is unknown, and otherwise acts on the widget according to the
 * control's kind. Text crosses the boundary as UTF-8 std::string, converted by to_qstring and
 * to_string. Changes made from code run inside a ProgrammaticChange guard on the shared state. The
 * constructor installs the state's watcher as an application-wide event filter and the destructor
 * removes it, so the QApplication must outlive the object.
 */
#include "platform/qt/qt_controls.h"

#include "base/translation.h"
#include "platform/qt/qt_bar_chart.h"
#include "platform/qt/qt_controls_state.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTextBoundaryFinder>
#include <QTreeWidget>

#include <utility>

namespace tessaroll {

namespace {

// A list row arrives as one string with its columns separated by newlines, so "Name\nSize" gives
// two cells.
QStringList cells_of(const std::string& row) {
    return to_qstring(row).split(QLatin1Char('\n'));
}

// Joins the item's columns with newlines, the same form add_item takes, so text and item_text hand
// back what was added.
std::string row_text(const QTreeWidgetItem* item) {
    QStringList cells;
    for (int column = 0; column < item->columnCount(); ++column)
        cells << item->text(column);
    return to_string(cells.join(QLatin1Char('\n')));
}

// The height of one grapheme's glyphs in FONT, measured once: measuring a colour glyph (the
// attachment's paperclip) decodes its bitmap, which a list of a thousand rows must not do per row.
int grapheme_height(const QFont& font, const QString& grapheme) {
    // Static, so one cache serves all controls and windows for the life of the program; it keys by
    // font.key() so the same grapheme in two fonts is measured twice.
    static QHash<QString, QHash<QString, int>> measured; // by font, then grapheme
    QHash<QString, int>& heights = measured[font.key()];
    if (const auto found = heights.constFind(grapheme); found != heights.constEnd())
        return *found;
    const int height = QFontMetrics(font).boundingRect(grapheme).height();
    heights.insert(grapheme, height);
    return height;
}

// What a row needs to show CELLS whole: the tallest glyph (an accent above a capital, a script from
// a fallback font) with a little room above and below.
int row_height_for(const QFont& font, const QStringList& cells) {
    // Starts from the font's own line height, so a row is never shorter than plain text needs.
    int tallest = QFontMetrics(font).height();
    for (const QString& cell : cells) {
        // toNextBoundary returns -1 after the last boundary, which ends the walk; start begins at
        // 0 and each grapheme is the span between two boundaries.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cell);
        for (qsizetype start = 0, end = graphemes.toNextBoundary(); end != -1;
             start = end, end = graphemes.toNextBoundary()) {
            const QString grapheme = cell.mid(start, end - start);
            // Letters without marks stand within the line's height.
            if (grapheme.size() == 1 && grapheme[0].unicode() < 0x80)
                continue;
            // Only non-ASCII graphemes reach here, for example an accented capital or an emoji,
            // and each distinct one is measured once per font.
            tallest = std::max(tallest, grapheme_height(font, grapheme));
        }
    }
    // Adds 6 pixels as the room above and below, so a 17-pixel line height gives rows of 23.
    return tallest + 6;
}

} // namespace

QString to_qstring(const std::string& text) {
    // Passing the size keeps any embedded NUL bytes instead of stopping at the first one.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string to_string(const QString& text) {
    return text.toUtf8().toStdString();
}

// "\r\n" is replaced before a lone '\r', otherwise a CRLF would become two line breaks;
// "a\r\nb\rc" shows as "a\nb\nc".
QString display_text(const std::string& text) {
    return to_qstring(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Lets the panel grow downwards when its wrapped label needs more height than the spec gives. If
// the label has no height-for-width, heightForWidth returns -1 and the extra is 0. With an inner
// height of 40 and a label needing 58 at that width, both label and panel grow by 18.
void fit_popover(QWidget* panel, const ControlSpec& def) {
    auto* label = panel->findChild<QLabel*>();
    if (!label)
        return;
    // Its text decides its height where the font needs more room than the given place.
    const int extra = std::max(0, label->heightForWidth(def.inner.width) - def.inner.height);
    label->setGeometry(def.inner.x, def.inner.y, def.inner.width, def.inner.height + extra);
    panel->setFixedSize(def.rect.width, def.rect.height + extra);
}

void set_line_text(QLineEdit* edit, const QString& text) {
    // QLineEdit cuts text longer than maxLength, so the limit is raised first; it only ever grows
    // here.
    if (text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    edit->setText(text);
}

// The event dispatcher is captured now, so the QApplication must already exist.
QtControls::QtControls() : state_(std::make_unique<QtControlsState>()) {
    state_->dispatcher = QAbstractEventDispatcher::instance();
    qApp->installEventFilter(&state_->watcher);
}

QtControls::~QtControls() {
    qApp->removeEventFilter(&state_->watcher);
    // Child windows go with their parent.
    std::vector<QPointer<QMainWindow>> windows;
    for (auto& [id, entry] : state_->windows)
        windows.emplace_back(entry.window);
    for (QPointer<QMainWindow>& window : windows)
        delete window.data();
}

bool QtControls::open_window(const WindowSpec& def) {
    // An id already in use is refused, and the existing window is left as it is.
    if (state_->windows.count(def.id) != 0)
        return false;
    // An unknown or absent parent id gives null, and the window becomes top-level.
    const WindowEntry* parent = state_->window(def.parent);
    // CustomizeWindowHint drops the default title-bar buttons, so only the buttons the spec asks
    // for appear.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (def.close_button)
        flags |= Qt::WindowCloseButtonHint;
    if (def.minimise_button)
        flags |= Qt::WindowMinimizeButtonHint;
    // The desktop's window manager decides about moving and title-bar colours; a window that must
    // stay above the others asks for it.
    if (def.floating)
        flags |= Qt::WindowStaysOnTopHint;

    auto* window = new QMainWindow(parent ? parent->window : nullptr, flags);
    window->setWindowTitle(to_qstring(def.title));
    // The state holds the raw pointer, so closing from the title bar must not delete the window.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* content = new QWidget(window);
    // The fixed content size together with SetFixedSize on the layout keeps the window at exactly
    // the spec's size plus any menu bar, and the user cannot resize it.
    content->setFixedSize(def.width, def.height);
    window->setCentralWidget(content);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);

    WindowEntry entry;
    entry.def = def;
    entry.window = window;
    entry.content = content;
    state_->windows.emplace(def.id, std::move(entry));
    // The first top-level window opened becomes the one that carries the menu bar.
    if (state_->menu_window < 0 && !parent)
        state_->menu_window = def.id;

    // adjustSize first, so size() is final before centring. A window of 800x600 on an area of
    // 1920x1040 at the origin is placed at 560,220.
    window->adjustSize();
    QRect area = parent ? parent->window->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(area.center());
    window->move(placed.topLeft());
    window->show();
    return true;
}

void QtControls::close_window(int window) {
    auto found = state_->windows.find(window);
    if (found == state_->windows.end())
        return;
    // Child ids are collected first because each recursive close erases from the windows map
    // during the loop.
    std::vector<int> children;
    for (const auto& [id, entry] : state_->windows) {
        if (entry.def.parent == window)
            children.push_back(id);
    }
    for (int child : children)
        close_window(child);
    // Looked up again after the recursive closes have changed the map.
    found = state_->windows.find(window);
    // Every control of this window is dropped from the state; their widgets go with the window's
    // deletion below.
    for (auto it = state_->controls.begin(); it != state_->controls.end();) {
        if (it->second.window == window)
            it = state_->controls.erase(it);
        else
            ++it;
    }
    // The creation order keeps only the ids that still have a control entry.
    std::erase_if(state_->creation_order, [this](int id) { return state_->controls.count(id) == 0; });
    // The menu bar belonged to the closing window, so all menu bookkeeping is reset and the next
    // top-level window to open takes the menu bar.
    if (state_->menu_window == window) {
        state_->menus.clear();
        state_->menu_items.clear();
        state_->menu_order.clear();
        state_->title_mnemonics.clear();
        state_->item_mnemonics.clear();
        state_->menu_window = -1;
    }
    QMainWindow* widget = found->second.window;
    state_->windows.erase(found);
    widget->hide();
    delete widget;
}

bool QtControls::window_open(int window) const {
    return state_->window(window) != nullptr;
}

void QtControls::set_window_enabled(int window, bool enabled) {
    WindowEntry* entry = state_->window(window);
    // Returns when there is no change, so a second disable cannot overwrite the focus saved by the
    // first.
    if (!entry || entry->content->isEnabled() == enabled)
        return;
    if (!enabled) {
        // Only the first control to be remembered is kept; a set_focus made while the window is
        // disabled also writes here and wins.
        if (entry->focus_when_enabled < 0)
            entry->focus_when_enabled = state_->control_of_widget(entry->window->focusWidget());
        entry->content->setEnabled(false);
        return;
    }
    entry->content->setEnabled(true);
    // Reads the saved control and resets it to -1 in one step, so the focus is restored only once.
    const int focus = std::exchange(entry->focus_when_enabled, -1);
    if (focus >= 0)
        set_focus(focus);
}

void QtControls::make_key_window(int window) {
    WindowEntry* entry = state_->window(window);
    // A hidden window is not brought forward or activated.
    if (!entry || !entry->window->isVisible())
        return;
    entry->window->raise();
    entry->window->activateWindow();
    // Floating windows stay above, also where no window manager keeps them there.
    for (auto& [id, other] : state_->windows) {
        if (other.def.floating && other.window->isVisible())
            other.window->raise();
    }
}

void QtControls::set_default_button(int window, int button) {
    WindowEntry* entry = state_->window(window);
    if (!entry)
        return;
    // The id is recorded even when no such control exists; only a QPushButton gets the
    // default-button look.
    entry->default_button = button;
    if (ControlEntry* control = state_->control(button)) {
        if (auto* push = qobject_cast<QPushButton*>(control->widget))
            push->setDefault(true);
    }
}

bool QtControls::exists(int id) const {
    return state_->control(id) != nullptr;
}

void QtControls::set_text(int id, const std::string& text) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    // Every kind below changes a widget, so all of them run under the guard.
    ProgrammaticChange guard(*state_);
    QWidget* w = entry->widget;
    switch (entry->def.kind) {
    // Labels and buttons keep their text in the spec, because text() returns it from there and
    // refit_control sizes the widget to it.
    case ControlKind::label:
        entry->def.text = text;
        static_cast<QLabel*>(w)->setText(display_text(text));
        label_changed(*state_, id);
        refit_control(*state_, *entry);
        break;
    case ControlKind::push_button:
        entry->def.text = text;
        // An image-only button keeps the text in its spec but shows none.
        if (!entry->def.image_only)
            static_cast<QPushButton*>(w)->setText(display_text(text));
        refit_control(*state_, *entry);
        break;
    case ControlKind::check_box:
        entry->def.text = text;
        static_cast<QAbstractButton*>(w)->setText(display_text(text));
        refit_control(*state_, *entry);
        break;
    case ControlKind::text_field:
    case ControlKind::masked_field:
    case ControlKind::search_field:
        // Field values live only in the widget, not in the spec.
        set_line_text(static_cast<QLineEdit*>(w), to_qstring(text));
        break;
    case ControlKind::combo:
        static_cast<QComboBox*>(w)->setEditText(to_qstring(text));
        break;
    case ControlKind::popup: {
        auto* box = static_cast<QComboBox*>(w);
        // A popup is set by its stored untranslated value, matched exactly and case-sensitively;
        // an unknown value leaves the current choice.
        const int index =
            box->findData(to_qstring(text), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            box->setCurrentIndex(index);
        break;
    }
    case ControlKind::text_editor:
        static_cast<QPlainTextEdit*>(w)->setPlainText(to_qstring(text));
        break;
    case ControlKind::date_picker: {
        // Only year-month-day text with dashes is accepted; text that does not parse leaves the
        // shown date.
        const QDate date = QDate::fromString(to_qstring(text), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            static_cast<QDateEdit*>(w)->setDate(date);
        break;
    }
    case ControlKind::popover:
        entry->def.text = text;
        if (auto* label = w->findChild<QLabel*>())
            label->setText(display_text(text));
        fit_popover(w, entry->def);
        break;
    // These kinds show no text, so it is only kept for text() to return.
    case ControlKind::frame:
    case ControlKind::tab_panel:
    case ControlKind::segmented:
    case ControlKind::list:
    case ControlKind::bar_chart:
        entry->def.text = text;
        break;
    }
}

std::string QtControls::text(int id) const {
    const ControlEntry* entry = state_->control(id);
    if (!entry)
        return {};
    QWidget* w = entry->widget;
    switch (entry->def.kind) {
    case ControlKind::text_field:
    case ControlKind::masked_field:
    case ControlKind::search_field:
        return to_string(static_cast<QLineEdit*>(w)->text());
    case ControlKind::combo:
        return to_string(static_cast<QComboBox*>(w)->currentText());
    case ControlKind::popup:
        // Returns the item's stored value, not its translated label, which matches what set_text
        // looks up.
        return to_string(static_cast<QComboBox*>(w)->currentData().toString());
    case ControlKind::text_editor:
        return to_string(static_cast<QPlainTextEdit*>(w)->toPlainText());
    case ControlKind::date_picker:
        return to_string(static_cast<QDateEdit*>(w)->date().toString(QStringLiteral("yyyy-MM-dd")));
    case ControlKind::list: {
        const auto* tree = static_cast<QTreeWidget*>(w);
        const auto selected = tree->selectedItems();
        // With nothing selected the result is empty; otherwise it is the first selected row's
        // cells joined with newlines.
        return selected.isEmpty() ? std::string() : row_text(selected.front());
    }
    case ControlKind::segmented: {
        const int index = selected_index(id);
        // A segmented control answers with the text of its checked button, or empty when none is
        // checked.
        return index < 0 ? std::string() : item_text(id, index);
    }
    case ControlKind::label:
    case ControlKind::push_button:
    case ControlKind::check_box:
    case ControlKind::popover:
    case ControlKind::frame:
    case ControlKind::bar_chart:
    case ControlKind::tab_panel:
        return entry->def.text;
    }
    // Reached only for a kind value outside the enumeration.
    return {};
}

void QtControls::set_checked(int id, bool checked) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    ProgrammaticChange guard(*state_);
    // Kinds that are not buttons ignore this.
    if (auto* button = qobject_cast<QAbstractButton*>(entry->widget))
        button->setChecked(checked);
}

bool QtControls::checked(int id) const {
    const ControlEntry* entry = state_->control(id);
    const auto* button = entry ? qobject_cast<QAbstractButton*>(entry->widget) : nullptr;
    return button && button->isChecked();
}

void QtControls::set_masked(int id, bool masked) {
    ControlEntry* entry = state_->control(id);
    // Only line-edit controls can be masked; for other kinds the call does nothing.
    if (auto* edit = entry ? qobject_cast<QLineEdit*>(entry->widget) : nullptr) {
        edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        describe_masking(edit);
    }
}

bool QtControls::masked(int id) const {
    const ControlEntry* entry = state_->control(id);
    const auto* edit = entry ? qobject_cast<QLineEdit*>(entry->widget) : nullptr;
    return edit && edit->echoMode() == QLineEdit::Password;
}

void QtControls::set_visible(int id, bool visible) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    ProgrammaticChange guard(*state_);
    // Places the popover in global coordinates, centred over its anchor with its bottom edge on
    // the anchor's top. With an 80x20 anchor at 100,200 and a 120x50 popover, it lands at 79,150.
    if (entry->def.kind == ControlKind::popover && visible) {
        // Above its anchor, centred on it, the way a popover opens towards the top edge.
        QWidget* popover = entry->widget;
        if (const ControlEntry* anchor = state_->control(entry->def.anchor)) {
            const QRect a(anchor->widget->mapToGlobal(QPoint(0, 0)), anchor->widget->size());
            popover->move(a.center().x() - popover->width() / 2, a.top() - popover->height());
        }
    }
    entry->widget->setVisible(visible);
    // A control shown over others (the empty-state hint under the editor's frame) takes the clicks.
    if (visible)
        entry->widget->raise();
}

bool QtControls::visible(int id) const {
    const ControlEntry* entry = state_->control(id);
    if (!entry)
        return false;
    // isHidden only reflects an explicit hide, so an ordinary control reports visible even while
    // its window is not shown; a popover reports whether it is actually on screen.
    return entry->def.kind == ControlKind::popover ? entry->widget->isVisible() : !entry->widget->isHidden();
}

void QtControls::set_enabled(int id, bool enabled) {
    ControlEntry* entry = state_->control(id);
    if (entry)
        entry->widget->setEnabled(enabled);
}

bool QtControls::enabled(int id) const {
    const ControlEntry* entry = state_->control(id);
    // WA_ForceDisabled is set only when this widget itself was disabled, so a control inside a
    // disabled window still reports enabled.
    return entry && !entry->widget->testAttribute(Qt::WA_ForceDisabled);
}

void QtControls::set_focus(int id) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    // While the window is disabled, the focus is saved and applied when set_window_enabled turns
    // the window back on.
    if (WindowEntry* window = state_->window(entry->window); window && !window->content->isEnabled()) {
        window->focus_when_enabled = id;
        return;
    }
    ProgrammaticChange guard(*state_);
    // A chart is reached through its bars: the first takes the focus.
    QWidget* target = entry->widget;
    // A chart with no bars keeps the focus itself.
    if (auto* chart = dynamic_cast<BarChart*>(target); chart && chart->bar_count() > 0)
        target = chart->bar_widget(0);
    target->setFocus(Qt::OtherFocusReason);
}

void QtControls::set_action(int id, std::function<void()> action) {
    if (ControlEntry* entry = state_->control(id))
        entry->action = std::move(action);
}

void QtControls::add_item(int id, const std::string& text) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    ProgrammaticChange guard(*state_);
    switch (entry->def.kind) {
    case ControlKind::popup: {
        // The item is a value the layers above store and compare; only what it shows is translated.
        auto* box = static_cast<QComboBox*>(entry->widget);
        // The translated text is what the box shows; the raw text is stored as item data and is
        // what text() and item_text() return.
        box->addItem(to_qstring(tessaroll::tr(text.c_str())), to_qstring(text));
        if (text.empty()) // a stored empty text: screen readers would say nothing
            box->setItemData(box->count() - 1, QStringLiteral("(none)"), Qt::AccessibleTextRole);
        break;
    }
    case ControlKind::combo: {
        // Suggestions never replace what the field shows.
        auto* box = static_cast<QComboBox*>(entry->widget);
        // The edit text is taken before adding and put back after clearing the current index,
        // because adding to an empty box would otherwise select the new item and show it.
        const QString shown = box->currentText();
        box->addItem(to_qstring(text));
        box->setCurrentIndex(-1);
        box->setEditText(shown);
        break;
    }
    case ControlKind::list: {
        auto* tree = static_cast<QTreeWidget*>(entry->widget);
        const QStringList cells = cells_of(text);
        // needed is the larger of the spec's minimum and what the new cells measure; rows already
        // added are raised only when it exceeds the current height. For example, with a minimum of
        // 20 and a new row that measures 23, every row becomes 23.
        if (const int needed = std::max(entry->def.row_height, row_height_for(tree->font(), cells));
            needed > entry->row_height) {
            // Rows are all of one height: a taller row raises them all.
            entry->row_height = needed;
            for (int row = 0; row < tree->topLevelItemCount(); ++row)
                tree->topLevelItem(row)->setSizeHint(0, QSize(0, needed));
        }
        auto* item = new QTreeWidgetItem(cells);
        item->setSizeHint(0, QSize(0, entry->row_height));
        tree->addTopLevelItem(item);
        break;
    }
    case ControlKind::segmented: {
        auto* button = new QPushButton(to_qstring(text), entry->widget);
        button->setCheckable(true);
        button->setAutoExclusive(true); // one of a group of choices, for screen readers too
        button->setFocusPolicy(Qt::TabFocus);
        // A button's id in the group equals its position, which lets selected_index return
        // checkedId() directly.
        const int index = int(entry->segments->buttons().size());
        entry->segments->addButton(button, index);
        entry->widget->layout()->addWidget(button);
        // The first segment starts checked, so a segmented control always has a choice once it has
        // items.
        if (index == 0)
            button->setChecked(true);
        break;
    }
    case ControlKind::bar_chart:
        static_cast<BarChart*>(entry->widget)->add_bar(text);
        break;
    default:
        break;
    }
    // A popup's and a segmented control's width depend on their items, so they are refitted after
    // each addition.
    if (entry->def.kind == ControlKind::popup || entry->def.kind == ControlKind::segmented)
        refit_control(*state_, *entry);
}

void QtControls::clear_items(int id) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    ProgrammaticChange guard(*state_);
    if (auto* chart = dynamic_cast<BarChart*>(entry->widget))
        chart->clear_bars();
    if (entry->def.kind == ControlKind::popup) {
        static_cast<QComboBox*>(entry->widget)->clear();
    } else if (entry->def.kind == ControlKind::combo) {
        auto* box = static_cast<QComboBox*>(entry->widget);
        const QString shown = box->currentText();
        box->clear();
        box->setEditText(shown);
    } else if (entry->def.kind == ControlKind::list) {
        static_cast<QTreeWidget*>(entry->widget)->clear();
        // Resetting the row height lets the next items measure from the spec's minimum again.
        entry->row_height = 0;
    }
    if (entry->def.kind == ControlKind::popup)
        refit_control(*state_, *entry);
}

int QtControls::item_count(int id) const {
    const ControlEntry* entry = state_->control(id);
    if (!entry)
        return 0;
    // Checks run combo box, then list, then chart, then segments; the first widget type that
    // matches answers.
    if (auto* box = qobject_cast<QComboBox*>(entry->widget))
        return box->count();
    if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget))
        return tree->topLevelItemCount();
    if (auto* chart = dynamic_cast<BarChart*>(entry->widget))
        return chart->bar_count();
    if (entry->segments)
        return int(entry->segments->buttons().size());
    return 0;
}

std::string QtControls::item_text(int id, int index) const {
    const ControlEntry* entry = state_->control(id);
    // An out-of-range index gives an empty string, not an error.
    if (!entry || index < 0 || index >= item_count(id))
        return {};
    if (auto* box = qobject_cast<QComboBox*>(entry->widget))
        return to_string(entry->def.kind == ControlKind::popup ? box->itemData(index).toString()
                                                               : box->itemText(index));
    if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget))
        return row_text(tree->topLevelItem(index));
    if (auto* chart = dynamic_cast<BarChart*>(entry->widget))
        return chart->bar_item(index);
    if (entry->segments)
        return to_string(entry->segments->button(index)->text());
    return {};
}

void QtControls::select_item(int id, int index) {
    ControlEntry* entry = state_->control(id);
    if (!entry)
        return;
    ProgrammaticChange guard(*state_);
    // An index past the end is treated as -1, clearing the selection; a negative index passes
    // through unchanged.
    if (index >= item_count(id))
        index = -1;
    if (auto* box = qobject_cast<QComboBox*>(entry->widget)) {
        box->setCurrentIndex(index);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget)) {
        if (index < 0) {
            tree->clearSelection();
            tree->setCurrentItem(nullptr);
        } else {
            tree->setCurrentItem(tree->topLevelItem(index));
            tree->scrollToItem(tree->topLevelItem(index));
        }
    } else if (entry->segments && index >= 0) {
        entry->segments->button(index)->setChecked(true);
    }
}

int QtControls::selected_index(int id) const {
    const ControlEntry* entry = state_->control(id);
    if (!entry)
        return -1;
    if (auto* box = qobject_cast<QComboBox*>(entry->widget))
        return box->currentIndex();
    if (auto* tree = qobject_cast<QTreeWidget*>(entry->widget)) {
        const auto selected = tree->selectedItems();
        // The position of the first selected row, or -1 when none is selected.
        return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.front());
    }
    if (entry->segments)
        return entry->segments->checkedId();
    return -1;
}

std::string QtControls::picture(int id, PictureFormat format) {
    const ControlEntry* entry = state_->control(id);
    auto* chart = entry ? dynamic_cast<BarChart*>(entry->widget) : nullptr;
    // Only bar charts produce a picture; any format other than svg asks the chart for its other
    // form.
    return chart ? chart->picture(format == PictureFormat::svg) : std::string();
}

std::vector<Display> QtControls::screens() const {
    std::vector<Display> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        const QRect a = screen->availableGeometry();
        // Each display gives its full geometry followed by the part left free of panels and docks.
        result.push_back({{r.x(), r.y(), r.width(), r.height()}, {a.x(), a.y(), a.width(), a.height()}});
    }
    return result;
}

Size QtControls::outer_size(int width, int height, bool menu_bar) const {
    if (menu_bar) {
        // A temporary menu bar with one menu measures how much height a real one adds.
        QMenuBar bar;
        bar.addMenu(QStringLiteral("File"));
        height += bar.sizeHint().height();
    }
    // A shown window of ours tells the frame the desktop puts around it; before the first, the
    // style's title bar and frame stand in for it.
    for (const auto& [id, entry] : state_->windows) {
        const QRect inner = entry.window->geometry();
        const QRect outer = entry.window->frameGeometry();
        // The first visible window whose frame differs from its inner geometry supplies the
        // decoration size.
        if (entry.window->isVisible() && outer != inner)
            return {width + outer.width() - inner.width(), height + outer.height() - inner.height()};
    }
    const QStyle* style = QApplication::style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    // With a 4-pixel border and a 22-pixel title bar, 400x300 gives 408x330.
    return {width + 2 * border, height + style->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border};
}

Point QtControls::pointer() const {
    // Global screen coordinates of the mouse pointer.
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

} // namespace tessaroll
