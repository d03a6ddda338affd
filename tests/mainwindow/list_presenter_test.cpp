// The main list's presenter: the rows it builds (text, status, colours), the
// selection it holds (CurrentIndex) and where a read leaves it.
#include "mainwindow/list_presenter.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "board/store_fixture.h"
#include "platform/shared_file.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;

// Slot 2 of board.dat is Bo Chan; slots 1 to 3 are in use.
TEST(ListPresenter, AReadEndsOnTheUsersOwnRow) {
    const struct {
        const char* ownName;
        int ownAfter;
        int selected;
    } cases[] = {
        {" Cy Dunn", 3, 3},     // own row wins over the row being edited
        {" Nobody Here", 0, 1}, // no match: no own slot, the selection stays
        {" cy dunn", 0, 1},     // exact comparison, case included
        {" ", 0, 1},            // a blank own name is nobody, not every free slot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownName);
        BoardDir folder;
        folder.put("board.dat");
        Copy a(folder, c.ownName);
        a.list.setCurrentIndex(1);
        EXPECT_EQ(a.edit(1, "Out"), CycleResult::Ok);
        EXPECT_EQ(a.store.ownIndex(), c.ownAfter);
        EXPECT_EQ(a.list.currentIndex(), c.selected);
        EXPECT_EQ(a.view.selected, c.selected);
    }
}

// A refresh (the Refresh button, a restore from the taskbar) starts again from
// the first row, or the user's own, once the board was read; one that read
// nothing leaves the selection on the row the list shows.
TEST(ListPresenter, ARefreshMovesTheSelectionOnlyWhenTheBoardWasRead) {
    using Block = std::function<std::function<void()>(BoardDir&)>; // returns the unblocker
    const Block none = [](BoardDir&) { return std::function<void()>([] {}); };
    const Block lockHeld = [](BoardDir& f) {
        auto lock = std::make_shared<FolderLock>(heldPath(f.dir.file("staffx.lck")));
        EXPECT_TRUE(lock->held());
        return std::function<void()>([lock]() mutable { lock.reset(); });
    };
    const Block lockFileIsAFolder = [](BoardDir& f) { // read, but not written
        std::filesystem::remove(f.dir.file("staffx.lck"));
        std::filesystem::create_directory(f.dir.file("staffx.lck"));
        return std::function<void()>([&f] { std::filesystem::remove(f.dir.file("staffx.lck")); });
    };
    auto damaged = [](const char* fixture) {
        return Block([fixture](BoardDir& f) {
            const std::string good = f.text();
            f.put(fixture);
            return std::function<void()>([&f, good] { f.dir.write("staffx.dat", good); });
        });
    };
    const struct {
        const char* name;
        const char* ownName;
        Block block;
        int selected; // after the refresh, from row 2
    } cases[] = {
        {"a plain read", " Nobody Here", none, 1},
        {"a read with the user on the board", " Cy Dunn", none, 3},
        {"another copy holds the lock", " Nobody Here", lockHeld, 2},
        {"the lock file cannot be opened", " Nobody Here", lockFileIsAFolder, 1},
        {"a lock text that is no lock", " Cy Dunn", damaged("bad_lock.dat"), 2},
        {"a header without its last marker", " Cy Dunn", damaged("header_no9.dat"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardDir folder;
        folder.put("board.dat");
        Copy a(folder, c.ownName);
        a.store.readBoard();
        a.list.selectSlot(2);
        auto unblock = c.block(folder);
        a.store.readBoard();
        EXPECT_EQ(a.list.currentIndex(), c.selected);
        EXPECT_EQ(a.view.selected, c.selected);
        unblock();
    }
}

TEST(ListPresenter, AClickSelectsOnlyRecordsInUse) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard();
    const std::pair<int, int> cases[] = {// row clicked, CurrentIndex after (from 2)
                                         {0, 1},  {2, 3},      {3, 2}, {MaxStaff - 1, 2},
                                         {-1, 2}, {INT_MAX, 2}};
    for (auto [row, expected] : cases) {
        a.list.setCurrentIndex(2);
        a.list.click(row);
        EXPECT_EQ(a.list.currentIndex(), expected) << row;
        EXPECT_EQ(a.list.selectedRecord(), expected) << row;
    }
    a.list.setCurrentIndex(5); // a free slot: no record to act on
    EXPECT_EQ(a.list.selectedRecord(), 0);
}

// Each row carries its text, the slot's status and the colours of that
// status; a change of look reaches the list at once.
TEST(ListPresenter, RowsCarryTheStatusAndItsColours) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    RowLook look;
    look.nameWidth = 12;
    look.phoneWidth = 4;
    look.noteWidth = 8;
    look.inFill = 0x00FF00;
    look.inInk = 0x000080;
    look.outFill = 0xFFFF00;
    look.outInk = 0x800000;
    look.selection = 0x0000FF;
    a.list.setLook(look);
    a.store.readBoard();
    record::Edit away; // any other status: black on white
    away.name = a.store.board().slot(3).Name;
    away.inOut = "Away";
    away.evenIfLocked = true;
    a.store.addEdit(3, away);
    a.list.refreshRow(3);

    const struct {
        int slot;
        const char* text;
        const char* status;
        Rgb fill, ink;
    } cases[] = {
        {1, " Ann Lee     201\xbbOut to l", "OUT", 0xFFFF00, 0x800000},
        {2, " Bo Chan     202         ", "IN", 0x00FF00, 0x000080},
        {3, " Cy Dunn     203 Dentist ", "Away", White, Black},
        {4, "                         ", " ", White, Black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        const BoardRow& row = a.view.boardRows.at(static_cast<std::size_t>(c.slot - 1));
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.fill, c.fill);
        EXPECT_EQ(row.ink, c.ink);
        EXPECT_EQ(row, a.list.rowOf(c.slot));
    }
    EXPECT_EQ(a.view.selectionColor, 0x0000FFu);

    const int shows = a.view.shows;
    look.noteWidth = 3;
    a.list.setLook(look);
    EXPECT_EQ(a.view.shows, shows + 1);
    EXPECT_EQ(a.view.rows[0], " Ann Lee     201\xbbOut");
    EXPECT_EQ(a.view.rows, a.allRows());
}

} // namespace
} // namespace velmir
