#pragma once
// What the board cycle tells the main list. The main window implements it;
// tests and the command-line tool use a recording or silent one.
#include <string>
#include <vector>

namespace velmir {

class BoardView {
  public:
    virtual ~BoardView() = default;
    // Replace the whole list: rows[0] is slot 1. Always MaxStaff rows.
    virtual void showRows(const std::vector<std::string>& rows) = 0;
    // Replace the row of one slot (1-based).
    virtual void replaceRow(int slot, const std::string& text) = 0;
    // Select the row of one slot (1-based).
    virtual void selectRow(int slot) = 0;
    // Every cycle stops the icon-flashing timer.
    virtual void stopIconTimer() = 0;
};

class SilentBoardView : public BoardView {
  public:
    void showRows(const std::vector<std::string>&) override {}
    void replaceRow(int, const std::string&) override {}
    void selectRow(int) override {}
    void stopIconTimer() override {}
};

} // namespace velmir
