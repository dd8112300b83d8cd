// Under a translation, controls grow to their words: a longer label pushes the rest of its row to
// the right, and the window widens to hold its widest row. English keeps every place as given.

#include "base/translation.h"
#include "platform/qt/qt_controls_state.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <numeric>

namespace tessaroll {

namespace {

// What a label needs: the narrowest width, from its own up to one line per paragraph, at which the
// wrapped text fits its height and no word sticks out.
int label_width(const QLabel* label, const QString& text, int given_width) {
    if (text.isEmpty())
        return 0;
    const QFontMetrics metrics(label->fontMetrics());
    const QRect inside = label->contentsRect();
    int chrome = label->width() - inside.width();
    if (label->frameWidth() > 0 && label->indent() < 0)
        chrome += metrics.horizontalAdvance(QLatin1Char('x')); // half an x on either side
    const int flags = int(label->alignment()) | Qt::TextWordWrap;
    const auto fits = [&](int width) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 20), flags, text);
        return needed.width() <= width && needed.height() <= inside.height();
    };
    const int own = given_width - chrome;
    if (fits(own))
        return 0;
    int low = own;
    int high = std::max(own + 1, metrics.size(0, text).width());
    if (!fits(high))
        return high + chrome; // too low for its lines: one line then
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? high : low) = middle;
    }
    return high + chrome;
}

// A push button's text, icon, margins and frame, without the style's smallest width for a button.
int button_width(const QPushButton* button) {
    if (button->text().isEmpty())
        return 0;
    QStyleOptionButton option;
    option.initFrom(button);
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    int width = text.width();
    if (!button->icon().isNull())
        width += option.iconSize.width() + 4;
    const QSize contents(width, std::max(text.height(), option.iconSize.height()));
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, button).width();
}

// A pop-up as wide as its widest entry and its arrow.
int popup_width(const QComboBox* box) {
    if (box->count() == 0)
        return 0;
    const QFontMetrics metrics(box->fontMetrics());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, metrics.boundingRect(box->itemText(i)).width());
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    const QSize contents(widest, std::max(metrics.height(), 14) + 2);
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, box).width();
}

int segments_width(const QButtonGroup* segments) {
    const QList<QAbstractButton*> buttons = segments->buttons();
    return std::accumulate(buttons.begin(), buttons.end(), 0, [](int sum, const QAbstractButton* button) {
        return sum + button_width(static_cast<const QPushButton*>(button));
    });
}

// One control of a container as the fitting sees it: its place as given and the width it needs.
struct Fitted {
    int id = 0;
    Rect given;
    int needed = 0;
    Rect placed{};
};

bool same_row(const Rect& a, const Rect& b) {
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

// Each control grows to its need; a control that starts at or right of another's right edge in the
// same row moves by that one's move and growth (the most of all such), so that rows keep their gaps.
void place_controls(std::vector<Fitted>& fitted) {
    std::vector<std::size_t> order(fitted.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&fitted](std::size_t a, std::size_t b) {
        const Rect& r = fitted[a].given;
        const Rect& s = fitted[b].given;
        return std::pair(r.x, r.x + r.width) < std::pair(s.x, s.x + s.width);
    });
    std::vector<int> moves(fitted.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        Fitted& control = fitted[order[k]];
        const Rect& given = control.given;
        int move = 0;
        for (std::size_t before = 0; before < k; ++before) {
            const Fitted& left = fitted[order[before]];
            if (same_row(left.given, given) && given.x >= left.given.x + left.given.width)
                move = std::max(move, moves[order[before]] + left.placed.width - left.given.width);
        }
        moves[order[k]] = move;
        control.placed = {given.x + move, given.y, std::max(given.width, control.needed), given.height};
    }
}

// The width a container's content needs once its controls are placed: its own, or enough for the
// row that reaches furthest, keeping the right margin its widest row had.
int content_width(int given_width, const std::vector<Fitted>& fitted) {
    int margin = -1;
    for (const Fitted& control : fitted) {
        const int room = given_width - (control.given.x + control.given.width);
        if (room >= 0 && (margin < 0 || room < margin))
            margin = room;
    }
    if (margin == 0) { // a control up to the edge: the next narrowest margin
        margin = -1;
        for (const Fitted& control : fitted) {
            const int room = given_width - (control.given.x + control.given.width);
            if (room > 0 && (margin < 0 || room < margin))
                margin = room;
        }
    }
    margin = std::max(margin, 0);
    int width = given_width;
    for (const Fitted& control : fitted) {
        if (control.placed != control.given)
            width = std::max(width, control.placed.x + control.placed.width + margin);
    }
    return width;
}

bool in_container(const ControlEntry& entry, int window, Placement container) {
    return entry.window == window && entry.def.kind != ControlKind::popover &&
           entry.placement.container == container.container &&
           (container.container == Placement::no_container || entry.placement.page == container.page);
}

int fit_container(QtControlsState& state, int window, Placement container, int given_width);

// How much wider a frame's or tab panel's content must be for its controls.
int container_growth(QtControlsState& state, const ControlEntry& entry, int id) {
    if (entry.def.kind == ControlKind::frame) {
        const int given = entry.def.rect.width - entry.def.content_offset.x;
        return fit_container(state, entry.window, {.container = id}, given) - given;
    }
    int growth = 0;
    if (entry.def.kind == ControlKind::tab_panel) {
        for (std::size_t page = 0; page < entry.pages.size(); ++page) {
            // The page's own width: the panel's less the frame the style draws around it.
            const int frame = entry.widget->width() - entry.pages[page]->width();
            const int given = entry.def.rect.width - std::clamp(frame, 0, entry.def.rect.width);
            const Placement inside{.container = id, .page = int(page)};
            growth = std::max(growth, fit_container(state, entry.window, inside, given) - given);
        }
    }
    return growth;
}

void apply_place(ControlEntry& entry, const Rect& placed) {
    const QRect rect(placed.x, placed.y, placed.width, placed.height);
    if (entry.widget->geometry() != rect)
        entry.widget->setGeometry(rect);
    if (entry.content) {
        const Point offset = entry.def.content_offset;
        entry.content->setGeometry(offset.x, offset.y, placed.width - offset.x, placed.height - offset.y);
    }
}

// Places the controls of one container (and, first, of the containers inside it); returns the
// width its content needs.
int fit_container(QtControlsState& state, int window, Placement container, int given_width) {
    std::vector<Fitted> fitted;
    for (int id : state.creation_order) {
        ControlEntry& entry = state.controls.at(id);
        if (!in_container(entry, window, container))
            continue;
        int needed = entry.fit_width;
        if (entry.def.kind == ControlKind::frame || entry.def.kind == ControlKind::tab_panel)
            needed = entry.def.rect.width + container_growth(state, entry, id);
        fitted.push_back({id, entry.def.rect, needed});
    }
    place_controls(fitted);
    for (const Fitted& control : fitted)
        apply_place(state.controls.at(control.id), control.placed);
    return content_width(given_width, fitted);
}

} // namespace

void measure_control(ControlEntry& entry) {
    QWidget* widget = entry.widget;
    switch (entry.def.kind) {
    case ControlKind::label: {
        const auto* label = static_cast<QLabel*>(widget);
        entry.fit_width = label_width(label, label->text(), entry.def.rect.width);
        break;
    }
    case ControlKind::check_box:
        entry.fit_width =
            static_cast<QAbstractButton*>(widget)->text().isEmpty() ? 0 : widget->sizeHint().width();
        break;
    case ControlKind::push_button:
        entry.fit_width = button_width(static_cast<QPushButton*>(widget));
        break;
    case ControlKind::popup:
        entry.fit_width = popup_width(static_cast<QComboBox*>(widget));
        break;
    case ControlKind::segmented:
        entry.fit_width = segments_width(entry.segments);
        break;
    default:
        entry.fit_width = 0;
        break;
    }
}

void fit_window(QtControlsState& state, int window) {
    WindowEntry* entry = state.window(window);
    if (!entry || !translation_active())
        return;
    const int width = fit_container(state, window, {}, entry->def.width);
    if (entry->content->width() != width)
        entry->content->setFixedSize(width, entry->def.height);
}

void refit_control(QtControlsState& state, ControlEntry& entry) {
    if (!translation_active())
        return;
    const int before = entry.fit_width;
    measure_control(entry);
    const int given = entry.def.rect.width;
    if (entry.fit_width != before && (entry.fit_width > given || before > given))
        fit_window(state, entry.window);
}

} // namespace tessaroll
