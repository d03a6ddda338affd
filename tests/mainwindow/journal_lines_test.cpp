// Each operation that changes the board, and the lines it leaves in the
// change journal: the window's, velmir-board set, the administrator's new
// list, the daily reset and the schedules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/board_tool_set.h"
#include "board/change_journal.h"
#include "mainwindow/main_window_fixture.h"
#include "platform/shared_file.h"

namespace velmir {
namespace {

using testing::OfficeBoard;
using testing::OfficeOptions;
using testing::OfficeTest;
using testing::readText;

// "program cause slot name field old -> new" for each line of the journal.
std::vector<std::string> journalLines(const std::string& folder) {
    // The journal is read once as a whole and decoded line by line; a line the decoder rejects is
    // kept with an "undecodable: " prefix rather than dropped, so a bad line fails the comparison
    // and shows its raw text.
    std::vector<std::string> out;
    std::istringstream in(readText(folder + "/staffx.jnl"));
    for (std::string line; std::getline(in, line);) {
        const std::optional<JournalEntry> e = decodeJournalLine(line);
        if (!e) {
            out.push_back("undecodable: " + line);
            continue;
        }
        // Empty values stay empty in the joined text, so a cleared note reads "note Out to lunch
        // -> " and an empty old value leaves two spaces, as in "backBy  -> 2:15".
        out.push_back(e->program + " " + e->cause + " " + std::to_string(e->slot) + " " + e->name +
                      " " + e->field + " " + e->oldValue + " -> " + e->newValue);
    }
    return out;
}

// Re-exports the fixture's protected members so that the free functions in Operations, which only
// receive an Office&, can reach the clock, the logic, the note dialog and setStatusInMemory.
class Office : public OfficeTest {
  public:
    using OfficeTest::clock;
    using OfficeTest::logic;
    using OfficeTest::noteDialog;
    using OfficeTest::setStatusInMemory;
    // Gives those functions the board folder, which otherwise stays protected.
    std::string boardFolderPath() const { return boardFolder; }

    // The administrator's OK with the list as this copy holds it, changed.
    NewListOutcome newList(const std::function<void(NewList&)>& change) {
        // Starts from the board this copy holds in memory, so any edit not yet written travels
        // with the administrator's list.
        NewList list;
        list.board = session.store().board();
        // Each slot n is first recorded as coming from slot n under its current name; origins is
        // indexed from zero, so slot n's origin sits at n - 1. The change then edits board and
        // origins together, and the journal compares each slot with its origin.
        for (int n = 1; n <= list.board.NumReg; ++n)
            list.origins[static_cast<std::size_t>(n - 1)] = {n, list.board.slot(n).Name};
        change(list);
        return session.store().writeNewList(list);
    }
};

// prepare edits the office options and board lines before they are written and the program starts;
// run acts after the start; lines are the expected journal, in order.
struct Operation {
    const char* name;
    std::function<void(OfficeOptions&, std::vector<std::string>& board, Office&)> prepare;
    std::function<void(Office&)> run;
    std::vector<std::string> lines;
};

// The prepare step for cases that use the default office as it stands.
void none(OfficeOptions&, std::vector<std::string>&, Office&) {}

// Each expected line reads program, cause (edit, reset, schedule or admin), slot, name, field,
// then old -> new.
const Operation Operations[] = {
    {"double-click on a person In",
     none,
     [](Office& o) { o.logic.toggleStatus(1); },
     {"velmir edit 2 Vev status IN -> OUT"}},
    {"double-click on the user's own record, Out: In, and the note cleared",
     none,
     [](Office& o) { o.logic.toggleStatus(0); },
     {"velmir edit 1 Rev Uraru status OUT -> IN", "velmir edit 1 Rev Uraru note Out to lunch -> "}},
    {"Lock",
     none,
     [](Office& o) {
         o.logic.select(3);
         o.logic.toggleLock();
     },
     {"velmir edit 4 Ann lock unlocked -> locked"}},
    {"Back by, later: the time only",
     none,
     [](Office& o) {
         o.logic.select(3);
         o.logic.stepBackBy(Direction::Up);
     },
     {"velmir edit 4 Ann backBy  -> 2:15"}},
    {"Back by, removed",
     [](OfficeOptions&, std::vector<std::string>& board, Office&) {
         // Ann starts with a back-by time of 2:30, so removing it journals 2:30 as the old value.
         board[4] = "|1 Ann|2 204|3Dentist Back by 2:30|4OUT|532|6 |7 |8 |9";
     },
     [](Office& o) {
         o.logic.select(3);
         o.logic.removeBackBy();
     },
     {"velmir edit 4 Ann backBy 2:30 -> "}},
    {"Backspace clears the note, its back-by time with it",
     [](OfficeOptions&, std::vector<std::string>& board, Office&) {
         // The same starting note; Backspace clears it, so the note and its back-by time each get
         // their own line, the note first.
         board[4] = "|1 Ann|2 204|3Dentist Back by 2:30|4OUT|532|6 |7 |8 |9";
     },
     [](Office& o) {
         o.logic.select(3);
         o.logic.pressKey({KeyBackspace, false});
     },
     {"velmir edit 4 Ann note Dentist Back by 2:30 -> ", "velmir edit 4 Ann backBy 2:30 -> "}},
    {"a preset note",
     none,
     [](Office& o) {
         o.logic.select(1);
         o.logic.pickPresetNote(0);
     },
     {"velmir edit 2 Vev note  -> Out to lunch"}},
    {"a typed note",
     none,
     [](Office& o) {
         o.logic.select(1);
         o.noteDialog.answers.push_back("Upstairs");
         o.logic.editNote();
     },
     {"velmir edit 2 Vev note  -> Upstairs"}},
    {"velmir-board set",
     none,
     [](Office& o) {
         // boardSet runs inside this process; "ann" in lower case matches Ann in slot 4, and the
         // three changes are journaled under velmir-board in the order status, note, lock.
         SetRequest req;
         req.folder = o.boardFolderPath();
         req.who = "ann";
         req.status = SetRequest::Status::In;
         req.note = "Back soon";
         req.lock = SetRequest::LockChange::Lock;
         std::ostringstream out, err;
         ASSERT_EQ(boardSet(req, out, err), 0) << err.str();
     },
     {"velmir-board edit 4 Ann status OUT -> IN",
      "velmir-board edit 4 Ann note Dentist -> Back soon",
      "velmir-board edit 4 Ann lock unlocked -> locked"}},
    {"the daily reset: unlocked people who were not In with no note",
     [](OfficeOptions& options, std::vector<std::string>&, Office& o) {
         // Moving the clock to day 6 makes the daily reset run at start; the expected lines show
         // only slots 1 and 4 changed.
         options.dailyReset = "AllToReset";
         o.clock.time.day = 6;
     },
     [](Office&) {},
     {"velmir reset 1 Rev Uraru status OUT -> IN", "velmir reset 1 Rev Uraru note Out to lunch -> ",
      "velmir reset 4 Ann status OUT -> IN", "velmir reset 4 Ann note Dentist -> "}},
    {"a schedule item, with its lock",
     [](OfficeOptions&, std::vector<std::string>&, Office& o) {
         // Of the two items, only the one dated 20010305 changes Vev, giving the three lines below
         // with the lock among them; the item dated 20010309 leaves no line.
         std::ofstream(o.boardFolderPath() + "/2.SCH", std::ios::binary)
             << "20010305 > Away\r\n20010309   Later\r\n";
     },
     [](Office&) {},
     {"velmir schedule 2 Vev status IN -> OUT", "velmir schedule 2 Vev note  -> Away",
      "velmir schedule 2 Vev lock unlocked -> locked"}},
    {"the daily reset, then a schedule item of the same person",
     [](OfficeOptions& options, std::vector<std::string>&, Office& o) {
         // The schedule's lines take Ann as the reset left her, IN with no note, so their old
         // values are IN and empty.
         options.dailyReset = "AllToReset";
         o.clock.time.day = 6;
         std::ofstream(o.boardFolderPath() + "/4.SCH", std::ios::binary) << "20010306   Away\r\n";
     },
     [](Office&) {},
     {"velmir reset 1 Rev Uraru status OUT -> IN", "velmir reset 1 Rev Uraru note Out to lunch -> ",
      "velmir reset 4 Ann status OUT -> IN", "velmir reset 4 Ann note Dentist -> ",
      "velmir schedule 4 Ann status IN -> OUT", "velmir schedule 4 Ann note  -> Away"}},
    {"the administrator adds a person",
     none,
     [](Office& o) {
         // Growing NumReg to 5 and filling slot 5 journals name and phone with empty old values;
         // the stored leading spaces are not in the journal, so " Zed" shows as Zed.
         ASSERT_TRUE(o.newList([](NewList& l) {
                          l.board.NumReg = 5;
                          l.board.slot(5) = StaffRecord{" Zed", " 205", " ", "IN", LockOff};
                      }).written);
     },
     {"velmir admin 5 Zed name  -> Zed", "velmir admin 5 Zed phone  -> 205"}},
    {"the administrator renames a person and changes a phone number",
     none,
     [](Office& o) {
         ASSERT_TRUE(o.newList([](NewList& l) {
                          l.board.slot(2).Name = " Vevina";
                          l.board.slot(4).Phone = " 299";
                      }).written);
     },
     {"velmir admin 2 Vevina name Vev -> Vevina", "velmir admin 4 Ann phone 204 -> 299"}},
    {"the administrator deletes a person: the one after moves up",
     none,
     [](Office& o) {
         // Lou's origin (slot 3) goes to removed, Ann's record and origin move up to slot 3 and
         // slot 4 is emptied; the journal reports Ann's move as "slot 4 -> 3" and Lou's removal as
         // his name going to empty, both at slot 3.
         ASSERT_TRUE(o.newList([](NewList& l) {
                          l.removed.push_back(l.origins[2]);
                          l.board.slot(3) = l.board.slot(4);
                          l.origins[2] = l.origins[3];
                          l.board.slot(4) = StaffRecord{};
                          l.origins[3] = {};
                          l.board.NumReg = 3;
                      }).written);
     },
     {"velmir admin 3 Ann slot 4 -> 3", "velmir admin 3 Lou name Lou -> "}},
    {"the administrator's list carries an edit of this copy not yet written",
     none,
     [](Office& o) {
         // Vev goes OUT only in memory; the unchanged list carries that edit, and it is journaled
         // as an edit of this copy, not as an admin change.
         o.setStatusInMemory(2, "OUT");
         ASSERT_TRUE(o.newList([](NewList&) {}).written);
     },
     {"velmir edit 2 Vev status IN -> OUT"}},
};

class JournalLines : public Office, public ::testing::WithParamInterface<Operation> {};

TEST_P(JournalLines, EachOperationWritesTheLinesOfWhatItChanged) {
    const Operation& op = GetParam();
    OfficeOptions options;
    std::vector<std::string> board = OfficeBoard;
    // prepare runs before writeOffice so its options and board lines are in the files the start
    // reads.
    op.prepare(options, board, *this);
    writeOffice(options, board);
    ASSERT_TRUE(logic.start({iniFolder, "d"}, "", heldPath(logFile)));
    op.run(*this);
    EXPECT_EQ(journalLines(boardFolder), op.lines);

    // Every line of the program's own is stamped with its clock (UTC) and
    // names this user and computer.
    const JournalActor me = JournalActor::ofThisProcess("velmir");
    std::istringstream in(readText(boardFolder + "/staffx.jnl"));
    for (std::string line; std::getline(in, line);) {
        const std::optional<JournalEntry> e = decodeJournalLine(line);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->login, me.login);
        EXPECT_EQ(e->computer, me.computer);
        if (e->program == "velmir") {
            EXPECT_EQ(isoUtc(e->time),
                      clock.time.day == 6 ? "2001-03-06T14:05:00Z" : "2001-03-05T14:05:00Z");
        }
    }
}

// Cases are named by index because gtest parameter names may hold only letters, digits and
// underscores, and the operation names have spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Operations, JournalLines, ::testing::ValuesIn(Operations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST_F(Office, WhatACopyOnlyReadsOrCouldNotWriteLeavesNoLine) {
    ASSERT_TRUE(start());
    // Another copy's change, read here: not this copy's line to write.
    changeInFile(2, [](StaffRecord& r, BoardFileHeader&) { r.InOut = "OUT"; });
    logic.refresh();
    EXPECT_FALSE(std::filesystem::exists(boardFolder + "/staffx.jnl"));

    // An edit that cannot be written (the folder is busy) writes no line;
    // the cycle that writes it later writes its line once, against the file
    // as that cycle read it.
    {
        // Holding staffx.lck keeps the folder busy, so the lock edit stays pending and writes
        // nothing yet.
        FolderLock other(heldPath(boardFolder + "/staffx.lck"));
        ASSERT_TRUE(other.held());
        logic.select(3);
        logic.toggleLock();
        EXPECT_FALSE(std::filesystem::exists(boardFolder + "/staffx.jnl"));
    }
    // Another copy changes Ann's note in the file meanwhile; by the time the journal is read, the
    // pending lock has its single line and the other copy's note change has none.
    changeInFile(4, [](StaffRecord& r, BoardFileHeader&) { r.Note = "Dentist Back by 4:00"; });
    EXPECT_EQ(journalLines(boardFolder),
              std::vector<std::string>{"velmir edit 4 Ann lock unlocked -> locked"});
}

TEST_F(Office, TheOfficeOptionDecidesWhetherLinesAreWritten) {
    ASSERT_TRUE(start());
    // KeepDays=0 is appended to the office options after start; the next edit still reaches the
    // board file, yet no journal file appears, so the option is read again after start.
    std::ofstream(boardFolder + "/adminx.cfg", std::ios::binary | std::ios::app)
        << "[Journal]\r\nKeepDays=0\r\n";
    logic.toggleStatus(1);
    EXPECT_EQ(fileSlot(2).InOut, "OUT");
    EXPECT_FALSE(std::filesystem::exists(boardFolder + "/staffx.jnl"));
}

} // namespace
} // namespace velmir
