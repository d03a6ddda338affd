// The administration dialog's logic on a real board folder: the working list,
// the stored form of names, deleting and moving names with their files, and
// OK writing a new list version.
#include "admin/admin_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "admin/admin_fixture.h"
#include "messages/message_files.h"
#include "platform/shared_file.h"

namespace velmir {
namespace {

using testing::AdminEnv;
using testing::entriesOf;
using testing::Person;
using testing::Shown;

// The stored names of slots 1..count in the board file as the folder holds it now, not in the
// working list.
std::vector<std::string> names(const AdminEnv& env, int count) {
    std::vector<std::string> out;
    for (int n = 1; n <= count; ++n)
        out.push_back(env.folder.slot(n).Name);
    return out;
}

// Answers are taken in order: the first call gets No, the second Yes.
TEST(AdminOpening, AsksFirstAndShowsTheOptionsAndTheBoardAsHeld) {
    testing::RecordingDialogs dialogs;
    dialogs.answers = {false, true};
    EXPECT_FALSE(AdminSession::confirmOpening(dialogs));
    EXPECT_TRUE(AdminSession::confirmOpening(dialogs));
    EXPECT_EQ(dialogs.shown.front(),
              (Shown{"warningYesNo", "Your changes will overwrite changes made by users at the "
                                     "same time.\r\rDo you want to continue?"}));

    // DailyReset maps to a radio button: NoReset gives 1 and AdminToReset gives 2. Anything else
    // gives 3, including the wrong case "noreset" and an empty value.
    const std::pair<const char*, int> radios[] = {
        {"NoReset", 1}, {"AdminToReset", 2}, {"AllToReset", 3}, {"noreset", 3}, {"", 3}};
    for (const auto& [dailyReset, radio] : radios) {
        AdminEnv env({{" Ann Ash"}, {" Bob Birch"}}, dailyReset);
        // The board as this copy holds it, not as the file is now.
        env.folder.dir.write("staffx.dat", testing::boardFileOf({{" Zed Zinc"}}));
        AdminSession& admin = env.open();
        EXPECT_EQ(admin.resetChoice, radio) << dailyReset;
        EXPECT_TRUE(admin.messagesEnabled);
        EXPECT_FALSE(admin.confirmChanges);
        EXPECT_EQ(admin.working().NumRegText, "2");
        EXPECT_EQ(admin.lines()[1], " Bob Birch");
        // Lines past the names hold the blank " ", and there are always MaxStaff lines.
        EXPECT_EQ(admin.lines()[2], " ");
        EXPECT_EQ(static_cast<int>(admin.lines().size()), MaxStaff);
    }
}

// Each case gives the typed name and phone, then the stored ones. A blank is put in front only
// when missing, and the result is cut to 30 bytes for the name and 20 for the phone. For example,
// 30 x's become " " plus 29 x's, and " " plus 25 nines becomes " " plus 19 nines. The "|" field
// marker is stored as byte 0xA6.
TEST(AdminAdd, StoresNameAndPhoneWithOneBlankInFrontCutToTheirWidths) {
    const std::string thirty(30, 'x');
    const struct {
        std::string typedName, typedPhone, name, phone;
    } cases[] = {
        {"Vev", "1234", " Vev", " 1234"},
        {" Vev", " 1234", " Vev", " 1234"},
        {"", "", " ", " "},
        {thirty, std::string(20, '9'), " " + thirty.substr(0, 29), " " + std::string(19, '9')},
        {" " + thirty, " " + std::string(25, '9'), " " + thirty.substr(0, 29),
         " " + std::string(19, '9')},
        {"A|2B", "1",
         " A\xa6"
         "2B",
         " 1"}, // no field marker gets into the file
    };
    for (const auto& c : cases) {
        AdminEnv env({{" Ann Ash"}});
        AdminSession& admin = env.open();
        // Queued before add(), so the scripted dialog returns it as the OK'd entry.
        env.staff.answers.push_back(StaffEntry{c.typedName, c.typedPhone});
        admin.add();
        ASSERT_EQ(env.staff.requests.size(), 1u);
        EXPECT_EQ(env.staff.requests[0].caption, "New Staff Details");
        EXPECT_EQ(env.staff.requests[0].name, "");
        // The new person lands on slot NumReg + 1, here 2, and NumReg is raised to 2.
        const StaffRecord& r = admin.working().slot(2);
        EXPECT_EQ(r.Name, c.name) << c.typedName;
        EXPECT_EQ(r.Phone, c.phone);
        EXPECT_EQ(r.Note, " ");
        EXPECT_EQ(r.InOut, "IN");
        EXPECT_EQ(r.Lock, LockOff);
        EXPECT_EQ(admin.working().NumRegText, "2");
        EXPECT_EQ(env.line(2), c.name);
        // After an add, the new line is selected and the list is focused once.
        EXPECT_EQ(env.view.selected, 2);
        EXPECT_EQ(env.view.focused, 1);
        if (c.typedName == "Vev") {
            // The log shows the name and phone as typed, without the stored blank.
            EXPECT_EQ(env.logLines(), (std::vector<std::string>{
                                          "StartAdminAddClick", "  NumReg starts as 1",
                                          "  Processing new data", "  NumReg now is 2",
                                          "  Name =Vev", "  Phone =1234", "End AdminAddClick"}));
        }
    }
}

TEST(AdminAdd, CancelFullListAndABadCountChangeNothing) {
    AdminEnv env;
    AdminSession& admin = env.open();
    admin.add(); // the entry dialog is cancelled
    EXPECT_EQ(admin.working().NumRegText, "3");
    // A Cancel logs only the start and the count; no End line is written.
    EXPECT_EQ(env.logLines(),
              (std::vector<std::string>{"StartAdminAddClick", "  NumReg starts as 3"}));

    // With MaxStaff names, add() warns and never opens the entry dialog.
    std::vector<Person> full;
    for (int n = 1; n <= MaxStaff; ++n)
        full.push_back({" P" + std::to_string(n)});
    AdminEnv fullEnv(full);
    AdminSession& fullAdmin = fullEnv.open();
    fullAdmin.add();
    EXPECT_TRUE(fullEnv.staff.requests.empty());
    EXPECT_EQ(fullEnv.dialogs.shown,
              (std::vector<Shown>{
                  {"warning", "The maximum number of staff have already been registered."}}));
    EXPECT_EQ(fullAdmin.working().NumRegText, std::to_string(MaxStaff));

    // A backup whose count is no number is refused whole: the working list
    // keeps its count, and Add goes on from it.
    env.folder.dir.write("staffx.bak", "|1T|219900101|31|4x|5 |6 |7 |8 |9\r\n");
    env.dialogs.answers = {true};
    admin.restore();
    // The Yes queued above answers restore's question; the damaged backup then brings the error.
    EXPECT_EQ(env.dialogs.shown.back(), (Shown{"error", BackupDamagedError}));
    EXPECT_EQ(admin.working().NumRegText, "3");
    env.staff.requests.clear();
    // The count is still 3, below MaxStaff, so Add opens the entry dialog again.
    admin.add();
    EXPECT_EQ(env.staff.requests.size(), 1u);
}

TEST(AdminEdit, ChangesNameAndPhoneOfANameOnly) {
    AdminEnv env;
    AdminSession& admin = env.open();
    // Typed "Bo Birch" gets the stored blank in front; " 999" already has one and is kept as
    // typed.
    env.staff.answers.push_back(StaffEntry{"Bo Birch", " 999"});
    admin.edit(2);
    ASSERT_EQ(env.staff.requests.size(), 1u);
    EXPECT_EQ(env.staff.requests[0].caption, "Edit Staff Details");
    // The edit dialog is filled with the stored name and phone, blanks included.
    EXPECT_EQ(env.staff.requests[0].name, " Bob Birch");
    EXPECT_EQ(env.staff.requests[0].phone, " 202");
    EXPECT_EQ(admin.working().slot(2).Name, " Bo Birch");
    EXPECT_EQ(admin.working().slot(2).Phone, " 999");
    EXPECT_EQ(env.line(2), " Bo Birch");
    EXPECT_EQ(admin.working().NumRegText, "3");

    // No line, a blank line past the names, Cancel: nothing.
    for (int line : {0, 4, MaxStaff, 1}) {
        env.staff.answers.clear();
        admin.edit(line);
    }
    EXPECT_EQ(env.staff.requests.size(), 2u); // only line 1 opened, and was cancelled
    EXPECT_EQ(admin.working().slot(1).Name, " Ann Ash");
    // The log is empty, so no edit, not even the one that changed Bob, writes log lines.
    EXPECT_TRUE(env.logLines().empty());
}

// Every file of the folder but the board's own and its content.
std::vector<std::pair<std::string, std::string>> filesOf(const AdminEnv& env) {
    // The expected lists below are in byte order ("2.SCH" before "2.msg"), which is the order the
    // comparisons rely on entriesOf for.
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : entriesOf(env.folder.dir.path()))
        if (name != "staffx.dat" && name != "adminx.cfg" && name != "staffx.lck" &&
            name != "staffx.jnl")
            out.emplace_back(name, env.folder.dir.read(name));
    return out;
}

TEST(AdminDelete, TheFirstOfThreeTakesItsFilesAlongOnlyAtOK) {
    AdminEnv env({{" Ann Ash", "OUT", "Lunch", true},
                  {" Bob Birch", "OUT", "Away"},
                  {" Cy Cedar", "IN", "Here", true}});
    env.folder.dir.write("1.MSG", "to Ann");
    env.folder.dir.write("1.sch", "Ann's plans");
    env.folder.dir.write("2.msg", "to Bob");
    env.folder.dir.write("2.Flg", "New message indicator\r\n");
    env.folder.dir.write("3.Msg", "to Cy");
    env.folder.dir.write("3.SCH", "Cy's plans");
    const auto before = filesOf(env);
    AdminSession& admin = env.open();

    env.dialogs.answers = {true};
    admin.remove(1);
    EXPECT_EQ(env.dialogs.shown, (std::vector<Shown>{{"confirm", "Are you sure you want to "
                                                                 "delete this name?"}}));
    EXPECT_EQ(env.logLines(),
              (std::vector<std::string>{"Start AdminDeleteClick", "  NumReg decreased to 2",
                                        "End AdminDeleteClick"}));
    const StaffRecord& first = admin.working().slot(1);
    EXPECT_EQ(first.Name, " Bob Birch");
    EXPECT_EQ(first.Phone, " 202");
    EXPECT_EQ(first.Note, "Away");
    EXPECT_EQ(first.InOut, "OUT");
    // Slot 2 is now Cy, and his lock came along with him.
    EXPECT_EQ(admin.working().slot(2).Lock, LockOn);
    // The slot freed at the end holds an empty record.
    EXPECT_TRUE(admin.working().slot(3).sameStoredFields(StaffRecord{}));
    EXPECT_EQ(env.line(1), " Bob Birch");
    EXPECT_EQ(env.line(3), " ");
    EXPECT_EQ(env.view.selected, 1);
    EXPECT_EQ(filesOf(env), before); // nothing moves before OK

    ASSERT_TRUE(admin.accept());
    EXPECT_EQ(names(env, 3), (std::vector<std::string>{" Bob Birch", " Cy Cedar", " "}));
    EXPECT_EQ(env.folder.slot(2).Lock, LockOn);
    const std::vector<std::pair<std::string, std::string>> after = {
        {"1.flg", "New message indicator\r\n"},
        {"1.msg", "to Bob"},
        {"2.SCH", "Cy's plans"},
        {"2.msg", "to Cy"}};
    // After OK, 2.Flg and 3.Msg show up with lower-case extensions, while 3.SCH keeps its case as
    // 2.SCH.
    EXPECT_EQ(filesOf(env), after);
}

TEST(AdminDelete, WithoutANameOrAYesNothingChanges) {
    AdminEnv env(std::vector<Person>{});
    AdminSession& admin = env.open();
    admin.remove(1); // NumReg 0: line 1 holds no name
    admin.remove(0);
    EXPECT_EQ(admin.working().NumRegText, "0");
    EXPECT_TRUE(env.dialogs.shown.empty());

    AdminEnv three;
    AdminSession& admin3 = three.open();
    // No answer is queued, so the confirm question gets a No.
    admin3.remove(2); // answered No
    EXPECT_EQ(admin3.working().NumRegText, "3");
    EXPECT_EQ(admin3.working().slot(2).Name, " Bob Birch");
    EXPECT_TRUE(admin3.removed().empty());
    EXPECT_EQ(admin3.originOf(2).slot, 2);
    // The log holds only Start and End, with no decrease line.
    EXPECT_EQ(three.logLines(),
              (std::vector<std::string>{"Start AdminDeleteClick", "End AdminDeleteClick"}));
}

// A file that is nobody's (the old scratch name of file exchanges
// included) is never deleted by the moves.
TEST(AdminMove, LineTwoUpSwapsRecordsAndFilesAtOKAndLeavesOtherFilesAlone) {
    // Ann has no files, so only Bob's 2.MSG moves, to 1.msg. temp.msg has no slot number and stays
    // where it is.
    AdminEnv env;
    env.folder.dir.write("2.MSG", "to Bob");
    env.folder.dir.write("temp.msg", "left over");
    AdminSession& admin = env.open();
    admin.moveUp(2);
    EXPECT_EQ(admin.working().slot(1).Name, " Bob Birch");
    EXPECT_EQ(admin.working().slot(2).Name, " Ann Ash");
    EXPECT_EQ(env.line(1), " Bob Birch");
    EXPECT_EQ(env.view.selected, 1);
    EXPECT_TRUE(env.folder.dir.exists("2.MSG"));

    ASSERT_TRUE(admin.accept());
    EXPECT_EQ(filesOf(env), (std::vector<std::pair<std::string, std::string>>{
                                {"1.msg", "to Bob"}, {"temp.msg", "left over"}}));
    EXPECT_EQ(names(env, 2), (std::vector<std::string>{" Bob Birch", " Ann Ash"}));
}

TEST(AdminMove, StaysAmongTheNames) {
    AdminEnv env;
    AdminSession& admin = env.open();
    // Up on the first line, down on the last name and on the last line, on
    // a blank line, and with no line selected.
    admin.moveUp(1);
    admin.moveDown(3);
    admin.moveDown(MaxStaff);
    admin.moveUp(MaxStaff);
    admin.moveUp(4);
    admin.moveUp(0);
    admin.moveDown(0);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(admin.originOf(n).slot, n);
    EXPECT_EQ(admin.lines()[0], " Ann Ash");
    EXPECT_EQ(admin.lines()[2], " Cy Cedar");
    // None of the refused moves selected a line, so selected keeps its start value of 0.
    EXPECT_EQ(env.view.selected, 0);

    admin.moveDown(1);
    EXPECT_EQ(admin.lines()[1], " Ann Ash");
    // A move selects the line the name went to.
    EXPECT_EQ(env.view.selected, 2);
}

TEST(AdminCancel, AfterDeleteAndMoveLeavesEveryFileAsItWas) {
    AdminEnv env;
    env.folder.dir.write("1.msg", "to Ann");
    env.folder.dir.write("2.MSG", "to Bob");
    env.folder.dir.write("2.flg", "New message indicator\r\n");
    env.folder.dir.write("3.sch", "Cy's plans");
    const std::string board = env.folder.text();
    const std::string cfg = env.folder.text("adminx.cfg");
    const auto before = filesOf(env);
    {
        // The reference lives only inside this block: env.admin.reset() destroys the session it
        // refers to.
        AdminSession& admin = env.open();
        env.dialogs.answers = {true};
        admin.remove(1);
        admin.moveDown(1);
        // Changes the reset option only in the dialog. The check below shows that the session's
        // options did not take it.
        admin.resetChoice = 1;
        env.admin.reset(); // Cancel
    }
    EXPECT_EQ(filesOf(env), before);
    EXPECT_EQ(env.folder.text(), board);
    EXPECT_EQ(env.folder.text("adminx.cfg"), cfg);
    EXPECT_EQ(env.session.officeOptions().DailyReset, "NoReset");
}

TEST(AdminOK, WithoutChangesRewritesTheOptionsAndAdvancesTheVersion) {
    // A single digit goes up by one and 9 wraps to 0. A non-digit or an empty value gives 1, and
    // "12" gives 0.
    const std::pair<const char*, const char*> versions[] = {
        {"3", "4"}, {"9", "0"}, {"x", "1"}, {"", "1"}, {"12", "0"}};
    for (const auto& [from, to] : versions)
        EXPECT_EQ(nextVerID(from), to) << from;

    for (const auto& [from, to] : {std::pair{"3", "4"}, std::pair{"9", "0"}}) {
        // "noreset" opens as radio 3, so OK writes it back as AllToReset even though nothing else
        // changed.
        AdminEnv env({{" Ann Ash"}, {" Bob Birch"}}, "noreset", from);
        AdminSession& admin = env.open();
        ASSERT_TRUE(admin.accept());
        EXPECT_EQ(env.folder.text("adminx.cfg"),
                  "[Options]\r\nDailyReset=AllToReset\r\nMessagesEnabled=1\r\n"
                  "ConfirmChanges=0\r\n");
        EXPECT_EQ(env.session.officeOptions().DailyReset, "AllToReset");
        // Version field 3 carries the new version; field 4 keeps the count 2.
        EXPECT_EQ(env.folder.lines()[0],
                  std::string("|1TAG|220010305|3") + to + "|42|5 |6 |7 |8 |9");
        EXPECT_EQ(env.session.store().board().OldVerID, to);
        EXPECT_EQ(env.logLines().front(), std::string("AdminDB - New VerID = ") + to);
    }
}

TEST(AdminOK, OwnNameMovedTheListRebuiltAndRowOneSelected) {
    AdminEnv env;
    EXPECT_EQ(env.session.store().ownIndex(), 1);
    AdminSession& admin = env.open();
    admin.moveDown(1);
    // A pending edit for Cy on slot 3 that is still unwritten when OK is pressed.
    record::Edit pending; // an edit not yet written
    pending.name = " Cy Cedar";
    pending.note = "Waiting";
    ASSERT_TRUE(env.session.store().addEdit(3, pending));
    ASSERT_TRUE(admin.accept());
    const BoardStore& store = env.session.store();
    EXPECT_EQ(store.ownIndex(), 2);
    EXPECT_EQ(env.presenter.currentIndex(), 1);
    // The rebuilt board list shows Ann at row index 1 and selects that row.
    EXPECT_EQ(env.list.selected, 1);
    EXPECT_EQ(env.list.rows[1].substr(0, 8), " Ann Ash");
    // After OK, no record of the held board is still marked Changed.
    for (const StaffRecord& r : store.board().slots)
        EXPECT_FALSE(r.Changed);
    EXPECT_EQ(store.board().NumReg, 3);
}

TEST(AdminOK, AnOptionsFileThatCannotBeWrittenAppliesNothing) {
    AdminEnv env;
    env.folder.dir.write("1.msg", "to Ann");
    const std::string board = env.folder.text();
    AdminSession& admin = env.open();
    admin.moveDown(1);
    admin.resetChoice = 2;
    // A folder in the options file's place.
    ASSERT_EQ(::unlink(env.folder.dir.file("adminx.cfg").c_str()), 0);
    ASSERT_EQ(::mkdir(env.folder.dir.file("adminx.cfg").c_str(), 0755), 0);
    EXPECT_FALSE(admin.accept());
    EXPECT_EQ(env.dialogs.shown,
              (std::vector<Shown>{
                  {"generalError", "Unable to write to " + env.folder.dir.file("adminx.cfg")}}));
    // The options are written before anything else takes effect. Because that write failed, the
    // board, its version and Ann's 1.msg are all left as they were.
    EXPECT_EQ(env.session.officeOptions().DailyReset, "NoReset");
    EXPECT_EQ(env.folder.text(), board);
    EXPECT_EQ(env.session.store().board().OldVerID, "3");
    EXPECT_TRUE(env.folder.dir.exists("1.msg"));
    EXPECT_EQ(admin.lines()[0], " Bob Birch"); // the working list is kept
}

TEST(AdminOK, ABoardWriteThatFailsKeepsTheWorkAndTheVersion) {
    AdminEnv env;
    env.folder.dir.write("1.msg", "to Ann");
    const std::string board = env.folder.text();
    AdminSession& admin = env.open();
    admin.moveDown(1);
    {
        // Another copy holds the board folder.
        FolderLock other(env.folder.held() + "\\staffx.lck");
        ASSERT_TRUE(other.held());
        // While the other lock is held, OK shows only SaveWarning and fails.
        EXPECT_FALSE(admin.accept());
    }
    ASSERT_EQ(env.dialogs.shown.size(), 1u);
    EXPECT_EQ(env.dialogs.shown[0].text, SaveWarning);
    EXPECT_EQ(env.folder.text(), board);
    EXPECT_EQ(env.session.store().board().OldVerID, "3");
    EXPECT_EQ(env.session.store().board().slot(1).Name, " Ann Ash");
    EXPECT_TRUE(env.folder.dir.exists("1.msg"));
    EXPECT_EQ(admin.lines()[0], " Bob Birch");

    // Once the folder is free, OK again writes the list, one version up.
    ASSERT_TRUE(admin.accept());
    EXPECT_EQ(env.session.store().board().OldVerID, "4");
    EXPECT_EQ(names(env, 2), (std::vector<std::string>{" Bob Birch", " Ann Ash"}));
    EXPECT_TRUE(env.folder.dir.exists("2.msg"));
}

TEST(AdminOK, StatusesWrittenMeanwhileFollowTheirPeople) {
    AdminEnv env;
    // An edit of this copy's that a locked file kept from being written wins
    // over the file, as in every cycle.
    record::Edit mine;
    mine.name = " Ann Ash";
    mine.note = "Mine";
    // This edit of Ann's note is pending when the dialog opens.
    ASSERT_TRUE(env.session.store().addEdit(1, mine));
    AdminSession& admin = env.open();
    admin.moveUp(3); // Cy to line 2, Bob to line 3
    env.staff.answers.push_back(StaffEntry{"Dee Dale", "4"});
    admin.add();
    // Meanwhile, in other copies: Bob goes out with a note, Cy locks.
    std::string file = testing::boardFileOf(
        {{" Ann Ash"}, {" Bob Birch", "OUT", "Back by 2:15"}, {" Cy Cedar", "IN", " ", true}});
    env.folder.dir.write("staffx.dat", file);
    ASSERT_TRUE(admin.accept());
    const auto slot = [&](int n) { return env.folder.slot(n); };
    EXPECT_EQ(slot(2).Name, " Cy Cedar");
    EXPECT_EQ(slot(2).Lock, LockOn);
    EXPECT_EQ(slot(3).Name, " Bob Birch");
    EXPECT_EQ(slot(3).InOut, "OUT");
    EXPECT_EQ(slot(3).Note, "Back by 2:15");
    EXPECT_EQ(slot(4).Name, " Dee Dale");
    EXPECT_EQ(slot(4).InOut, "IN");
    // The session's held board is reloaded from what OK wrote.
    EXPECT_EQ(env.session.store().board().slot(3).InOut, "OUT");
    // Ann's pending note wins over the blank note in the file.
    EXPECT_EQ(slot(1).Note, "Mine");
}

TEST(AdminOK, PendingEditsGoOnTopOfTheFileFieldByField) {
    AdminEnv env;
    BoardStore& store = env.session.store();
    // Ann's note and Cy's lock, edited here while another copy held the
    // folder: both wait to be written.
    record::Edit note;
    note.name = " Ann Ash";
    note.note = "Mine";
    ASSERT_TRUE(store.addEdit(1, note));
    record::Edit lock;
    lock.name = " Cy Cedar";
    lock.lock = LockOn;
    lock.evenIfLocked = true;
    // Cy's lock is pending too, queued with evenIfLocked set.
    ASSERT_TRUE(store.addEdit(3, lock));
    AdminSession& admin = env.open();
    admin.moveDown(1); // Ann to line 2
    // Meanwhile, in another copy: Ann goes out, Cy gets a note.
    env.folder.dir.write("staffx.dat", testing::boardFileOf({{" Ann Ash", "OUT", "Back soon"},
                                                             {" Bob Birch"},
                                                             {" Cy Cedar", "OUT", "At lunch"}}));
    ASSERT_TRUE(admin.accept());
    const auto slot = [&](int n) { return env.folder.slot(n); };
    EXPECT_EQ(slot(2).Name, " Ann Ash");
    // Only the fields an edit changed go on top of the file. Ann's OUT from the other copy stays,
    // while her note is replaced.
    EXPECT_EQ(slot(2).InOut, "OUT"); // the other copy's status stays
    EXPECT_EQ(slot(2).Note, "Mine"); // this copy's note on top
    EXPECT_EQ(slot(3).Name, " Cy Cedar");
    EXPECT_EQ(slot(3).Note, "At lunch");
    EXPECT_EQ(slot(3).InOut, "OUT");
    // Cy keeps the other copy's note and status, and gets this copy's lock on top.
    EXPECT_EQ(slot(3).Lock, LockOn);
    // After OK, nothing is left pending.
    EXPECT_FALSE(store.hasPendingEdits());
}

TEST(AdminOK, AnotherAdministratorsListIsOverwrittenOnlyAfterAYes) {
    AdminEnv env;
    AdminSession& admin = env.open();
    admin.moveDown(1);
    admin.resetChoice = 1; // new options too
    const std::string options = env.folder.text("adminx.cfg");
    // Another list written under version 4, while the session holds 3.
    const std::string theirs = testing::boardFileOf({{" Zed Zinc", "OUT"}}, "4");
    env.folder.dir.write("staffx.dat", theirs);

    // No answer is queued, so the overwrite question is answered No and OK fails.
    EXPECT_FALSE(admin.accept()); // No
    EXPECT_EQ(env.dialogs.shown.back(), (Shown{"warningYesNo", AdminOverwriteQuestion}));
    EXPECT_EQ(env.folder.text(), theirs);
    EXPECT_EQ(env.session.store().board().OldVerID, "3");
    // Nothing was written, the options neither: a Cancel now leaves every
    // file as it was.
    EXPECT_EQ(env.folder.text("adminx.cfg"), options);
    EXPECT_EQ(env.session.officeOptions().DailyReset, "NoReset");

    env.dialogs.answers = {true};
    ASSERT_TRUE(admin.accept());
    // A version neither list had, so that every copy reads the whole list.
    EXPECT_EQ(env.session.store().board().OldVerID, "5");
    // On Yes, the working list replaces theirs whole; Zed is not kept.
    EXPECT_EQ(names(env, 3), (std::vector<std::string>{" Bob Birch", " Ann Ash", " Cy Cedar"}));
    EXPECT_EQ(env.folder.slot(1).InOut, "IN"); // nobody of this list is on theirs
}

// A restore of the backup this dialog wrote keeps the file moves made before
// it: the people's files follow them as the backup's list has them.
TEST(AdminFileMaintenanceButtons, DeleteBackupRestoreAndOKKeepEachPersonsFiles) {
    // This test shows that restore keeps the file moves from deletions made before the backup. Ann
    // is deleted, the list is backed up, then Bob is moved down; the restore undoes only that
    // move. At OK, Bob's 2.* and Cy's 3.SCH move up one number and Ann's 1.msg is gone. The backup
    // file itself stays in the folder.
    AdminEnv env;
    env.folder.dir.write("1.msg", "to Ann");
    env.folder.dir.write("2.msg", "to Bob");
    env.folder.dir.write("2.flg", FlagFileText);
    env.folder.dir.write("3.SCH", "Cy's plans");
    AdminSession& admin = env.open();
    env.dialogs.answers = {true};
    admin.remove(1);
    env.dialogs.answers = {true};
    admin.backUp();
    env.dialogs.answers = {true};
    admin.moveDown(1); // after the backup: undone by the restore
    env.dialogs.answers = {true};
    admin.restore();
    ASSERT_TRUE(admin.accept());
    EXPECT_EQ(names(env, 2), (std::vector<std::string>{" Bob Birch", " Cy Cedar"}));
    EXPECT_EQ(filesOf(env), (std::vector<std::pair<std::string, std::string>>{
                                {"1.flg", FlagFileText},
                                {"1.msg", "to Bob"},
                                {"2.SCH", "Cy's plans"},
                                {"staffx.bak", env.folder.text("staffx.bak")}}));
}

TEST(AdminFileMaintenanceButtons, BackUpAndRestoreTheWorkingList) {
    AdminEnv env;
    env.folder.dir.write("1.msg", "to Ann");
    AdminSession& admin = env.open();
    env.staff.answers.push_back(StaffEntry{"Dee Dale", "4"});
    admin.add();
    env.dialogs.answers = {true};
    admin.backUp();
    EXPECT_EQ(env.dialogs.shown.back(),
              (Shown{"information", "The main staff file has been backed up."}));
    const auto backup = env.folder.lines("staffx.bak");
    // The backup holds the working list, including the unaccepted add: its count field says 4.
    EXPECT_EQ(backup[0], "|1TAG|220010305|31|44|5 |6 |7 |8 |9");
    EXPECT_EQ(env.folder.slot(4, "staffx.bak").Name, " Dee Dale");

    env.dialogs.answers = {true};
    admin.remove(1);
    EXPECT_EQ(env.line(1), " Bob Birch");
    env.dialogs.answers = {true};
    // The backup was made before the delete, so restoring it brings Ann back and drops the pending
    // deletion.
    admin.restore();
    EXPECT_EQ(env.dialogs.shown.back(),
              (Shown{"information", "The main staff file has been restored."}));
    EXPECT_EQ(env.line(1), " Ann Ash");
    EXPECT_EQ(env.line(4), " Dee Dale");
    EXPECT_EQ(admin.working().NumRegText, "4");
    EXPECT_TRUE(admin.removed().empty()); // the backup was made before the delete

    ASSERT_TRUE(admin.accept());
    EXPECT_EQ(names(env, 4),
              (std::vector<std::string>{" Ann Ash", " Bob Birch", " Cy Cedar", " Dee Dale"}));
    EXPECT_EQ(env.folder.dir.read("1.msg"), "to Ann");
}

} // namespace
} // namespace velmir
