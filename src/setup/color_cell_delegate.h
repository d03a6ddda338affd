#pragma once
// The colour pickers of the setup dialog: each item of the 16-colour palette
// is drawn as a white cell with the colour filling it, inset by 2 pixels on
// every side, and no text; the closed picker shows its colour the same way.
// Dropped down, a picker shows 9 rows.
#include <QComboBox>
#include <QStyledItemDelegate>

namespace velmir {

class ColorCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The colour of palette item text (the colour's numeric value, blue *
    // 65536 + green * 256 + red).
    static QColor colorOfItem(const QString& text);
    // Paints one cell into rect.
    static void paintCell(QPainter& painter, const QRect& rect, const QColor& color);
};

class ColorComboBox : public QComboBox {
    Q_OBJECT
  public:
    // Filled with the palette in code order (AddColorsTo).
    explicit ColorComboBox(QWidget* parent = nullptr);
    QColor currentColor() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmir
