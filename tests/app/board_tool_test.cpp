/*
 * Runs the velmir-board show and check commands, and set where folder errors are tested,
 * in-process through runBoardTool with string streams, on fixture folders and on board files built
 * in temporary folders. Each test checks the exit code, stdout and stderr. boardFile builds a
 * header plus exactly MaxStaff record lines. The tests cover tsv, csv and json output with
 * escaping, clamping of the people count in the header, reading without touching the folder, the
 * demo office data, and folders whose board is missing, unreadable or damaged. The last test runs
 * the built executable through popen to check real process exit statuses.
 */
#include "app/board_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "board/board_codec.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace velmir {
namespace {

// Resolves a fixture folder under the test data's board directory, which comes from the
// VELMIR_TEST_DATA macro.
std::string fixture(const std::string& name) {
    return std::string(VELMIR_TEST_DATA) + "/board/" + name;
}

struct ToolRun {
    int rc;
    std::string out;
    std::string err;
};

ToolRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int rc = runBoardTool(args, out, err);
    return {rc, out.str(), err.str()};
}

// A board file with the given header and record lines, every further slot free.
std::string boardFile(const std::string& header, const std::vector<std::string>& records,
                      const std::string& eol = "\r\n") {
    // Slot n goes on line n, and records beyond MaxStaff are dropped. For example, with two
    // records and MaxStaff 100 the file has 101 lines: the header, the two records, then 98
    // FreeSlotLine lines.
    std::string out = header + eol;
    for (int n = 1; n <= MaxStaff; ++n) {
        std::size_t i = static_cast<std::size_t>(n - 1);
        out += (i < records.size() ? records[i] : std::string(FreeSlotLine)) + eol;
    }
    return out;
}

TEST(BoardTool, CommandsOnFixtureFolders) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string out;
        std::string errHas; // "" means stderr is empty
    };
    // For a damaged board, check gives its verdict on stdout with an empty stderr, while show
    // prints nothing and reports on stderr.
    const Case cases[] = {
        {{"show", fixture("example")},
         ExitOk,
         "1\tRev Uraru\t201\tOUT\tlocked\tOut to lunch\n2\tRev Udida\t202\tIN\t-\t\n",
         ""},
        {{"check", fixture("example")},
         ExitOk,
         "ok 2 people, list version 1, last reset 19901230\n",
         MaxStaff == 100 ? "" : "warning"},
        {{"check", fixture("corrupt_header")},
         ExitCorrupt,
         "corrupt: line 1: header lacks marker |7\n",
         ""},
        {{"show", fixture("corrupt_header")},
         ExitCorrupt,
         "",
         "is corrupt: line 1: header lacks marker |7\n"},
        {{"check", fixture("bad_lock")},
         ExitCorrupt,
         "corrupt: line 4: lock code \"x\" is neither 187 nor 32\n",
         ""},
        {{"show", fixture("bad_lock")}, ExitCorrupt, "", "line 4: lock code \"x\""},
        {{"show", fixture("missing")}, ExitNoBoard, "", "no board file"},
        {{"check", fixture("missing")}, ExitNoBoard, "", "no board file"},
        {{"check", fixture("no such folder")}, ExitNoBoard, "", "no board file"},
        {{"show"}, ExitUsage, "", "velmir-board: show: FOLDER is required\n"},
        {{"check", ""}, ExitUsage, "", "velmir-board: check: FOLDER: must not be empty\n"},
        {{"show", fixture("example"), "extra"}, ExitUsage, "", "not expected: extra\n"},
        {{"list", fixture("example")}, ExitUsage, "", "velmir-board: unknown command \"list\"\n"},
        {{"--list"}, ExitUsage, "", "velmir-board: unknown option \"--list\"\n"},
    };
    for (const Case& c : cases) {
        // Brackets make empty arguments visible in the trace, as in the case that passes "".
        std::string joined;
        for (const auto& a : c.args)
            joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        ToolRun r = run(c.args);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.out, c.out);
        if (c.errHas.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        if (c.rc == ExitUsage) { // one line saying what is wrong, and where to look
            // An unknown command or option points to the global --help. Any other usage error
            // points to that command's own --help.
            const std::string command = c.args[0] == "list" || c.args[0] == "--list"
                                            ? " --help for the commands\n"
                                            : " " + c.args[0] + " --help for its arguments\n";
            // Everything after the first newline must be exactly the hint, so stderr is the error
            // line plus that one line.
            EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "run velmir-board" + command);
        }
    }
    // Without arguments: the usage of every command.
    const ToolRun bare = run({});
    EXPECT_EQ(bare.rc, ExitUsage);
    // rfind with position 0 is a prefix test: the usage must begin with the init line.
    EXPECT_EQ(bare.err.rfind("usage: velmir-board init FOLDER [--names FILE]\n", 0), 0u)
        << bare.err;
}

// The same board for scripts: tsv (the default), csv and json, with fields
// that need quoting or escaping in each.
TEST(BoardTool, ShowFormatsForScripts) {
    testing::TempFolder dir;
    // The header's fourth field gives three people. Record 1 has quotes and a comma for csv
    // quoting and is locked. Record 2 carries a non-ASCII byte, a tab, ESC, a backslash and 0x9D.
    // Record 3 is all blanks.
    dir.write("staffx.dat",
              boardFile("|1|220240102|37|43|5 |6 |7 |8 |9",
                        {"|1 Carla \"CJ\" Jennings|2 203|3Dentist, upstairs Back by 2:30|4OUT|"
                         "5187|6 |7 |8 |9",
                         "|1 Zo\xEB|2 |3a\tb\x1b\\\x9d|4IN|532|6 |7 |8 |9",
                         "|1 |2 |3 |4 |532|6 |7 |8 |9"}));
    struct Case {
        std::vector<std::string> format;
        int rc;
        std::string out;
    };
    // backBy is taken from the note, so "Back by 2:30" yields "2:30". A note without one leaves
    // the csv column empty and omits the key from json.
    const Case cases[] = {
        {{},
         ExitOk,
         "1\tCarla \"CJ\" Jennings\t203\tOUT\tlocked\tDentist, upstairs Back by 2:30\n"
         "2\tZo\u00eb\t\tIN\t-\ta\\tb\\x1b\\\\\\x9d\n"
         "3\t\t\t\t-\t\n"},
        {{"--format", "tsv"}, ExitOk, ""}, // "" here: the same as the default
        {{"--format", "csv"},
         ExitOk,
         "slot,name,phone,status,locked,note,backBy\r\n"
         "1,\"Carla \"\"CJ\"\" Jennings\",203,OUT,true,\"Dentist, upstairs Back by 2:30\",2:30\r\n"
         // Control characters escaped as in the default form; a backslash
         // stays as it is.
         "2,Zo\u00eb,,IN,false,a\\tb\\x1b\\\\x9d,\r\n"
         "3,,,,false,,\r\n"},
        {{"--format", "json"},
         ExitOk,
         "[\n"
         "  {\"slot\": 1, \"name\": \"Carla \\\"CJ\\\" Jennings\", \"phone\": \"203\", "
         "\"status\": \"OUT\", \"note\": \"Dentist, upstairs Back by 2:30\", \"backBy\": \"2:30\", "
         "\"locked\": true},\n"
         "  {\"slot\": 2, \"name\": \"Zo\u00eb\", \"phone\": \"\", \"status\": \"IN\", "
         "\"note\": \"a\\tb\\u001b\\\\\\u009d\", \"locked\": false},\n"
         "  {\"slot\": 3, \"name\": \"\", \"phone\": \"\", \"status\": \"\", \"note\": \"\", "
         "\"locked\": false}\n"
         "]\n"},
        {{"--format", "xml"}, ExitUsage, ""},
        {{"--format"}, ExitUsage, ""},
        {{"--format", "csv", "--format", "json"}, ExitUsage, ""},
    };
    // The default case is the reference, and any successful case with an empty expected output
    // must match it.
    const std::string tsv = cases[0].out;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"show", dir.path()};
        args.insert(args.end(), c.format.begin(), c.format.end());
        const ToolRun r = run(args);
        const std::string what = c.format.empty() ? "default" : c.format.back();
        EXPECT_EQ(r.rc, c.rc) << what;
        EXPECT_EQ(r.out, c.rc == ExitOk && c.out.empty() ? tsv : c.out) << what;
        // Each refused --format form (an unknown value, a missing value, or the option given
        // twice) must name the option on stderr.
        if (c.rc == ExitUsage) {
            EXPECT_NE(r.err.find("--format"), std::string::npos) << what;
        }
    }
    // An empty board is an empty array, and a csv of its header alone.
    testing::TempFolder empty;
    empty.write("staffx.dat", boardFile("|1|220240102|37|40|5 |6 |7 |8 |9", {}));
    EXPECT_EQ(run({"show", empty.path(), "--format", "json"}).out, "[]\n");
    EXPECT_EQ(run({"show", empty.path(), "--format", "csv"}).out,
              "slot,name,phone,status,locked,note,backBy\r\n");
}

TEST(BoardTool, ShowGivesUtf8OneLinePerPersonWhateverTheFieldsHold) {
    testing::TempFolder dir;
    // This file uses LF line ends only. Record 2 has fields without their leading blank. Record
    // 3's name " Two Blanks" shows that only one leading blank is dropped.
    dir.write("staffx.dat",
              boardFile("|1|220240102|37|43|5 |6 |7 |8 |9",
                        {"|1 Zo\xEB M\xFCller|2 \x80"
                         "12|3Back\tby 2:30 \xBB\x1b[2J\x07\\\x9d|4OUT|532|6 |7 |8 |9",
                         "|1|2|3|4|5187|6 |7 |8 |9", "|1  Two Blanks|2 |3 |4 |532|6 |7 |8 |9"},
                        "\n"));
    ToolRun r = run({"show", dir.path()});
    EXPECT_EQ(r.rc, ExitOk);
    // A tab stays inside its column, and no control code reaches the
    // terminal: ESC would clear the screen, BEL ring, 0x9D is a C1 control.
    EXPECT_EQ(r.out, "1\tZo\u00eb M\u00fcller\t\u20ac12\tOUT\t-\tBack\\tby 2:30 "
                     "\u00bb\\x1b[2J\\x07\\\\\\x9d\n"
                     "2\t\t\t\tlocked\t\n"
                     "3\t Two Blanks\t\t\t-\t\n");
    EXPECT_EQ(r.err, "");
}

TEST(BoardTool, NumRegIsClampedAndCheckWarnsAboutOddFiles) {
    struct Case {
        std::string numReg;
        int shownPeople;
        std::string warning;
    };
    // A count above MaxStaff is read as MaxStaff, and a negative or non-numeric count as 0. show
    // and check still succeed, and check warns with the count it used.
    const Case cases[] = {
        {"200", MaxStaff, "number of people \"200\" is read as " + std::to_string(MaxStaff)},
        {"-5", 0, "number of people \"-5\" is read as 0"},
        {"abc", 0, "number of people \"abc\" is read as 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numReg);
        testing::TempFolder dir;
        // Every slot is filled, so the number of people shown depends on the header's count alone.
        std::vector<std::string> everyone(MaxStaff, "|1 P|2 1|3 |4IN|532|6 |7 |8 |9");
        dir.write("staffx.dat", boardFile("|1|2|31|4" + c.numReg + "|5 |6 |7 |8 |9", everyone));
        ToolRun show = run({"show", dir.path()});
        EXPECT_EQ(show.rc, ExitOk);
        EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), c.shownPeople);
        ToolRun check = run({"check", dir.path()});
        EXPECT_EQ(check.rc, ExitOk);
        EXPECT_EQ(check.out.rfind("ok " + std::to_string(c.shownPeople) + " ", 0), 0u) << check.out;
        EXPECT_NE(check.err.find(c.warning), std::string::npos) << check.err;
    }

    // The header claims one person but the file has only 2 lines. check still reports ok and warns
    // about the line count.
    testing::TempFolder shortFile;
    shortFile.write("staffx.dat", "|1|2|31|41|5 |6 |7 |8 |9\r\n|1 P|2 1|3 |4IN|532|6 |7 |8 |9\r\n");
    ToolRun check = run({"check", shortFile.path()});
    EXPECT_EQ(check.rc, ExitOk);
    EXPECT_EQ(check.out, "ok 1 person, list version 1, last reset 19901230\n");
    EXPECT_NE(check.err.find("the file has 2 lines"), std::string::npos) << check.err;
}

TEST(BoardTool, ReadingLeavesTheFolderUntouched) {
    testing::TempFolder dir;
    const std::string content = boardFile("|1|219901230|31|40|5 |6 |7 |8 |9", {});
    dir.write("staffx.dat", content);
    // Maps each entry's name to its modification time, so a new lock or backup file, or a rewrite
    // of the board, shows up as a difference.
    auto snapshot = [&] {
        std::map<std::string, std::filesystem::file_time_type> entries;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            entries[e.path().filename().string()] = e.last_write_time();
        return entries;
    };
    const auto before = snapshot();
    EXPECT_EQ(run({"show", dir.path()}).rc, ExitOk);
    EXPECT_EQ(run({"check", dir.path()}).rc, ExitOk);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dir.read("staffx.dat"), content);
}

// The demo office that the run script shows: the board decodes, and the
// settings template names one of its people as the user.
TEST(BoardTool, DemoOfficeDecodesAndItsUserIsOnTheBoard) {
    const std::string demo = std::string(VELMIR_TEST_DATA) + "/../../data/demo";
    ToolRun check = run({"check", demo + "/board"});
    EXPECT_EQ(check.rc, ExitOk);
    EXPECT_EQ(check.out.rfind("ok 9 people, list version 1,", 0), 0u) << check.out;

    std::ifstream in(demo + "/VELMIR.INI.in", std::ios::binary);
    std::string tmpl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(tmpl.find("StaffPath=@BOARD@\r\n"), std::string::npos);
    const std::string key = "DefaultStaffName=";
    std::size_t at = tmpl.find(key);
    ASSERT_NE(at, std::string::npos);
    // The value runs from the end of the key to the next CRLF.
    std::string own = tmpl.substr(at + key.size(), tmpl.find("\r\n", at) - at - key.size());
    ASSERT_EQ(own.rfind(' ', 0), 0u) << "stored with its leading blank";
    ToolRun show = run({"show", demo + "/board"});
    // show drops the stored leading blank, so the name is matched without it, between tabs.
    EXPECT_NE(show.out.find("\t" + own.substr(1) + "\t"), std::string::npos) << own;
}

// FOLDER is a native path, and a board that is there but cannot be read is
// told apart from a missing one and from a damaged one.
TEST(BoardTool, FolderArgumentsAndBoardsThatCannotBeRead) {
    testing::TempFolder dir;
    const std::string board = testing::testData("store/board.dat");
    std::filesystem::create_directories(dir.file("x/y"));
    std::filesystem::create_directories(dir.file("x\\y"));
    dir.write("x/y/staffx.dat", board);
    dir.write("x\\y/staffx.dat", board);
    std::filesystem::create_directories(dir.file("folder/staffx.dat"));
    std::filesystem::create_directories(dir.file("fifo"));
    // Reading a FIFO with no writer would block, so this case expects the tool to refuse it rather
    // than hang.
    ASSERT_EQ(::mkfifo(dir.file("fifo/staffx.dat").c_str(), 0666), 0);
    std::filesystem::create_directories(dir.file("empty"));
    // An empty file and a truncated header are both damaged boards. An empty errHas accepts any
    // stderr.
    dir.write("empty/staffx.dat", "");
    std::filesystem::create_directories(dir.file("short"));
    dir.write("short/staffx.dat", "|1OFF");

    const struct {
        std::string folder;
        int rc; // of show, check and set alike
        std::string errHas;
    } cases[] = {
        {dir.file("x\\y"), ExitUnreadable, "has \"\\\" in its path"},
        {dir.file("folder"), ExitUnreadable, "staffx.dat: Is a directory"},
        {dir.file("fifo"), ExitUnreadable, "staffx.dat: Not a regular file"},
        {dir.file("empty"), ExitCorrupt, ""},
        {dir.file("short"), ExitCorrupt, ""},
        {dir.file("none"), ExitNoBoard, "no board file"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"show", "check", "set"}) {
            SCOPED_TRACE(c.folder + " " + command);
            std::vector<std::string> args{command, c.folder};
            // set needs WHO and a change to reach the point of reading the board.
            if (std::string(command) == "set")
                args.insert(args.end(), {"2", "--note", "Edited"});
            ToolRun r = run(args);
            EXPECT_EQ(r.rc, c.rc);
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
    }
    // Neither folder was edited.
    EXPECT_EQ(dir.read("x/y/staffx.dat"), board);
    EXPECT_EQ(dir.read("x\\y/staffx.dat"), board);
}

TEST(BoardTool, RealProcessExitCodes) {
    struct Case {
        std::string args;
        int rc;
        std::string out;
    };
    const Case cases[] = {
        {"check '" + fixture("example") + "' 2>/dev/null", ExitOk,
         "ok 2 people, list version 1, last reset 19901230\n"},
        {"check '" + fixture("bad_lock") + "'", ExitCorrupt,
         "corrupt: line 4: lock code \"x\" is neither 187 nor 32\n"},
        {"show '" + fixture("missing") + "' 2>/dev/null", ExitNoBoard, ""},
        {"2>/dev/null", ExitUsage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The path is single-quoted for the shell, and each case carries its own redirection. The
        // bad_lock case keeps stderr, since check gives its verdict on stdout.
        std::string command = std::string("'") + VELMIR_BOARD_TOOL + "' " + c.args;
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        // Reads until end of file so the whole of stdout is compared.
        while (std::size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        int status = pclose(p);
        // pclose returns a wait status. WIFEXITED rules out a death by signal before the exit code
        // is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.rc);
        EXPECT_EQ(out, c.out);
    }
}

} // namespace
} // namespace velmir
