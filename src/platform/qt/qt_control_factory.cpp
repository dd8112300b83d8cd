// Making each kind of control as a Qt widget and wiring its signals to the event queue.

#include "platform/qt/qt_controls.h"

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
    const QString themed = to_qstring(name);
    QIcon icon = QIcon::fromTheme(themed + QStringLiteral("-symbolic"));
    if (icon.isNull())
        icon = QIcon::fromTheme(themed);
    if (!icon.isNull())
        return icon;
    static const std::map<std::string, QStyle::StandardPixmap> fallbacks = {
        {"list-add", QStyle::SP_FileDialogNewFolder}, {"edit-copy", QStyle::SP_FileDialogDetailedView},
        {"insert-link", QStyle::SP_ArrowRight},       {"edit-delete", QStyle::SP_TrashIcon},
        {"dialog-ok", QStyle::SP_DialogApplyButton},
    };
    const auto found = fallbacks.find(name);
    if (found == fallbacks.end())
        return {};
    if (name == "dialog-ok") {
        icon = QIcon::fromTheme(QStringLiteral("object-select-symbolic"));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(found->second);
}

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

} // namespace

bool QtControls::create(int window, const ControlSpec& def, Placement placement) {
    QtControlsState& state = *state_;
    if (state.controls.count(def.id) != 0)
        return false;
    QWidget* parent = container_widget(state, window, placement);
    if (!parent)
        return false;
    ProgrammaticChange guard(state);

    ControlEntry entry;
    entry.window = window;
    entry.def = def;
    const int id = def.id;
    QWidget* widget = nullptr;

    switch (def.kind) {
    case ControlKind::label: {
        auto* label = new QLabel(display_text(def.text), parent);
        // Labels show stored and outside text (file names): never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(alignment_of(def.alignment));
        if (def.bordered)
            label->setFrameShape(QFrame::Box);
        widget = label;
        break;
    }
    case ControlKind::text_field:
    case ControlKind::masked_field: {
        auto* edit = new QLineEdit(parent);
        if (def.max_length > 0) {
            // The limit holds for typing only: a longer text the program sets stays whole, and
            // typing can shorten it but never lengthen it.
            const int limit = def.max_length;
            QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, limit](const QString& text) {
                edit->setMaxLength(std::max(limit, int(text.size())));
            });
            edit->setMaxLength(limit);
        }
        set_line_text(edit, to_qstring(def.text));
        if (def.kind == ControlKind::masked_field)
            edit->setEchoMode(QLineEdit::Password);
        edit->setAlignment((alignment_of(def.alignment) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [&state, id] { state.control_event(id, EventSub::change); });
        entry.focus_widget = edit;
        widget = edit;
        break;
    }
    case ControlKind::search_field: {
        auto* edit = new QLineEdit(to_qstring(def.text), parent);
        edit->setClearButtonEnabled(true);
        edit->setPlaceholderText(QStringLiteral("Search"));
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [&state, id] { state.control_event(id, EventSub::change); });
        widget = edit;
        break;
    }
    case ControlKind::popup:
    case ControlKind::combo: {
        auto* box = new QComboBox(parent);
        if (def.kind == ControlKind::combo) {
            box->setEditable(true);
            box->setCompleter(nullptr);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->lineEdit()->setMaxLength(def.max_length > 0 ? def.max_length : 32767);
            QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box,
                             [&state, id] { state.control_event(id, EventSub::change); });
            entry.focus_widget = box->lineEdit();
        }
        QObject::connect(box, &QComboBox::activated, box,
                         [&state, id] { state.control_event(id, EventSub::change); });
        widget = box;
        break;
    }
    case ControlKind::check_box: {
        auto* check = new QCheckBox(display_text(def.text), parent);
        QObject::connect(check, &QCheckBox::clicked, check,
                         [&state, id] { state.control_event(id, EventSub::plain); });
        widget = check;
        break;
    }
    case ControlKind::push_button: {
        auto* button = new QPushButton(def.image_only ? QString() : display_text(def.text), parent);
        if (!def.icon.empty())
            button->setIcon(theme_icon(def.icon));
        if (def.circular)
            button->setStyleSheet(
                QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: %1px;"
                               " background: palette(button); }"
                               "QPushButton:pressed { background: palette(mid); }")
                    .arg(std::min(def.rect.width, def.rect.height) / 2));
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button,
                         [&state, id] { state.control_event(id, EventSub::plain); });
        widget = button;
        break;
    }
    case ControlKind::list: {
        auto* tree = new QTreeWidget(parent);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->setAlternatingRowColors(def.alternating_rows);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setItemDelegate(new RowDelegate(tree));
        if (def.columns.empty()) {
            tree->setColumnCount(1);
            tree->setHeaderHidden(true);
        } else {
            QStringList titles;
            for (const Column& column : def.columns)
                titles << to_qstring(column.title);
            tree->setColumnCount(int(def.columns.size()));
            tree->setHeaderLabels(titles);
            tree->header()->setStretchLastSection(false);
            tree->header()->setSectionsMovable(false);
            for (std::size_t i = 0; i < def.columns.size(); ++i)
                tree->setColumnWidth(int(i), def.columns[i].width);
        }
        if (!def.selection_highlight) {
            QPalette palette = tree->palette();
            palette.setColor(QPalette::Highlight, Qt::transparent);
            palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
            tree->setPalette(palette);
        }
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [&state, id] {
            if (state.programmatic > 0)
                return;
            ControlEntry* self = state.control(id);
            ++self->selection_serial;
            state.control_event(id, EventSub::change);
        });
        QObject::connect(tree, &QTreeWidget::clicked, tree, [&state, id] {
            ControlEntry* self = state.control(id);
            if (self->press_serial == self->selection_serial)
                state.control_event(id, EventSub::plain);
            self->press_serial = -1;
        });
        widget = tree;
        break;
    }
    case ControlKind::text_editor: {
        auto* editor = new QPlainTextEdit(to_qstring(def.text), parent);
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor->setTabChangesFocus(true);
        QObject::connect(editor, &QPlainTextEdit::textChanged, editor,
                         [&state, id] { state.control_event(id, EventSub::change); });
        entry.focus_widget = editor;
        widget = editor;
        break;
    }
    case ControlKind::frame: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* content = new QWidget(frame);
        content->setGeometry(def.content_offset.x, def.content_offset.y,
                             def.rect.width - def.content_offset.x, def.rect.height - def.content_offset.y);
        entry.content = content;
        widget = frame;
        break;
    }
    case ControlKind::tab_panel: {
        auto* tabs = new QTabWidget(parent);
        for (const std::string& title : def.items) {
            auto* page = new QWidget;
            tabs->addTab(page, to_qstring(title));
            entry.pages.push_back(page);
        }
        widget = tabs;
        break;
    }
    case ControlKind::segmented: {
        auto* bar = new QWidget(parent);
        auto* layout = new QHBoxLayout(bar);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        entry.segments = new QButtonGroup(bar);
        entry.segments->setExclusive(true);
        QObject::connect(entry.segments, &QButtonGroup::idClicked, bar,
                         [&state, id] { state.control_event(id, EventSub::change); });
        widget = bar;
        break;
    }
    case ControlKind::date_picker: {
        auto* picker = new QDateEdit(parent);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        picker->setCalendarPopup(false);
        const QDate date = QDate::fromString(to_qstring(def.text), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            picker->setDate(date);
        widget = picker;
        break;
    }
    case ControlKind::popover: {
        WindowEntry* owner = state.window(window);
        auto* panel = new QFrame(owner->window, Qt::Tool | Qt::FramelessWindowHint);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFixedSize(def.rect.width, def.rect.height);
        auto* label = new QLabel(display_text(def.text), panel);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        fit_popover(panel, def);
        widget = panel;
        break;
    }
    }

    if (def.kind != ControlKind::popover)
        widget->setGeometry(def.rect.x, def.rect.y, def.rect.width, def.rect.height);
    QFont font = widget->font();
    if (def.ui_font)
        font.setPointSize(12);
    else if (def.small)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
    entry.widget = widget;
    entry.placement = placement;
    name_control(state, entry);
    state.controls.emplace(id, std::move(entry));
    state.creation_order.push_back(id);
    focus_order_changed(state, window);

    for (const std::string& item : def.items) {
        if (def.kind != ControlKind::tab_panel)
            add_item(id, item);
    }
    if (!def.enabled)
        widget->setEnabled(false);
    widget->setVisible(def.visible && def.kind != ControlKind::popover);
    return true;
}

} // namespace tessaroll
