// Making each kind of control as a Qt widget and wiring its signals to the event queue.

#include "platform/qt/qt_controls.h"

#include "base/translation.h"
#include "platform/qt/qt_bar_chart.h"
#include "platform/qt/qt_controls_state.h"
#include "platform/qt/qt_row_delegate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace tessaroll {

namespace {

// The monochrome symbolic variant of an icon-theme name, then the name itself, then a picture the
// style always has.
QIcon theme_icon(const std::string& name) {
    // Returns an empty icon for a name that neither the theme nor the fallback table knows.
    const QString themed = to_qstring(name);
    QIcon icon = QIcon::fromTheme(themed + QStringLiteral("-symbolic"));
    if (icon.isNull())
        icon = QIcon::fromTheme(themed);
    if (!icon.isNull())
        return icon;
    // Only these names have a style picture to fall back on.
    static const std::map<std::string, QStyle::StandardPixmap> fallbacks = {
        {"list-add", QStyle::SP_FileDialogNewFolder}, {"edit-copy", QStyle::SP_FileDialogDetailedView},
        {"insert-link", QStyle::SP_ArrowRight},       {"edit-delete", QStyle::SP_TrashIcon},
        {"dialog-ok", QStyle::SP_DialogApplyButton},
    };
    const auto found = fallbacks.find(name);
    if (found == fallbacks.end())
        return {};
    // The check mark is tried under one more theme name before the style's apply picture is used.
    if (name == "dialog-ok") {
        icon = QIcon::fromTheme(QStringLiteral("object-select-symbolic"));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(found->second);
}

// Every alignment keeps text at the top; left, and any value outside the enum, gives top left.
Qt::Alignment alignment_of(Alignment alignment) {
    switch (alignment) {
    case Alignment::center:
        return Qt::AlignHCenter | Qt::AlignTop;
    case Alignment::right:
        return Qt::AlignRight | Qt::AlignTop;
    case Alignment::left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// The widget a new control goes into: the window's content area when there is no container, a
// frame's content, or the chosen page of a tab panel. A container in another window, of another
// kind, or a page out of range gives nullptr, which makes create fail.
QWidget* container_widget(QtControlsState& state, int window, Placement placement) {
    if (placement.container == Placement::no_container) {
        WindowEntry* entry = state.window(window);
        return entry ? entry->content : nullptr;
    }
    ControlEntry* container = state.control(placement.container);
    if (!container || container->window != window)
        return nullptr;
    if (container->def.kind == ControlKind::frame)
        return container->content;
    if (container->def.kind == ControlKind::tab_panel && placement.page >= 0 &&
        placement.page < int(container->pages.size()))
        return container->pages[std::size_t(placement.page)];
    return nullptr;
}

// What a maker needs to build one control: its entry, filled as the control is made, and where it goes.
struct Making {
    QtControlsState& state;
    ControlEntry& entry;
    QWidget* parent;
    const ControlSpec& def;
    int id;

    // Queues a control event of SUB for the control being made.
    auto queues(EventSub sub) const {
        // Captures the state by reference and the id and SUB by copy, never the Making itself,
        // which lives only while the control is being made.
        return [&state = state, id = id, sub] { state.control_event(id, sub); };
    }
};

QWidget* make_label(const Making& m) {
    auto* label = new QLabel(display_text(m.def.text), m.parent);
    // Labels show stored and outside text (file names): never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment_of(m.def.alignment));
    if (m.def.bordered)
        label->setFrameShape(QFrame::Box);
    return label;
}

QWidget* make_text_field(const Making& m) {
    auto* edit = new QLineEdit(m.parent);
    if (m.def.max_length > 0) {
        // The limit holds for typing only: a longer text the program sets stays whole, and
        // typing can shorten it but never lengthen it.
        const int limit = m.def.max_length;
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, limit](const QString& text) {
            // Each change raises the limit to the current length when that is longer; e.g. with a
            // limit of 10, a 15-character text keeps all 15, deleting to 12 then caps typing at
            // 12, and below 10 the cap is 10 again.
            edit->setMaxLength(std::max(limit, int(text.size())));
        });
        edit->setMaxLength(limit);
    }
    set_line_text(edit, to_qstring(m.def.text));
    if (m.def.kind == ControlKind::masked_field)
        edit->setEchoMode(QLineEdit::Password);
    edit->setAlignment((alignment_of(m.def.alignment) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    // textEdited fires only for the user's edits, so text the program sets queues no event.
    QObject::connect(edit, &QLineEdit::textEdited, edit, m.queues(EventSub::change));
    m.entry.focus_widget = edit;
    return edit;
}

QWidget* make_search_field(const Making& m) {
    auto* edit = new QLineEdit(to_qstring(m.def.text), m.parent);
    // Qt's clear button is a child QToolButton, which the accessibility code finds and names.
    edit->setClearButtonEnabled(true);
    edit->setPlaceholderText(to_qstring(tessaroll::tr("Search")));
    QObject::connect(edit, &QLineEdit::textEdited, edit, m.queues(EventSub::change));
    return edit;
}

QWidget* make_combo_box(const Making& m) {
    auto* box = new QComboBox(m.parent);
    // An editable box with no completer and no insertion, so typed text stays in the field and the
    // list changes only through the program; without a max_length the field holds up to 32767
    // characters.
    if (m.def.kind == ControlKind::combo) {
        box->setEditable(true);
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setMaxLength(m.def.max_length > 0 ? m.def.max_length : 32767);
        QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, m.queues(EventSub::change));
        m.entry.focus_widget = box->lineEdit();
    }
    // activated comes only from the user choosing an entry, so both kinds queue a change for it,
    // and the combo kind also for each edit.
    QObject::connect(box, &QComboBox::activated, box, m.queues(EventSub::change));
    return box;
}

QWidget* make_check_box(const Making& m) {
    auto* check = new QCheckBox(display_text(m.def.text), m.parent);
    // clicked rather than toggled, so only the user's clicks are queued.
    QObject::connect(check, &QCheckBox::clicked, check, m.queues(EventSub::plain));
    return check;
}

QWidget* make_push_button(const Making& m) {
    const ControlSpec& def = m.def;
    // An image-only button shows no text; name_control gives it its name as a tooltip.
    auto* button = new QPushButton(def.image_only ? QString() : display_text(def.text), m.parent);
    if (!def.icon.empty())
        button->setIcon(theme_icon(def.icon));
    // The radius is half the shorter side, e.g. a 32 by 32 button is drawn as a circle of radius
    // 16.
    if (def.circular)
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: %1px;"
                           " background: palette(button); }"
                           "QPushButton:pressed { background: palette(mid); }")
                .arg(std::min(def.rect.width, def.rect.height) / 2));
    // Not auto-default, so taking focus never makes it the default button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, m.queues(EventSub::plain));
    return button;
}

void set_list_columns(QTreeWidget* tree, const std::vector<Column>& columns) {
    // With no columns the list has a single untitled column and no header.
    if (columns.empty()) {
        tree->setColumnCount(1);
        tree->setHeaderHidden(true);
        return;
    }
    QStringList titles;
    for (const Column& column : columns)
        titles << to_qstring(column.title);
    tree->setColumnCount(int(columns.size()));
    tree->setHeaderLabels(titles);
    // Widths stay as given and columns cannot be reordered, so column numbers keep matching the
    // definition.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsMovable(false);
    for (std::size_t i = 0; i < columns.size(); ++i)
        tree->setColumnWidth(int(i), columns[i].width);
}

// A selection the user makes is a change; a click on the row already selected is a plain event.
void connect_list(QTreeWidget* tree, QtControlsState& state, int id) {
    // Selections the program makes raise nothing; each selection the user makes bumps
    // selection_serial before the change is queued.
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [&state, id] {
        if (state.programmatic > 0)
            return;
        ControlEntry* self = state.control(id);
        ++self->selection_serial;
        state.control_event(id, EventSub::change);
    });
    // A click counts as plain only if press_serial equals the current selection_serial, so a click
    // that also changed the selection gives just the change; -1 afterwards keeps a later click
    // from matching until press_serial is set again.
    QObject::connect(tree, &QTreeWidget::clicked, tree, [&state, id] {
        ControlEntry* self = state.control(id);
        if (self->press_serial == self->selection_serial)
            state.control_event(id, EventSub::plain);
        self->press_serial = -1;
    });
}

QWidget* make_list(const Making& m) {
    auto* tree = new QTreeWidget(m.parent);
    // A flat one-level list in which at most one row is selected.
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setAlternatingRowColors(m.def.alternating_rows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate is parented to the tree, which deletes it.
    tree->setItemDelegate(new RowDelegate(tree));
    set_list_columns(tree, m.def.columns);
    // Without highlighting, selected rows look like the others: the highlight is transparent and
    // selected text keeps the normal text colour.
    if (!m.def.selection_highlight) {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Highlight, Qt::transparent);
        palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
        tree->setPalette(palette);
    }
    connect_list(tree, m.state, m.id);
    return tree;
}

QWidget* make_text_editor(const Making& m) {
    auto* editor = new QPlainTextEdit(to_qstring(m.def.text), m.parent);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the editor instead of inserting a tab character.
    editor->setTabChangesFocus(true);
    // Unlike the fields' textEdited, textChanged reports the program's changes as well as typing.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, m.queues(EventSub::change));
    m.entry.focus_widget = editor;
    return editor;
}

QWidget* make_frame(const Making& m) {
    const ControlSpec& def = m.def;
    auto* frame = new QFrame(m.parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* content = new QWidget(frame);
    // The content area starts at content_offset and fills the rest of the frame's rect;
    // container_widget places the frame's controls into it.
    content->setGeometry(def.content_offset.x, def.content_offset.y, def.rect.width - def.content_offset.x,
                         def.rect.height - def.content_offset.y);
    m.entry.content = content;
    return frame;
}

QWidget* make_tab_panel(const Making& m) {
    auto* tabs = new QTabWidget(m.parent);
    for (const std::string& title : m.def.items) {
        // Pages are made without a parent; addTab reparents them into the tab widget.
        auto* page = new QWidget;
        tabs->addTab(page, to_qstring(title));
        // pages keeps the tabs' order, which placement.page indexes.
        m.entry.pages.push_back(page);
    }
    return tabs;
}

QWidget* make_segmented(const Making& m) {
    auto* bar = new QWidget(m.parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m.entry.segments = new QButtonGroup(bar);
    // Exclusive, so at most one segment is down; a click on any segment queues a change.
    m.entry.segments->setExclusive(true);
    QObject::connect(m.entry.segments, &QButtonGroup::idClicked, bar, m.queues(EventSub::change));
    return bar;
}

QWidget* make_date_picker(const Making& m) {
    auto* picker = new QDateEdit(m.parent);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(false);
    // Dates are shown and read as year-month-day; a text that is not such a date leaves the
    // picker's default date.
    const QDate date = QDate::fromString(to_qstring(m.def.text), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        picker->setDate(date);
    return picker;
}

// A popover floats over its window rather than sitting in a container.
QWidget* make_popover(const Making& m) {
    WindowEntry* owner = m.state.window(m.entry.window);
    // Parented to the window itself as a frameless tool window, so it floats over the content;
    // create gives it no geometry and keeps it hidden.
    auto* panel = new QFrame(owner->window, Qt::Tool | Qt::FramelessWindowHint);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedSize(m.def.rect.width, m.def.rect.height);
    auto* label = new QLabel(display_text(m.def.text), panel);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    fit_popover(panel, m.def);
    return panel;
}

QWidget* make_widget(const Making& m) {
    switch (m.def.kind) {
    case ControlKind::label:
        return make_label(m);
    case ControlKind::text_field:
    case ControlKind::masked_field:
        return make_text_field(m);
    case ControlKind::search_field:
        return make_search_field(m);
    case ControlKind::popup:
    case ControlKind::combo:
        return make_combo_box(m);
    case ControlKind::check_box:
        return make_check_box(m);
    case ControlKind::push_button:
        return make_push_button(m);
    case ControlKind::list:
        return make_list(m);
    case ControlKind::text_editor:
        return make_text_editor(m);
    case ControlKind::frame:
        return make_frame(m);
    case ControlKind::tab_panel:
        return make_tab_panel(m);
    case ControlKind::segmented:
        return make_segmented(m);
    case ControlKind::date_picker:
        return make_date_picker(m);
    case ControlKind::popover:
        return make_popover(m);
    case ControlKind::bar_chart:
        return new BarChart(m.parent);
    }
    // Reached only for a value outside the enum, since every kind has a case above.
    return nullptr;
}

void set_control_font(QWidget* widget, const ControlSpec& def) {
    QFont font = widget->font();
    // ui_font sets a fixed 12 points and takes precedence over small, which scales the inherited
    // size to 85 percent, e.g. 10 points become 8.5.
    if (def.ui_font)
        font.setPointSize(12);
    else if (def.small)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
}

} // namespace

bool QtControls::create(int window, const ControlSpec& def, Placement placement) {
    QtControlsState& state = *state_;
    // A duplicate id or a missing container refuses the control before anything is made.
    if (state.controls.count(def.id) != 0)
        return false;
    QWidget* parent = container_widget(state, window, placement);
    if (!parent)
        return false;
    // The guard marks the whole creation as the program's own, covering the initial text, items
    // and selection.
    ProgrammaticChange guard(state);

    ControlEntry entry;
    entry.window = window;
    entry.def = def;
    const int id = def.id;
    QWidget* widget = make_widget({state, entry, parent, def, id});
    // A popover has already been sized and placed by make_popover.
    if (def.kind != ControlKind::popover)
        widget->setGeometry(def.rect.x, def.rect.y, def.rect.width, def.rect.height);
    set_control_font(widget, def);
    entry.widget = widget;
    entry.placement = placement;
    name_control(state, entry);
    // The entry must be in state before items are added, since add_item takes only the id.
    state.controls.emplace(id, std::move(entry));
    // creation_order keeps the order controls were made, and the window's focus order is then
    // rebuilt.
    state.creation_order.push_back(id);
    focus_order_changed(state, window);

    for (const std::string& item : def.items) {
        // A tab panel's items were already used as its page titles.
        if (def.kind != ControlKind::tab_panel)
            add_item(id, item);
    }
    if (!def.enabled)
        widget->setEnabled(false);
    // A popover starts hidden whatever the definition says.
    widget->setVisible(def.visible && def.kind != ControlKind::popover);
    // With a translation active the control is measured and the window refit, since translated
    // text can differ in length from the sizes given.
    if (translation_active()) {
        measure_control(state.controls.at(id));
        fit_window(state, window);
    }
    return true;
}

} // namespace tessaroll
