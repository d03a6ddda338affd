// velmir-board journal and history, and the journal as real processes write
// it: two of them changing one person at once, and a write that fails.
#include "app/board_tool_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "app/board_tool.h"
#include "board/change_journal.h"
#include "board/store_fixture.h"
#include "platform/shared_file.h"
#include "support/child_process.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::BoardDir;

struct ToolRun {
    int rc;
    std::string out, err;
};

// Unlike the init test's helper, this takes the arguments by value.
ToolRun tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int rc = runBoardTool(args, out, err);
    return {rc, out.str(), err.str()};
}

// Seconds since the Unix epoch of a UTC moment in one fixed month and year, given by day, hour and
// minute.
std::int64_t utc(int day, int hour, int minute) {
    return unixSecondsOfUtc({2026, 12, day, hour, minute, 0});
}

// Every entry made here has the same computer, login, program and cause; only the time, slot,
// name, field and values differ.
JournalEntry line(std::int64_t time, int slot, std::string name, std::string field,
                  std::string oldValue, std::string newValue) {
    JournalEntry e;
    e.time = time;
    e.computer = "pc-7";
    e.login = "ann";
    e.program = "velmir";
    e.cause = "edit";
    e.slot = slot;
    e.name = std::move(name);
    e.field = std::move(field);
    e.oldValue = std::move(oldValue);
    e.newValue = std::move(newValue);
    return e;
}

// The fixture board (Ann Lee, Bo Chan, Cy Dunn) with a journal of four days.
class History : public ::testing::Test {
  protected:
    BoardDir folder;
    // Entry 1 holds an escape and a newline to test how output is escaped. Entries 3 and 4 are
    // names that differ only in case, for the ambiguity check.
    std::vector<JournalEntry> lines = {
        line(utc(8, 9, 0), 2, "Bo Chan", "status", "IN", "OUT"),
        line(utc(9, 9, 0), 3, "Cy Dunn", "note", "", "Dentist \x1b[2J\nrm -rf"),
        line(utc(10, 9, 0), 2, "Bo Chan", "status", "OUT", "IN"),
        line(utc(11, 9, 0), 4, "Ann", "name", "", "Ann"),
        line(utc(11, 9, 5), 5, "ANN", "name", "", "ANN"),
    };
    void SetUp() override {
        folder.put("board.dat");
        std::string text;
        for (const JournalEntry& e : lines)
            text += encodeJournalLine(e);
        // The old journal holds the first line; the journal the rest, and
        // the torn end of a line whose writer stopped.
        const std::size_t first = text.find('\n') + 1;
        folder.dir.write("staffx.jnl.1", text.substr(0, first));
        // The last line has no newline. The case with no arguments expects only the five whole
        // lines, so history leaves out the torn end.
        folder.dir.write("staffx.jnl", text.substr(first) + "2026-12-11T10:00:00Z\tpc");
    }
    // The expected output: the chosen lines encoded in the order given.
    std::string tsv(std::initializer_list<std::size_t> which) const {
        std::string out;
        for (std::size_t i : which)
            out += encodeJournalLine(lines[i]);
        return out;
    }
};

TEST_F(History, PrintsTheLinesOfWhomAndFromWhenItIsAsked) {
    const std::string path = folder.dir.path();
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // A bare date starts at the beginning of that day. One second past entry 2's time drops entry
    // 2, and an offset of +00:00 is accepted.
    const Case cases[] = {
        {{}, tsv({0, 1, 2, 3, 4})},
        {{"bo chan"}, tsv({0, 2})},
        {{"3"}, tsv({1})},   // the person in slot 3 now
        {{"Ann"}, tsv({3})}, // the name as written first
        {{"--since", "2026-12-10"}, tsv({2, 3, 4})},
        {{"--since", "2026-12-10T09:00:01Z"}, tsv({3, 4})},
        {{"Bo Chan", "--since", "2026-12-09T09:00+00:00"}, tsv({2})},
        {{"Ann Lee"}, ""}, // on the board, with no line yet
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"history", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = tool(args);
        EXPECT_EQ(r.rc, ExitOk) << r.err;
        EXPECT_EQ(r.out, c.out) << args.back();
    }
    // The terminal never gets a control byte of a line.
    EXPECT_NE(tsv({1}).find("Dentist \\x1b[2J\\nrm -rf"), std::string::npos);

    // "ann" matches two names that differ only in case; the tool names both and refuses.
    const ToolRun ambiguous = tool({"history", path, "ann"});
    EXPECT_EQ(ambiguous.rc, ExitUsage);
    EXPECT_EQ(ambiguous.err, "velmir-board: history: \"ann\" matches \"ANN\", \"Ann\"; give the "
                             "name as written\n");
    const ToolRun nobody = tool({"history", path, "Dee"});
    EXPECT_EQ(nobody.rc, ExitUsage);
    EXPECT_EQ(nobody.err,
              "velmir-board: history: nobody called \"Dee\" is on the board or in the journal\n");
    // A slot number with nobody in it, and a time the tool cannot read, are both usage errors.
    EXPECT_EQ(tool({"history", path, "9"}).rc, ExitUsage);
    EXPECT_EQ(tool({"history", path, "--since", "last week"}).rc, ExitUsage);
}

TEST_F(History, CsvAndJsonHoldTheSameFields) {
    const ToolRun csv = tool({"history", folder.dir.path(), "3", "--format", "csv"});
    EXPECT_EQ(csv.out, "time,computer,login,program,cause,slot,name,field,old,new\r\n"
                       "2026-12-09T09:00:00Z,pc-7,ann,velmir,edit,3,Cy Dunn,note,,"
                       "Dentist \\x1b[2J\\nrm -rf\r\n");
    const ToolRun json = tool({"history", folder.dir.path(), "3", "--format", "json"});
    EXPECT_EQ(json.out, "[\n  {\"time\": \"2026-12-09T09:00:00Z\", \"computer\": \"pc-7\", "
                        "\"login\": \"ann\", \"program\": \"velmir\", \"cause\": \"edit\", "
                        "\"slot\": 3, \"name\": \"Cy Dunn\", \"field\": \"note\", \"old\": \"\", "
                        "\"new\": \"Dentist \\u001b[2J\\nrm -rf\"}\n]\n");
    // A person on the board with no lines gives an empty JSON array.
    EXPECT_EQ(tool({"history", folder.dir.path(), "Ann Lee", "--format", "json"}).out, "[]\n");
}

TEST(Journal, SaysAndSetsHowLongTheOfficeKeepsIt) {
    BoardDir folder;
    folder.put("board.dat");
    folder.dir.write("adminx.cfg", "[Options]\r\nDailyReset=NoReset\r\n");
    const std::string path = folder.dir.path();
    ToolRun r = tool({"journal", path});
    EXPECT_EQ(r.rc, ExitOk);
    // With no [Journal] section the journal is on, with 30 days, and neither file exists yet.
    EXPECT_EQ(r.out, "journal on: lines are kept 30 days\nstaffx.jnl: none\nstaffx.jnl.1: none\n");

    // This change writes a line into staffx.jnl, so the file exists when the journal is turned
    // off.
    ASSERT_EQ(tool({"set", path, "2", "--out"}).rc, ExitOk);
    r = tool({"journal", path, "--keep-days", "0"});
    EXPECT_EQ(r.rc, ExitOk);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "journal off: no changes are recorded");
    EXPECT_NE(r.out.find("(the lines recorded before stay until their files are removed)"),
              std::string::npos);
    // The setting goes into a new [Journal] section after the existing options, with CR LF ends.
    EXPECT_EQ(folder.dir.read("adminx.cfg"),
              "[Options]\r\nDailyReset=NoReset\r\n[Journal]\r\nKeepDays=0\r\n");
    const std::string journal = folder.dir.read("staffx.jnl");
    ASSERT_EQ(tool({"set", path, "2", "--in"}).rc, ExitOk);
    EXPECT_EQ(folder.dir.read("staffx.jnl"), journal); // off: no line more

    r = tool({"journal", path, "--keep-days", "7"});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "journal on: lines are kept 7 days");
    // -1 and 36501 are refused, so the accepted range includes 0 and 7 but not these.
    EXPECT_EQ(tool({"journal", path, "--keep-days", "-1"}).rc, ExitUsage);
    EXPECT_EQ(tool({"journal", path, "--keep-days", "36501"}).rc, ExitUsage);
    {
        // While this process holds the lock, the tool with --wait 0 gives up at once with
        // ExitBusy.
        FolderLock other(heldPath(folder.dir.file("staffx.lck")));
        ASSERT_TRUE(other.held());
        EXPECT_EQ(tool({"journal", path, "--keep-days", "1", "--wait", "0"}).rc, ExitBusy);
    }
    BoardDir empty;
    // A folder without a board is refused, and no options file is made for it.
    EXPECT_EQ(tool({"journal", empty.dir.path(), "--keep-days", "1"}).rc, ExitNoBoard);
    EXPECT_FALSE(empty.dir.exists("adminx.cfg"));
}

// Two processes change one person at once, one the note and the other the
// status: each line holds only what its own process changed, and the lines
// follow one another as the writes did.
TEST(JournalProcesses, EachLineHoldsOnlyWhatItsProcessChanged) {
    BoardDir folder;
    folder.put("board.dat");
    const std::string path = folder.dir.path();
    constexpr int Edits = 60;
    // Each thread runs the tool as its own process 60 times. --wait 60 lets each copy wait out the
    // other's lock.
    std::thread notes([&] {
        for (int i = 1; i <= Edits; ++i)
            EXPECT_EQ(testing::runTool({"set", path, "2", "--note", "note " + std::to_string(i),
                                        "--wait", "60"}),
                      0);
    });
    std::thread toggles([&] {
        for (int i = 1; i <= Edits; ++i)
            EXPECT_EQ(testing::runTool({"set", path, "Bo Chan", "--toggle", "--wait", "60"}), 0);
    });
    notes.join();
    toggles.join();

    // Grouping by field keeps each field's lines in file order, which is the order of the writes.
    std::map<std::string, std::vector<JournalEntry>> byField;
    std::istringstream in(folder.dir.read("staffx.jnl"));
    for (std::string text; std::getline(in, text);) {
        std::optional<JournalEntry> e = decodeJournalLine(text);
        ASSERT_TRUE(e) << text;
        EXPECT_EQ(e->program, "velmir-board");
        EXPECT_EQ(e->name, "Bo Chan");
        byField[e->field].push_back(*e);
    }
    EXPECT_EQ(byField.size(), 2u);
    ASSERT_EQ(byField["note"].size(), std::size_t{Edits});
    ASSERT_EQ(byField["status"].size(), std::size_t{Edits});
    // Each line's old value must be the previous line's new value. Notes go "" to "note 1", then
    // "note 1" to "note 2"; status goes IN to OUT, then OUT to IN.
    std::string note, status = "IN";
    for (int i = 0; i < Edits; ++i) {
        const JournalEntry& n = byField["note"][static_cast<std::size_t>(i)];
        EXPECT_EQ(n.oldValue, note);
        EXPECT_EQ(n.newValue, note = "note " + std::to_string(i + 1));
        const JournalEntry& s = byField["status"][static_cast<std::size_t>(i)];
        EXPECT_EQ(s.oldValue, status);
        EXPECT_EQ(s.newValue, status = status == "IN" ? "OUT" : "IN");
    }
    // The last note written was "note 60".
    EXPECT_EQ(folder.slot(2).Note, note);
}

TEST(JournalProcesses, AWriteThatFailsWritesNoLine) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a user's own files do not stop him here";
    BoardDir folder;
    folder.put("board.dat");
    // The lock and the journal exist beforehand and are writable by all, so the tool can lock the
    // board and could add a line.
    folder.dir.write("staffx.lck", "");
    folder.dir.write("staffx.jnl", "");
    ::chmod(folder.dir.file("staffx.lck").c_str(), 0666);
    ::chmod(folder.dir.file("staffx.jnl").c_str(), 0666);
    // The board may be neither replaced nor rewritten; the journal could
    // take a line.
    ::chmod(folder.dir.file("staffx.dat").c_str(), 0444);
    ::chmod(folder.dir.path().c_str(), 0555);
    // The expected error names staffx.dat itself, not the folder.
    const std::string reason = folder.dir.file("staffx.dat") + ": Permission denied";
    const int rc = testing::exitCodeInChild([&] {
        std::ostringstream out, err;
        const int exit = runBoardTool({"set", folder.dir.path(), "2", "--out"}, out, err);
        // The write itself was refused, not the folder.
        return exit == ExitUnreadable && err.str().find(reason) != std::string::npos ? 0 : 1;
    });
    ::chmod(folder.dir.path().c_str(), 0755);
    EXPECT_EQ(rc, 0);
    // The person's status is unchanged, and the journal holds no line for a change that was never
    // saved.
    EXPECT_EQ(folder.slot(2).InOut, "IN");
    EXPECT_EQ(folder.dir.read("staffx.jnl"), "");
}

} // namespace
} // namespace velmir
