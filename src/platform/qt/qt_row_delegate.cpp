/*
 * Paints list rows by letting the style draw everything but the text, then drawing the text itself
 * from a cache of elided strings, keyed by text and then by width, so each pair is measured only
 * once.
 */
#include "platform/qt/qt_row_delegate.h"

#include <QApplication>
#include <QPainter>

namespace tessaroll {

namespace {

// Counts distinct texts, not widths; once past it, the cache is emptied before the next lookup.
constexpr qsizetype most_fitted_texts = 8192;

} // namespace

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // Cleared so the style lays out no text; the text is drawn below from the cache.
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Background, selection and focus as the style draws them; the text after.
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    // Inset 2 pixels on each side, so a 100-pixel text rectangle elides to 96.
    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(2, 0, -2, 0);
    if (fitted_.size() > most_fitted_texts)
        fitted_.clear();
    QHash<int, QString>& widths = fitted_[text];
    auto fitted = widths.constFind(area.width());
    if (fitted == widths.constEnd())
        fitted = widths.insert(area.width(),
                               QFontMetrics(item.font).elidedText(text, Qt::ElideRight, area.width()));
    // A disabled row uses Disabled; an enabled one uses Normal when its window is active, else
    // Inactive.
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role =
        item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, role));
    painter->drawText(area, int(item.displayAlignment | Qt::AlignVCenter) | Qt::TextSingleLine, *fitted);
    painter->restore();
}

} // namespace tessaroll
