// Events the program asks for again and again: on a timer, and when their window is activated.

#include "platform/qt/qt_controls.h"

#include "platform/qt/qt_controls_state.h"

#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>

namespace tessaroll {

namespace {

// Queues EVENT unless an equal one is still waiting.
void post_once(QtControlsState& state, const Event& event) {
    {
        std::lock_guard lock(state.queue_mutex);
        if (std::find(state.queue.begin(), state.queue.end(), event) != state.queue.end())
            return;
    }
    state.post(event);
}

class ActivationWatcher final : public QObject {
  public:
    ActivationWatcher(QObject* parent, QtControlsState& state, Event event)
        : QObject(parent), state_(state), event_(event) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            post_once(state_, event_);
        return false;
    }

  private:
    QtControlsState& state_;
    Event event_;
};

} // namespace

void QtControls::post_regularly(const Event& event, int interval_ms) {
    WindowEntry* entry = state_->window(event.window);
    if (!entry)
        return;
    // Owned by the window: they end with it.
    auto* timer = new QTimer(entry->window);
    QtControlsState& state = *state_;
    QObject::connect(timer, &QTimer::timeout, timer, [&state, event] { post_once(state, event); });
    timer->start(interval_ms);
    entry->window->installEventFilter(new ActivationWatcher(entry->window, state, event));
}

} // namespace tessaroll
