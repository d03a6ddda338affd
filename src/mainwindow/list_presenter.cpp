#include "mainwindow/list_presenter.h"

#include "board/board_codec.h"
#include "mainwindow/row_colors.h"
#include "platform/clock.h"

namespace velmir {

RowLook RowLook::of(const LocalSettings& s) {
    RowLook look;
    look.nameWidth = s.Col1Width;
    look.phoneWidth = s.Col2Width;
    look.noteWidth = s.Col3Width;
    look.inFill = statusFillColor("IN", s);
    look.inInk = statusTextColor("IN", s);
    look.outFill = statusFillColor("OUT", s);
    look.outInk = statusTextColor("OUT", s);
    look.selection = s.SelectionBoxColor;
    look.backByText = s.BackByText;
    return look;
}

ListPresenter::ListPresenter(BoardStore& store, BoardView& view)
    : store_(store), view_(view), journal_(store.folder()) {
    store_.addObserver(*this);
}

ListPresenter::~ListPresenter() {
    store_.removeObserver(*this);
}

void ListPresenter::setLook(const RowLook& look) {
    view_.setSelectionColor(look.selection);
    if (look == look_)
        return;
    look_ = look;
    rowsStale_ = true;
    if (rows_.empty())
        return;
    for (int n = 1; n <= MaxStaff; ++n)
        rows_[static_cast<std::size_t>(n - 1)] = rowOf(n);
    rowsStale_ = false;
    view_.showRows(rows_);
}

BoardRow ListPresenter::rowOf(int slot) const {
    const StaffRecord& r = store_.board().slot(slot);
    BoardRow row;
    row.text = rowText(r, look_.nameWidth, look_.phoneWidth, look_.noteWidth);
    row.status = r.InOut;
    // "IN" and "OUT" (exact) take the user's colours; any other status is
    // black on white.
    if (r.InOut == "IN") {
        row.fill = look_.inFill;
        row.ink = look_.inInk;
    } else if (r.InOut == "OUT") {
        row.fill = look_.outFill;
        row.ink = look_.outInk;
    }
    row.tip = rowTip(r, look_.backByText, timesOf(slot));
    return row;
}

RowTimes ListPresenter::timesOf(int slot) const {
    if (!store_.recordInUse(slot))
        return {};
    return rowTimes(
        presenceTimes(store_.board().slot(slot), look_.backByText, journal_, store_.clock()),
        store_.clock());
}

bool ListPresenter::lookAtJournal() {
    journal_.changeFolder(store_.folder());
    JournalFollower::Change change = journal_.look();
    change.all = change.all || journalNews_.all;
    change.names.insert(change.names.end(), journalNews_.names.begin(), journalNews_.names.end());
    journalNews_ = {};
    // A back-by time passes on the minute: every row is looked at again once
    // a minute, otherwise only those of the people the new lines name.
    const std::int64_t minute = store_.clock().unixSeconds() / 60;
    const bool newMinute = minute != lookMinute_;
    lookMinute_ = minute;
    if (rows_.size() != static_cast<std::size_t>(MaxStaff) || (!change.any() && !newMinute))
        return false;
    bool changed = false;
    for (int n = 1; n <= store_.board().NumReg && n <= MaxStaff; ++n) {
        const StaffRecord& r = store_.board().slot(n);
        if (!newMinute && !change.touches(journalName(r)))
            continue;
        if (rowTip(r, look_.backByText, timesOf(n)) != rows_[static_cast<std::size_t>(n - 1)].tip) {
            refreshRow(n);
            changed = true;
        }
    }
    return changed;
}

void ListPresenter::cycleEnded() {
    lookAtJournal();
}

void ListPresenter::refreshRow(int slot) {
    if (slot < 1 || slot > MaxStaff)
        return;
    BoardRow row = rowOf(slot);
    if (!rows_.empty())
        rows_[static_cast<std::size_t>(slot - 1)] = row;
    view_.replaceRow(slot, row);
}

int ListPresenter::selectedRecord() const {
    return store_.recordInUse(current_) ? current_ : 0;
}

void ListPresenter::click(int row) {
    if (row >= 0 && row < store_.board().NumReg)
        current_ = row + 1;
}

void ListPresenter::selectSlot(int slot) {
    view_.selectRow(slot);
    current_ = slot;
}

void ListPresenter::showSelection() {
    if (current_ >= 1 && current_ <= MaxStaff)
        view_.selectRow(current_);
}

void ListPresenter::cycleStarting() {
    view_.stopIconTimer();
}

void ListPresenter::boardChanged(const BoardChange& change) {
    if (change.look) {
        // Another copy's change: its rows are built with what the journal
        // holds by now (the copy writes its lines just after its board). A
        // cycle's own lines are read once it has ended.
        journal_.changeFolder(store_.folder());
        journalNews_ = journal_.look();
    }
    if (change.look && !rowsStale_ && rows_.size() == static_cast<std::size_t>(MaxStaff)) {
        // A look at the file: only the rows that changed, and the selection
        // stays where the user put it.
        for (int n = 1; n <= MaxStaff; ++n)
            if (change.slots.test(static_cast<std::size_t>(n - 1)))
                refreshRow(n);
        return;
    }
    if (rows_.size() != static_cast<std::size_t>(MaxStaff)) {
        rows_.resize(MaxStaff);
        rowsStale_ = true;
    }
    for (int n = 1; n <= MaxStaff; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        if (rowsStale_ || change.slots.test(i))
            rows_[i] = rowOf(n);
    }
    rowsStale_ = false;
    view_.showRows(rows_);
    if (!change.read || change.look)
        return; // an emptied board, or a look at the file: the selection stays
    // A read ends on the user's own row whenever the name is on the board.
    if (change.refresh)
        current_ = 1;
    if (change.ownFound)
        current_ = store_.ownIndex();
    view_.selectRow(current_);
}

} // namespace velmir
