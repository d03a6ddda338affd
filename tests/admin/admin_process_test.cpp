// The administrator's OK beside other running copies: another process's
// change made while the dialog is open survives, and every other copy reads
// the whole new list on its next cycle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include "admin/admin_fixture.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::AdminEnv;
using testing::Copy;

TEST(AdminProcesses, AColleagueGoingOutWhileTheDialogIsOpenStaysOut) {
    AdminEnv env;
    Copy colleague(env.folder, " Cy Cedar");
    colleague.store.readBoard();
    ASSERT_EQ(colleague.store.board().OldVerID, "3");

    AdminSession& admin = env.open();
    admin.moveUp(3); // Cy to line 2
    // Bob's copy, a process of its own, goes OUT while the dialog is open.
    ASSERT_EQ(velmir::testing::runTool({"set", env.folder.dir.path(), "2", "--out"}), 0);
    ASSERT_EQ(env.folder.slot(2).InOut, "OUT");

    ASSERT_TRUE(admin.accept());
    EXPECT_EQ(env.folder.slot(3).Name, " Bob Birch");
    EXPECT_EQ(env.folder.slot(3).InOut, "OUT");
    EXPECT_EQ(env.folder.slot(2).Name, " Cy Cedar");
    EXPECT_EQ(env.folder.slot(2).InOut, "IN");

    // Cy's copy had a note for slot 3 (Cy, before the move) not yet written:
    // slot 3 is Bob's now, so its next cycle takes every record from the file.
    colleague.clearLog();
    colleague.edit(3, "Meeting");
    EXPECT_EQ(colleague.count("BreakApartFiledata - Set ReadAllRecords and OldVerID"), 1);
    EXPECT_EQ(colleague.store.board().OldVerID, "4");
    EXPECT_EQ(colleague.store.board().slot(3).Name, " Bob Birch");
    EXPECT_EQ(colleague.store.board().slot(3).Note, " ");
    EXPECT_EQ(colleague.store.ownIndex(), 2);
    EXPECT_EQ(env.folder.slot(3).Note, " ");
    EXPECT_EQ(env.folder.slot(3).InOut, "OUT");
}

} // namespace
} // namespace velmir
