#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace tessaroll {

// Bars drawn with QPainter, side by side, scaled to the tallest. Each bar is a child that takes
// keyboard focus (Tab reaches the chart, Left and Right, Home and End move between bars) and
// carries its spoken name, which is also its tooltip; a forecast bar is drawn hollow.
class BarChart final : public QWidget {
  public:
    explicit BarChart(QWidget* parent);

    // "LABEL\nHEIGHT\nNAME[\nforecast]": the caption under the bar, its height as a plain
    // number, what a screen reader says for it.
    void add_bar(const std::string& item);
    void clear_bars();
    int bar_count() const { return int(bars_.size()); }
    std::string bar_item(int index) const;
    QWidget* bar_widget(int index) const { return bars_[std::size_t(index)].widget; }
    // The chart as a PNG image or an SVG drawing.
    std::string picture(bool svg);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Bar {
        std::string item;
        QString label;
        double height = 0;
        bool forecast = false;
        QWidget* widget = nullptr;
    };
    void place_bars();
    void paint_bar(QPainter& painter, const Bar& bar, const QRect& area) const;
    friend class BarWidget;

    std::vector<Bar> bars_;
};

} // namespace tessaroll
