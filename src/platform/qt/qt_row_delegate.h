#pragma once

#include <QHash>
#include <QStyledItemDelegate>

namespace tessaroll {

// Paints a list's rows as the style does, with each row's text laid out once: laying out a row
// again at every paint measures its colour glyphs again (the attachment's paperclip), which costs
// a typed search several times what the search itself does.
class RowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    // A cell's text as it fits a width, by text and width; forgotten when it grows large.
    mutable QHash<QString, QHash<int, QString>> fitted_;
};

} // namespace tessaroll
