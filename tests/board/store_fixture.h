#pragma once
// A board folder in a temporary folder, filled from tests/data/store, and
// copies of the program (a BoardStore each, with its own settings, dialogs,
// clock, list and debug log) working on it.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_codec.h"
#include "board/board_store.h"
#include "board/record_edits.h"
#include "mainwindow/list_presenter.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "settings/local_settings.h"
#include "support/log_lines.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace velmir::testing {

inline std::string fixture(const std::string& name) {
    return testData("store/" + name);
}

class RecordingBoardView : public BoardView {
  public:
    std::vector<std::string> rows; // the rows' texts
    std::vector<BoardRow> boardRows;
    int selected = 0;
    int shows = 0;
    int iconStops = 0;
    Rgb selectionColor = 0;
    // What the list was told, in order: "show", "select 3", "stop".
    std::vector<std::string> events;

    void showRows(const std::vector<BoardRow>& r) override {
        boardRows = r;
        rows.clear();
        for (const BoardRow& row : r)
            rows.push_back(row.text);
        ++shows;
        events.push_back("show");
    }
    void replaceRow(int slot, const BoardRow& row) override {
        boardRows.at(static_cast<std::size_t>(slot - 1)) = row;
        rows.at(static_cast<std::size_t>(slot - 1)) = row.text;
    }
    void selectRow(int slot) override {
        selected = slot;
        events.push_back("select " + std::to_string(slot));
    }
    void setSelectionColor(Rgb color) override { selectionColor = color; }
    void stopIconTimer() override {
        ++iconStops;
        events.push_back("stop");
    }
};

class BoardDir {
  public:
    TempFolder dir;

    std::string held() const { return heldPath(dir.path()); }
    void put(const std::string& fixtureName, const std::string& as = "staffx.dat") const {
        dir.write(as, fixture(fixtureName));
    }
    std::string text(const std::string& name = "staffx.dat") const { return dir.read(name); }
    std::vector<std::string> lines(const std::string& name = "staffx.dat") const {
        return splitBoardLines(text(name), 1 + MaxStaff);
    }
    // Slot n as stored in the file.
    StaffRecord slot(int n, const std::string& name = "staffx.dat") const {
        StaffRecord r;
        decodeSlot(lines(name)[static_cast<std::size_t>(n)], r);
        return r;
    }
};

// One running copy of the program: its store, and the presenter of its list.
class Copy {
  public:
    explicit Copy(const BoardDir& folder, std::string ownName = " Nobody Here")
        : log(true, heldPath(logDir.file("velmir.dbg"))),
          store(velmir::BoardFolder{settingsFor(folder, ownName).StaffPath}, ownName, dialogs, log,
                clock) {
        list.setLook(RowLook::of(settings));
        log.write("Start");
    }

    TempFolder logDir;
    LocalSettings settings;
    RecordingDialogs dialogs;
    DebugLog log;
    FixedClock clock{LocalTime{2001, 3, 5, 9, 0, 0}};
    RecordingBoardView view;
    BoardStore store;
    ListPresenter list{store, view};
    CycleOutcome last; // of the last edit

    // The text of every row as the board in memory makes it now.
    std::vector<std::string> allRows() const {
        std::vector<std::string> texts;
        for (int n = 1; n <= MaxStaff; ++n)
            texts.push_back(list.rowOf(n).text);
        return texts;
    }
    void setRowWidths(int name, int phone, int note) {
        RowLook look = list.look();
        look.nameWidth = name;
        look.phoneWidth = phone;
        look.noteWidth = note;
        list.setLook(look);
    }

    // The debug log's lines after "Start".
    std::vector<std::string> logLines() const {
        return logLinesAfterStart(logDir.read("velmir.dbg"));
    }
    void clearLog() { log.write("Start"); }
    int count(const std::string& logLine) const {
        int n = 0;
        for (const auto& l : logLines())
            n += l == logLine;
        return n;
    }

    // An edit of the note decided on the record shown, handed to the store
    // and left pending (applied to the board in memory).
    void pend(int n, const std::string& note) {
        record::Edit e;
        e.name = store.board().slot(n).Name;
        e.note = note;
        e.evenIfLocked = true;
        store.addEdit(n, e);
    }
    // A daily reset decided for the next day (the file's reset date is
    // earlier), waiting for the next cycle.
    void decideResetTomorrow() {
        clock.time.day += 1;
        store.prepareDailyReset(ResetPolicy::AllToReset);
    }

    // An edit of the note decided on the record shown, handed to the store,
    // then a cycle. Like a schedule item's, it applies to a locked record
    // too, so that any slot of the fixture can be edited.
    CycleResult edit(int n, const std::string& note) {
        record::Edit e;
        e.name = store.board().slot(n).Name;
        e.note = note;
        e.evenIfLocked = true;
        store.addEdit(n, e);
        last = store.update();
        return last.result;
    }

  private:
    const LocalSettings& settingsFor(const BoardDir& folder, const std::string& ownName) {
        settings.StaffPath = folder.held();
        settings.Col1Width = 20;
        settings.Col2Width = 10;
        settings.Col3Width = 70;
        settings.DefaultStaffName = ownName;
        return settings;
    }
};

} // namespace velmir::testing
