#pragma once
// The main list's presenter: turns the board's records into whole rows (the
// text from the column widths, the status and its colours), holds the
// selected slot (CurrentIndex) and the rule that a read ends on the user's
// own row, and hands the view whole rows. It learns from the board store
// which slots changed, so that a cycle rebuilds only their rows, and from the
// change journal since when each status has stood. Qt-free.
#include <vector>

#include "board/board_store.h"
#include "board/change_journal.h"
#include "mainwindow/board_view.h"
#include "mainwindow/row_sentence.h"
#include "settings/local_settings.h"

namespace velmir {

// How rows look: the widths of the three text columns and the colours of the
// user's settings.
struct RowLook {
    int nameWidth = 0;
    int phoneWidth = 0;
    int noteWidth = 0;
    Rgb inFill = White;
    Rgb inInk = Black;
    Rgb outFill = White;
    Rgb outInk = Black;
    Rgb selection = Red;
    std::string backByText; // the user's back-by words (Windows-1252)

    static RowLook of(const LocalSettings& settings);
    bool operator==(const RowLook&) const = default;
};

class ListPresenter : public BoardObserver {
  public:
    // Observes store until destroyed.
    ListPresenter(BoardStore& store, BoardView& view);
    ~ListPresenter() override;
    ListPresenter(const ListPresenter&) = delete;
    ListPresenter& operator=(const ListPresenter&) = delete;

    // New widths or colours: the view gets the selection colour, and the rows
    // again once any have been shown.
    void setLook(const RowLook& look);
    const RowLook& look() const { return look_; }

    // The row of a slot (1-based) as the board holds it now.
    BoardRow rowOf(int slot) const;
    // The rows as last handed to the view (MaxStaff once any were shown).
    const std::vector<BoardRow>& rows() const { return rows_; }
    // Rebuilds one slot's row and hands it to the view (after an edit).
    void refreshRow(int slot);

    // What the change journal tells of a slot's row, as last looked at.
    RowTimes timesOf(int slot) const;
    // Looks at what the change journal has added, and hands the view every
    // row whose times now read otherwise (a back-by time that has passed
    // meanwhile too). True when any row changed.
    bool lookAtJournal();

    // CurrentIndex: the selected slot, 1..MaxStaff.
    int currentIndex() const { return current_; }
    // Takes slot as selected without telling the view (it shows it already).
    void setCurrentIndex(int slot) { current_ = slot; }
    // CurrentIndex when it is a record in use, else 0.
    int selectedRecord() const;
    // The user selected the 0-based row: taken when it holds a record in use
    // (a blank row past the last person keeps the selection where it was).
    void click(int row);
    // Selects slot and shows it selected (a right-click).
    void selectSlot(int slot);
    // Shows CurrentIndex selected, when it is a slot.
    void showSelection();

    // BoardObserver
    void cycleStarting() override;
    void boardChanged(const BoardChange& change) override;
    void cycleEnded() override;

  private:
    BoardStore& store_;
    BoardView& view_;
    RowLook look_;
    std::vector<BoardRow> rows_;
    bool rowsStale_ = true; // every row is rebuilt at the next change
    int current_ = 1;
    JournalFollower journal_;
    // What a look at the journal found that no row has been checked against.
    JournalFollower::Change journalNews_;
    std::int64_t lookMinute_ = -1; // the minute of the last look at the journal
};

} // namespace velmir
