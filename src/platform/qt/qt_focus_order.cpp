// Keyboard focus in the order of the controls' places, whatever the order they were made in.

#include "platform/qt/qt_controls_state.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace tessaroll {

namespace {

struct Place {
    QRect rect;                  // in its container's content area
    std::vector<QWidget*> chain; // what takes the focus there, in order
};

// Reading order: split the places along a line that crosses none of them, across first (rows, top
// to bottom), else down (columns, left to right), and order each part the same way. A tall place
// beside a column of short ones keeps that column together.
void reading_order(const std::vector<Place>& places, std::vector<std::size_t> part,
                   std::vector<std::size_t>& order) {
    if (part.size() > 1) {
        for (const bool across : {true, false}) {
            const auto start = [&](std::size_t i) {
                return across ? places[i].rect.top() : places[i].rect.left();
            };
            const auto end = [&](std::size_t i) {
                return across ? places[i].rect.bottom() : places[i].rect.right();
            };
            std::stable_sort(part.begin(), part.end(),
                             [&](std::size_t a, std::size_t b) { return start(a) < start(b); });
            int reach = end(part.front());
            for (std::size_t k = 1; k < part.size(); ++k) {
                if (start(part[k]) > reach) {
                    reading_order(places, {part.begin(), part.begin() + std::ptrdiff_t(k)}, order);
                    reading_order(places, {part.begin() + std::ptrdiff_t(k), part.end()}, order);
                    return;
                }
                reach = std::max(reach, end(part[k]));
            }
        }
        // Places on top of one another (the filter pop-ups share one): top, then left.
        std::stable_sort(part.begin(), part.end(), [&](std::size_t a, std::size_t b) {
            const QRect& ra = places[a].rect;
            const QRect& rb = places[b].rect;
            return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
        });
    }
    order.insert(order.end(), part.begin(), part.end());
}

QRect rect_of(const ControlSpec& def) {
    return {def.rect.x, def.rect.y, def.rect.width, def.rect.height};
}

class FocusChain {
  public:
    FocusChain(const QtControlsState& state, int window) : state_(state), window_(window) {}

    // The controls placed in CONTAINER (a page of it), in reading order.
    std::vector<QWidget*> of(int container, int page) const {
        std::vector<Place> places;
        for (int id : state_.creation_order) {
            const ControlEntry* entry = state_.control(id);
            if (!entry || entry->window != window_)
                continue;
            if (auto place = place_in(*entry, container, page))
                places.push_back(std::move(*place));
        }
        std::vector<std::size_t> all(places.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        std::vector<std::size_t> order;
        reading_order(places, all, order);
        std::vector<QWidget*> chain;
        for (std::size_t i : order)
            chain.insert(chain.end(), places[i].chain.begin(), places[i].chain.end());
        return chain;
    }

  private:
    // Where ENTRY stands in CONTAINER: placed there, or (a window-level control such as a date
    // picker laid over a frame) inside the frame's area.
    std::optional<Place> place_in(const ControlEntry& entry, int container, int page) const {
        const Placement& placed = entry.placement;
        QRect rect = rect_of(entry.def);
        const int over = placed.container == Placement::no_container ? frame_over(entry) : -1;
        if (over >= 0) {
            const ControlSpec& frame = state_.control(over)->def;
            rect.translate(-frame.rect.x - frame.content_offset.x, -frame.rect.y - frame.content_offset.y);
            if (container != over)
                return std::nullopt;
        } else if (placed.container != container ||
                   (container != Placement::no_container && placed.page != page)) {
            return std::nullopt;
        }
        std::vector<QWidget*> chain = chain_of(entry);
        if (chain.empty())
            return std::nullopt;
        return Place{rect, std::move(chain)};
    }

    int frame_over(const ControlEntry& entry) const {
        if (entry.def.kind == ControlKind::frame || entry.def.kind == ControlKind::tab_panel)
            return -1;
        for (const auto& [id, other] : state_.controls) {
            if (other.window == window_ && other.def.kind == ControlKind::frame &&
                other.placement.container == Placement::no_container &&
                rect_of(other.def).contains(rect_of(entry.def)))
                return id;
        }
        return -1;
    }

    std::vector<QWidget*> chain_of(const ControlEntry& entry) const {
        switch (entry.def.kind) {
        case ControlKind::label:
        case ControlKind::popover:
            return {};
        case ControlKind::frame:
            return of(entry.def.id, 0);
        case ControlKind::tab_panel:
            // Qt keeps a tab panel's tabs and pages together behind it; order_focus orders each page.
            return {entry.widget};
        case ControlKind::segmented: {
            std::vector<QWidget*> chain;
            for (QAbstractButton* button : entry.segments->buttons())
                chain.push_back(button);
            return chain;
        }
        default:
            return {entry.widget};
        }
    }

    const QtControlsState& state_;
    int window_;
};

void order_focus(QtControlsState& state, int window) {
    WindowEntry* entry = state.window(window);
    if (!entry)
        return;
    entry->focus_order_pending = false;
    const FocusChain focus(state, window);
    const auto link = [](const std::vector<QWidget*>& chain) {
        for (std::size_t i = 1; i < chain.size(); ++i)
            QWidget::setTabOrder(chain[i - 1], chain[i]);
    };
    link(focus.of(Placement::no_container, 0));
    for (const auto& [id, control] : state.controls) {
        if (control.window == window && control.def.kind == ControlKind::tab_panel) {
            for (std::size_t page = 0; page < control.pages.size(); ++page)
                link(focus.of(id, int(page)));
        }
    }
}

} // namespace

void focus_order_changed(QtControlsState& state, int window) {
    WindowEntry* entry = state.window(window);
    if (!entry || entry->focus_order_pending)
        return;
    entry->focus_order_pending = true;
    // Once the window's controls of this turn are made, not after each of them.
    QTimer::singleShot(0, entry->window, [&state, window] { order_focus(state, window); });
}

} // namespace tessaroll
