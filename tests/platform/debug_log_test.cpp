/*
 * Tests DebugLog against files in a temporary folder. A line that is exactly "Start" empties the
 * file or creates it, along with any missing folders, and begins a new run. Any other line is
 * appended with CR LF, but only to a file that already exists. trace writes only when the log was
 * built switched on. An unreachable place or a FIFO loses the line instead of failing or hanging.
 */
#include "platform/debug_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/paths.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace velmir {
namespace {

using testing::TempFolder;

TEST(DebugLog, StartEmptiesTheFileOtherLinesAppend) {
    TempFolder dir;
    dir.write("velmir.dbg", "last run\r\n");
    const DebugLog log(true, heldPath(dir.file("velmir.dbg")));
    log.write("Before");
    // "Before" is appended because the file already exists; only an exact "Start" empties it.
    EXPECT_EQ(dir.read("velmir.dbg"), "last run\r\nBefore\r\n");

    log.write("Start");
    log.write("  Reading INI file");
    log.write("Start "); // not exactly "Start"
    log.write("start");
    log.write("");
    // Each line, including the empty one, ends in CR LF, and only the exact text "Start" restarts
    // the file, so "Start " and "start" are appended.
    EXPECT_EQ(dir.read("velmir.dbg"), "Start\r\n  Reading INI file\r\nStart \r\nstart\r\n\r\n");

    log.write("Start"); // a second run replaces the first run's lines
    EXPECT_EQ(dir.read("velmir.dbg"), "Start\r\n");
}

TEST(DebugLog, LineWithoutFileIsLost) {
    TempFolder dir;
    const DebugLog log(true, heldPath(dir.file("velmir.dbg")));
    log.write("  Reading INI file");
    // No file exists and the line is not "Start", so nothing is created and the line is dropped.
    EXPECT_FALSE(dir.exists("velmir.dbg"));

    // Unreachable places lose the line silently.
    DebugLog(true, heldPath(dir.file("no/folder/velmir.dbg"))).write("  Reading INI file");
    // Neither a path in this form nor a default-constructed log writes anything or throws.
    DebugLog(true, "Q:\\WINDOWS\\velmir.dbg").write("Start");
    DebugLog().write("Start");
    // The missing folders are not made for a line other than "Start".
    EXPECT_FALSE(dir.exists("no"));
}

TEST(DebugLog, StartMakesTheMissingSettingsFolder) {
    TempFolder dir;
    const DebugLog log(true, heldPath(dir.file("new/velmir/velmir.dbg")));
    log.write("Start");
    log.write("Start ReadINIfile");
    EXPECT_EQ(dir.read("new/velmir/velmir.dbg"), "Start\r\nStart ReadINIfile\r\n");
    // Private, as the settings file's folder.
    for (const char* folder : {"new", "new/velmir"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0);
        // Masking with 0077 keeps the group and other permission bits; zero means only the owner
        // can use either folder.
        EXPECT_EQ(st.st_mode & 0077, 0u) << folder;
    }
}

TEST(DebugLog, TraceWritesNothingWhenOff) {
    TempFolder dir;
    dir.write("velmir.dbg", "kept\r\n");
    const DebugLog off(false, heldPath(dir.file("velmir.dbg")));
    off.trace("Start");
    off.trace("Start ReadINIfile");
    EXPECT_EQ(dir.read("velmir.dbg"), "kept\r\n");

    const DebugLog on(true, heldPath(dir.file("velmir.dbg")));
    on.trace("Start");
    EXPECT_EQ(dir.read("velmir.dbg"), "Start\r\n");
}

// A FIFO at the log's place, with nobody reading it, would hang the
// program's start on its first line: the line is lost instead.
TEST(DebugLog, AFifoInTheLogsPlaceLosesTheLineInsteadOfHanging) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.file("velmir.dbg").c_str(), 0666), 0);
    // exitCodeWithin runs the body under a limit of 10. A write that blocked on the FIFO with no
    // reader fails the test instead of hanging the whole run.
    const int rc = testing::exitCodeWithin(10, [&] {
        const DebugLog log(true, heldPath(dir.file("velmir.dbg")));
        log.write("Start");
        log.write("  Reading INI file");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace velmir
