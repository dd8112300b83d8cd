/*
 * Draws a bar chart as one widget with a focusable child widget per bar, so each bar can be
 * reached with the keyboard and named for screen readers. add_bar parses an item into a Bar,
 * creates its BarWidget and lays all bars out in equal slots. Each BarWidget paints itself through
 * the chart's paint_bar, which scales every bar against the tallest. The accessibility factory
 * picks a role from the part property set on the chart and on each bar, and picture either replays
 * the same painting into SVG or grabs the widget as PNG.
 */
#include "platform/qt/qt_bar_chart.h"

#include <QAccessibleWidget>
#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <charconv>

namespace tessaroll {

namespace {

// Pixels kept below each bar for its caption and above it as a margin; the bar gets the rest of
// the height.
constexpr int caption_height = 18;
constexpr int top_margin = 8;
// Set on the chart and on every bar; widgets without it are left to Qt's own accessibility.
constexpr const char* part_property = "tessaroll_chart_part";

// A screen reader hears the chart as a chart and each bar as an item with its name.
QAccessibleInterface* chart_part_factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant part = widget->property(part_property);
    if (!part.isValid())
        return nullptr;
    // Any part value other than "bar" gives the chart role.
    return new QAccessibleWidget(widget, part.toString() == QLatin1String("bar") ? QAccessible::ListItem
                                                                                 : QAccessible::Chart);
}

} // namespace

// One bar: the part of the chart that takes focus and is named; the chart paints it.
class BarWidget final : public QWidget {
  public:
    // INDEX is the bar's place in bars_, fixed at creation; the shown code only appends bars or
    // removes all of them, so it stays valid.
    BarWidget(BarChart* chart, int index) : QWidget(chart), chart_(chart), index_(index) {
        // StrongFocus lets both Tab and a click give the bar focus.
        setFocusPolicy(Qt::StrongFocus);
        setProperty(part_property, QStringLiteral("bar"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Painted in the bar's own coordinates, so the chart receives rect() rather than the bar's
        // position inside it.
        chart_->paint_bar(painter, chart_->bars_[std::size_t(index_)], rect());
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The focus frame is inset by one pixel so its two-pixel pen stays inside the widget.
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int count = chart_->bar_count();
        int next = index_;
        // Movement clamps at both ends: Left on the first bar or Right on the last sets focus to
        // the same bar; any other key goes to QWidget.
        switch (event->key()) {
        case Qt::Key_Left:
            next = std::max(0, index_ - 1);
            break;
        case Qt::Key_Right:
            next = std::min(count - 1, index_ + 1);
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = count - 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        chart_->bars_[std::size_t(next)].widget->setFocus(Qt::OtherFocusReason);
    }

  private:
    BarChart* chart_;
    int index_;
};

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    // The factory is installed once per process, when the first chart is made.
    static const bool installed = [] {
        QAccessible::installFactory(chart_part_factory);
        return true;
    }();
    (void)installed;
    setProperty(part_property, QStringLiteral("chart"));
    // The chart's own background is filled with the Base colour, which shows between and around
    // the bars.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void BarChart::add_bar(const std::string& item) {
    // Missing cells read as empty, since value() returns an empty string past the end of the list.
    const QStringList cells = QString::fromStdString(item).split(QLatin1Char('\n'));
    Bar bar;
    bar.item = item;
    bar.label = cells.value(0);
    const std::string height = cells.value(1).toStdString();
    // A height that does not parse leaves 0, and parsing stops at the first character that is not
    // part of a number, e.g. "12.5kg" gives 12.5.
    std::from_chars(height.data(), height.data() + height.size(), bar.height);
    bar.forecast = cells.value(3) == QStringLiteral("forecast");
    // The new bar's index equals the number of bars before it is pushed.
    auto* widget = new BarWidget(this, int(bars_.size()));
    widget->setAccessibleName(cells.value(2));
    widget->setToolTip(cells.value(2));
    // Tab goes on from bar to bar in their order.
    if (!bars_.empty())
        QWidget::setTabOrder(bars_.back().widget, widget);
    bar.widget = widget;
    bars_.push_back(std::move(bar));
    // Every bar is re-slotted, since each slot's width depends on the count.
    place_bars();
    widget->show();
}

void BarChart::clear_bars() {
    // Deleting each widget removes it from the chart, and update repaints the bare background.
    for (Bar& bar : bars_)
        delete bar.widget;
    bars_.clear();
    update();
}

std::string BarChart::bar_item(int index) const {
    // An index out of range gives an empty string.
    return index >= 0 && index < bar_count() ? bars_[std::size_t(index)].item : std::string();
}

void BarChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_bars();
}

void BarChart::place_bars() {
    if (bars_.empty())
        return;
    // Equal slots across the width, at least one pixel each; e.g. 300 px and 4 bars give 75 px
    // each, and any remainder of the division is left blank at the right.
    const int slot = std::max(1, width() / int(bars_.size()));
    for (std::size_t i = 0; i < bars_.size(); ++i)
        bars_[i].widget->setGeometry(int(i) * slot, 0, slot, height());
    update();
}

void BarChart::paint_bar(QPainter& painter, const Bar& bar, const QRect& area) const {
    // Every bar is scaled against the tallest, so each paint recomputes the maximum over all bars.
    double tallest = 0;
    for (const Bar& other : bars_)
        tallest = std::max(tallest, other.height);
    const int room = area.height() - caption_height - top_margin;
    // Rounded to the nearest pixel; a negative height counts as zero, and when no bar is above
    // zero nothing is drawn. E.g. room 100, height 3 and tallest 4 give 75.
    const int bar_height = tallest > 0 ? int(room * std::max(0.0, bar.height) / tallest + 0.5) : 0;
    // The bar is two thirds of the slot wide, a sixth in from the left so it is centred, and it
    // stands on the line just above the caption.
    const QRect shape(area.left() + area.width() / 6, area.top() + top_margin + room - bar_height,
                      area.width() * 2 / 3, bar_height);
    const QColor colour = palette().color(QPalette::Highlight);
    painter.setPen(QPen(colour, 1));
    // A forecast bar gets only its outline.
    painter.setBrush(bar.forecast ? Qt::NoBrush : QBrush(colour));
    if (bar_height > 0)
        painter.drawRect(shape.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(area.left(), area.bottom() - caption_height + 1, area.width(), caption_height),
                     Qt::AlignHCenter | Qt::AlignVCenter, bar.label);
}

std::string BarChart::picture(bool svg) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // SVG replays the painting into a generator at each bar's own geometry, titled with the
    // chart's accessible name; PNG renders the live widget with its children, including any focus
    // frame.
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size());
        generator.setViewBox(rect());
        generator.setTitle(accessibleName());
        QPainter painter(&generator);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        for (const Bar& bar : bars_)
            paint_bar(painter, bar, bar.widget->geometry());
    } else {
        grab().save(&buffer, "PNG");
    }
    // The encoded bytes, returned inside a string.
    return bytes.toStdString();
}

} // namespace tessaroll
