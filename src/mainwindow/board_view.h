#pragma once
// What the list presenter tells the main list. The main window implements
// it; tests use a recording one.
#include <string>
#include <vector>

#include "settings/palette.h"

namespace velmir {

// One row of the list, whole: what it says and how it is painted.
struct BoardRow {
    std::string text;   // Windows-1252: name, phone, lock character and note
    std::string status; // the slot's InOut ("IN", "OUT", ...), for readers of the row
    Rgb fill = White;   // the band behind the text
    Rgb ink = Black;    // the text
    std::string tip;    // UTF-8: since when the status has stood (empty: unknown)

    bool operator==(const BoardRow&) const = default;
};

class BoardView {
  public:
    virtual ~BoardView() = default;
    // Replace the whole list: rows[0] is slot 1. Always MaxStaff rows.
    virtual void showRows(const std::vector<BoardRow>& rows) = 0;
    // Replace the row of one slot (1-based).
    virtual void replaceRow(int slot, const BoardRow& row) = 0;
    // Select the row of one slot (1-based).
    virtual void selectRow(int slot) = 0;
    // The colour of the two lines that mark the selected row.
    virtual void setSelectionColor(Rgb color) = 0;
    // Every cycle stops the icon-flashing timer.
    virtual void stopIconTimer() = 0;
};

class SilentBoardView : public BoardView {
  public:
    void showRows(const std::vector<BoardRow>&) override {}
    void replaceRow(int, const BoardRow&) override {}
    void selectRow(int) override {}
    void setSelectionColor(Rgb) override {}
    void stopIconTimer() override {}
};

} // namespace velmir
