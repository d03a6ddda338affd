#pragma once
// ListBox1, the board list of the main window: one row per board slot, each
// painted in the colours of the slot's status with engraved separators, the
// selected row marked by two thick lines in the user's selection colour.
#include <functional>
#include <string>
#include <vector>

#include <QListWidget>

#include "mainwindow/board_view.h"

namespace velmir {

inline constexpr int ListRowHeight = 19;
// Width of a row: wider than the list, so that long rows scroll into view.
inline constexpr int ListScrollExtent = 697;

// What a key pressed in the list is for.
enum class ListKeyKind {
    KeyMap,   // the main window's keyboard map (letters, digits, Backspace, ...)
    Navigate, // the list's own selection movement
    Activate, // Enter or Space: as a double-click on the selected row
    Menu,     // the menu key or Shift+F10: as a right click on the selected row
    Ignore
};
struct ListKey {
    ListKeyKind kind = ListKeyKind::Ignore;
    int key = 0; // for KeyMap: 'A'..'Z', '0'..'9', KeyBackspace, KeyDelete or KeyF1
    bool ctrl = false;
};
// Letters arrive as capitals whatever the Shift state. Keys with Alt are
// left to the system.
ListKey listKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

class BoardList : public QListWidget {
    Q_OBJECT
  public:
    explicit BoardList(QWidget* parent = nullptr);

    // What a screen reader reads for a slot's row (UTF-8), taken whenever a
    // row is set; unset, it reads the row's text.
    void setSpokenRow(std::function<std::string(int slot)> spokenRow);

    // Whole rows, as the list's presenter builds them; row r shows slot r + 1.
    void setRows(const std::vector<BoardRow>& rows);
    void setRow(int row, const BoardRow& boardRow);
    // The colour of the selected row's two lines.
    void setSelectionColor(Rgb color);
    // The slot status ("IN", "OUT", ...) of row r, as last set.
    std::string statusOfRow(int row) const;
    // Selects a row without counting as the user's click.
    void selectRowQuietly(int row);
    // The row the program holds as selected. When the user moves the
    // highlight to a row the program does not take (a free slot past the last
    // person), the highlight goes back there quietly, so that what is shown
    // selected is always what the next operation acts on.
    void setHeldRow(std::function<int()> heldRow);
    int selectedRow() const;

    // Paints row index (its text and the separators) into rect.
    void paintRow(QPainter& p, int index, const QRect& rect) const;
    // The two thick lines of the selected row.
    void paintSelection(QPainter& p, const QRect& rect) const;

  Q_SIGNALS:
    void rowClicked(int row);       // a click on a row, or any change of selection by the user
    void rowDoubleClicked(int row); // the selected row when it was hit, else -1
    void rightPressed(int row, QPoint globalPos); // the row under the pointer, -1 for none
    void keyPressed(int key, bool ctrl);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    QRect lineSpan(const QRect& itemRect) const;
    void updateAround(const QModelIndex& index);
    void keepHeldRow();

    void speak(int row);

    std::function<std::string(int)> spokenRow_;
    std::function<int()> heldRow_;
    Rgb selectionColor_ = Red;
    bool quiet_ = false;
};

} // namespace velmir
