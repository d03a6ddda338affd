/*
 * Shows the palette as colour swatches instead of text, both in the dropped-down list and in the
 * closed picker. Each item's text is a number that colorOfItem unpacks into a colour, and
 * paintCell draws the same white-framed cell for the delegate's rows and for the combo box's own
 * paintEvent. Selection and focus are both marked by a dotted outline.
 */
#include "setup/color_cell_delegate.h"

#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "settings/palette.h"

namespace velmir {

QColor ColorCellDelegate::colorOfItem(const QString& text) {
    // Red is the low byte, then green, then blue: 16711680 (0xFF0000) gives blue 255 with red and
    // green 0. Text that is not a number converts to 0, which is black.
    const uint value = text.toUInt();
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void ColorCellDelegate::paintCell(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.fillRect(rect, Qt::white);
    // The white frame is 2 pixels on each side, so a 20 by 16 rect gets a 16 by 12 coloured core.
    painter.fillRect(rect.adjusted(2, 2, -2, -2), color);
}

void ColorCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    paintCell(*painter, option.rect, colorOfItem(index.data().toString()));
    if (option.state & QStyle::State_Selected) {
        // The row under the keyboard or the pointer: a dotted line in the
        // white margin, so that the colour itself stays as it is.
        QPen pen(Qt::black, 1, Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A 1-pixel pen draws one pixel past the rect's right and bottom edges, so shrinking it by
        // one keeps the outline inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize ColorCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // At 16 pixels the coloured core is still 12 pixels high.
    return {s.width(), std::max(s.height(), 16)};
}

ColorComboBox::ColorComboBox(QWidget* parent) : QComboBox(parent) {
    for (int code = 0; code < 16; ++code)
        addItem(QString::fromStdString(pickerItemText(code)));
    setItemDelegate(new ColorCellDelegate(this));
    // A plain list when dropped down (no style's menu-like popup), 9 rows.
    auto* list = new QListView(this);
    setView(list);
    // setItemDelegate acts on the current view, so the delegate is set again once the new list has
    // replaced the old view.
    setItemDelegate(new ColorCellDelegate(this));
    setMaxVisibleItems(9);
    // Without this, styles that use a menu-like popup ignore setMaxVisibleItems.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

QColor ColorComboBox::currentColor() const {
    return ColorCellDelegate::colorOfItem(currentText());
}

void ColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style then draws only the frame and the arrow, and the cell is painted over the edit
    // field. With no current item (index -1) the field stays empty.
    option.currentText.clear(); // no text, only the colour
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0)
        ColorCellDelegate::paintCell(painter, field, currentColor());
    if (hasFocus()) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(field.adjusted(0, 0, -1, -1));
    }
}

} // namespace velmir
