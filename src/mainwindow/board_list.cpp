#include "mainwindow/board_list.h"

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "mainwindow/main_window_logic.h"
#include "platform/cp1252.h"

namespace velmir {

namespace {

QColor toQColor(Rgb rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// Where each item keeps what its row is painted with.
constexpr int StatusRole = Qt::UserRole;
constexpr int FillRole = Qt::UserRole + 1;
constexpr int InkRole = Qt::UserRole + 2;

void fillItem(QListWidgetItem& item, const BoardRow& row) {
    item.setText(QString::fromStdString(cp1252ToUtf8(row.text)));
    item.setData(StatusRole, QString::fromStdString(cp1252ToUtf8(row.status)));
    item.setData(FillRole, static_cast<uint>(row.fill));
    item.setData(InkRole, static_cast<uint>(row.ink));
    item.setToolTip(QString::fromStdString(row.tip));
}

const QColor SeparatorLight(0xC0, 0xC0, 0xC0);
const QColor SeparatorDark(0x80, 0x80, 0x80);

// A horizontal line drawn with a pen `width` pixels wide along y covers the
// rows y - width / 2 .. y - width / 2 + width - 1 (2 pixels: y - 1 and y).
void hline(QPainter& p, const QRect& span, int y, int width, const QColor& c) {
    p.fillRect(QRect(span.left(), y - width / 2, span.width(), width), c);
}

// Hands the painting of each row to the list.
class RowDelegate : public QAbstractItemDelegate {
  public:
    explicit RowDelegate(BoardList* list) : QAbstractItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        list_->paintRow(*p, index.row(), option.rect);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {ListScrollExtent, ListRowHeight};
    }

  private:
    BoardList* list_;
};

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

ListKey listKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return {};
    const bool ctrl = modifiers & Qt::ControlModifier;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return {ListKeyKind::KeyMap, qtKey, ctrl}; // Qt's codes are the capitals and digits
    switch (qtKey) {
    case Qt::Key_Backspace:
        return {ListKeyKind::KeyMap, KeyBackspace, ctrl};
    case Qt::Key_Delete:
        return {ListKeyKind::KeyMap, KeyDelete, ctrl};
    case Qt::Key_F1:
        return {ListKeyKind::KeyMap, KeyF1, ctrl};
    default:
        break;
    }
    if (isNavigationKey(qtKey))
        return {ListKeyKind::Navigate, qtKey, ctrl};
    if (!ctrl && (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter || qtKey == Qt::Key_Space))
        return {ListKeyKind::Activate, qtKey, false};
    if (qtKey == Qt::Key_Menu || (qtKey == Qt::Key_F10 && (modifiers & Qt::ShiftModifier)))
        return {ListKeyKind::Menu, qtKey, false};
    return {};
}

BoardList::BoardList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setDragEnabled(false);
    setAccessibleName(QStringLiteral("Staff list"));
    setAccessibleDescription(
        QStringLiteral("One row per person. Enter or a double-click marks the person In or Out; "
                       "typing starts a note; the menu key picks a preset note."));

    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    setFont(f);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);

    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!quiet_ && row >= 0)
            Q_EMIT rowClicked(row);
    });
}

void BoardList::setSpokenRow(std::function<std::string(int)> spokenRow) {
    spokenRow_ = std::move(spokenRow);
    for (int i = 0; i < count(); ++i)
        speak(i);
}

// The sentence goes into the item's accessible text, which a screen reader
// reads instead of the painted text; the painting never looks at it.
void BoardList::speak(int row) {
    if (QListWidgetItem* it = item(row); it && spokenRow_)
        it->setData(Qt::AccessibleTextRole, QString::fromStdString(spokenRow_(row + 1)));
}

void BoardList::setRows(const std::vector<BoardRow>& rows) {
    const bool wasQuiet = quiet_;
    quiet_ = true;
    const int keep = currentRow();
    if (count() != static_cast<int>(rows.size())) {
        clear();
        for (const auto& r : rows) {
            auto* it = new QListWidgetItem;
            fillItem(*it, r);
            addItem(it);
        }
        if (keep >= 0 && keep < count())
            setCurrentRow(keep);
    } else {
        for (int i = 0; i < count(); ++i)
            fillItem(*item(i), rows[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < count(); ++i)
        speak(i);
    quiet_ = wasQuiet;
    viewport()->update();
}

void BoardList::setRow(int row, const BoardRow& boardRow) {
    if (QListWidgetItem* it = item(row))
        fillItem(*it, boardRow);
    speak(row);
}

void BoardList::setSelectionColor(Rgb color) {
    selectionColor_ = color;
    viewport()->update();
}

std::string BoardList::statusOfRow(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? utf8ToCp1252(it->data(StatusRole).toString().toStdString()) : std::string(" ");
}

void BoardList::selectRowQuietly(int row) {
    if (row < 0 || row >= count())
        return;
    const bool wasQuiet = quiet_;
    quiet_ = true;
    setCurrentRow(row);
    scrollToItem(item(row));
    quiet_ = wasQuiet;
}

void BoardList::setHeldRow(std::function<int()> heldRow) {
    heldRow_ = std::move(heldRow);
}

void BoardList::keepHeldRow() {
    if (!heldRow_)
        return;
    const int held = heldRow_();
    if (held != currentRow() || held != selectedRow())
        selectRowQuietly(held);
}

int BoardList::selectedRow() const {
    const auto sel = selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().row();
}

QRect BoardList::lineSpan(const QRect& itemRect) const {
    // The lines run the whole width of the row, and at least across the list.
    const int right = std::max(itemRect.right(), viewport()->width() - 1);
    return QRect(QPoint(itemRect.left(), itemRect.top()), QPoint(right, itemRect.bottom()));
}

void BoardList::paintRow(QPainter& p, int index, const QRect& rect) const {
    const QListWidgetItem* it = item(index);
    const QString text = it ? it->text() : QString();
    const Rgb fill = it ? static_cast<Rgb>(it->data(FillRole).toUInt()) : White;
    const Rgb ink = it ? static_cast<Rgb>(it->data(InkRole).toUInt()) : Black;

    // The text from the row's top-left corner, each character on the fill
    // colour (so the band is exactly as wide as the text), clipped to the row.
    const QFontMetrics fm(font());
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setFont(font());
    p.fillRect(QRect(rect.left(), rect.top(), fm.horizontalAdvance(text), fm.height()),
               toQColor(fill));
    p.setPen(toQColor(ink));
    p.drawText(QPoint(rect.left(), rect.top() + fm.ascent()), text);
    p.restore();

    // Engraved separators: silver over gray at the top and at the bottom.
    const QRect span = lineSpan(rect);
    const int top = rect.top();
    const int bottom = rect.top() + rect.height(); // exclusive, as the row's Bottom
    hline(p, span, top - 1, 2, SeparatorLight);
    hline(p, span, bottom - 1, 2, SeparatorLight);
    hline(p, span, top, 2, SeparatorDark);
    hline(p, span, bottom, 2, SeparatorDark);
}

void BoardList::paintSelection(QPainter& p, const QRect& rect) const {
    const QColor c = toQColor(selectionColor_);
    const QRect span = lineSpan(rect);
    hline(p, span, rect.top() - 1, 3, c);
    hline(p, span, rect.top() + rect.height() - 1, 3, c);
}

void BoardList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // The selection lines go over the neighbouring rows' separators, so they
    // are drawn after every row.
    const int row = selectedRow();
    if (row < 0)
        return;
    QPainter p(viewport());
    paintSelection(p, visualRect(model()->index(row, 0)));
}

void BoardList::updateAround(const QModelIndex& index) {
    const QRect r = visualRect(index);
    viewport()->update(QRect(0, r.top() - 3, viewport()->width(), r.height() + 6));
}

void BoardList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListWidget::selectionChanged(selected, deselected);
    for (const auto& i : selected.indexes())
        updateAround(i);
    for (const auto& i : deselected.indexes())
        updateAround(i);
}

// A single-selection list never ends up with no row selected: a Ctrl+click
// on the selected row selects it as a plain click does.
QItemSelectionModel::SelectionFlags BoardList::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    if (flags & QItemSelectionModel::Deselect)
        return QItemSelectionModel::ClearAndSelect;
    return flags;
}

void BoardList::keyPressEvent(QKeyEvent* event) {
    const ListKey k = listKeyOf(event->key(), event->modifiers());
    switch (k.kind) {
    case ListKeyKind::KeyMap:
        event->accept();
        Q_EMIT keyPressed(k.key, k.ctrl);
        return;
    case ListKeyKind::Navigate: {
        // In the single column Left moves up and Right down.
        int key = event->key();
        if (key == Qt::Key_Left)
            key = Qt::Key_Up;
        else if (key == Qt::Key_Right)
            key = Qt::Key_Down;
        QKeyEvent plain(event->type(), key, Qt::NoModifier, event->text());
        QListWidget::keyPressEvent(&plain);
        keepHeldRow();
        return;
    }
    case ListKeyKind::Activate:
        event->accept();
        if (const int row = selectedRow(); row >= 0)
            Q_EMIT rowDoubleClicked(row);
        return;
    case ListKeyKind::Menu: {
        event->accept();
        const int row = selectedRow();
        const QRect r = row >= 0 ? visualRect(model()->index(row, 0)) : QRect();
        const QPoint at = row >= 0 ? QPoint(viewport()->width() / 4, r.center().y())
                                   : viewport()->rect().center();
        Q_EMIT rightPressed(row, viewport()->mapToGlobal(at));
        return;
    }
    case ListKeyKind::Ignore:
        event->accept();
        return;
    }
}

void BoardList::mousePressEvent(QMouseEvent* event) {
    const int under = indexAt(event->position().toPoint()).row();
    if (event->button() == Qt::RightButton) {
        event->accept();
        Q_EMIT rightPressed(under, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const int before = currentRow();
    QListWidget::mousePressEvent(event);
    // A click on the row that is already selected still counts as a click.
    if (under >= 0 && currentRow() == before)
        Q_EMIT rowClicked(under);
    keepHeldRow();
}

void BoardList::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the button down moves the highlight as clicks do.
    QListWidget::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        keepHeldRow();
}

void BoardList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const int under = indexAt(event->position().toPoint()).row();
    QListWidget::mouseDoubleClickEvent(event);
    // A double-click on a row the first click could not select (a free slot)
    // acts on no one, not on the row the highlight went back to.
    const int row = selectedRow();
    Q_EMIT rowDoubleClicked(under == row ? row : -1);
}

} // namespace velmir
