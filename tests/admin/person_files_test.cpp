// A person's files stay with the person whatever the administrator does to
// the list: each writer of a person's file (the message window, velmir-board
// message, the schedule editor, the schedules applied at start-up), opened on
// the person before the list changed, writes the file of the slot the board
// gives that person now, or refuses, and never another person's file.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/admin_fixture.h"
#include "messages/message_files.h"
#include "messages/message_test_support.h"
#include "setup/schedule_editor.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::AdminEnv;
using testing::FakeHelp;
using testing::FakeMessageView;
using testing::Person;
using testing::RecordingAdminView;
using testing::RecordingDialogs;
using testing::ScriptedStaffDialog;
using testing::Shown;
using testing::TempFolder;

const std::vector<Person> Office = {
    {" Ann Ash"}, {" Bob Birch"}, {" Cy Cedar"}, {" Dee Dale"}, {" Eve Elm"}};
const std::string Cy = " Cy Cedar";

// Another copy of the program on the same board folder, its own
// administrator.
struct OtherCopy {
    explicit OtherCopy(const std::string& heldFolder) : session(dialogs, clock) {
        settingsDir.write("VELMIR.INI", "[Locations]\r\nStaffPath=" + heldFolder +
                                            "\r\n[Personal]\r\nDefaultStaffName=Eve Elm\r\n");
        session.start({settingsDir.path()}, heldPath(settingsDir.file("VELMIR.INI")),
                      heldPath(settingsDir.file("velmir.dbg")));
    }
    TempFolder settingsDir;
    RecordingDialogs dialogs;
    FixedClock clock{LocalTime{2001, 3, 5, 9, 0, 0}};
    Session session;
    RecordingAdminView view;
    ScriptedStaffDialog staff;
};

enum class Change { MoveUp, MoveDown, DeleteAbove, PersonDeleted, OtherAdministrator };
enum class Writer { MessageWindow, ToolMessage, ScheduleEditor, StartUpSchedules };

const char* nameOf(Change c) {
    switch (c) {
    case Change::MoveUp:
        return "moved up";
    case Change::MoveDown:
        return "moved down";
    case Change::DeleteAbove:
        return "someone above deleted";
    case Change::PersonDeleted:
        return "the person deleted";
    case Change::OtherAdministrator:
        return "another administrator's list written over";
    }
    return "";
}

const char* nameOf(Writer w) {
    switch (w) {
    case Writer::MessageWindow:
        return "message window";
    case Writer::ToolMessage:
        return "velmir-board message";
    case Writer::ScheduleEditor:
        return "schedule editor";
    case Writer::StartUpSchedules:
        return "schedules at start-up";
    }
    return "";
}

// The administrator's change to the list, OK included. Cy starts in slot 3.
void changeList(AdminEnv& env, Change change) {
    AdminSession& admin = env.open();
    switch (change) {
    case Change::MoveUp:
        admin.moveUp(3);
        break;
    case Change::MoveDown:
        admin.moveDown(3);
        break;
    case Change::DeleteAbove:
        env.dialogs.answers = {true};
        admin.remove(1);
        break;
    case Change::PersonDeleted:
        env.dialogs.answers = {true};
        admin.remove(3);
        break;
    case Change::OtherAdministrator: {
        // This administrator moves Cy up; meanwhile another one moves Cy
        // down two and writes that list first; this one then writes over it.
        admin.moveUp(3);
        OtherCopy other(env.folder.held());
        AdminSession theirs(other.session, other.view, other.staff);
        theirs.moveDown(3);
        theirs.moveDown(4);
        ASSERT_TRUE(theirs.accept());
        env.dialogs.answers = {true}; // "overwrite their list with yours"
        break;
    }
    }
    ASSERT_TRUE(admin.accept());
}

// Where the board file has this name now (0: nowhere).
int slotOnBoard(const AdminEnv& env, const std::string& name) {
    BoardFile file;
    EXPECT_FALSE(decodeBoardFile(env.folder.text(), file));
    for (int n = 1; n <= file.numReg(); ++n)
        if (file.slot(n).Name == name)
            return n;
    return 0;
}

// Every file of the folder that holds text.
std::vector<std::string> filesHolding(const AdminEnv& env, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(env.folder.dir.path()))
        if (entry.is_regular_file() &&
            env.folder.dir.read(entry.path().filename().string()).find(text) != std::string::npos)
            out.push_back(entry.path().filename().string());
    return out;
}

TEST(PersonFiles, StayWithTheirPersonWhateverTheListDoes) {
    const Change changes[] = {Change::MoveUp, Change::MoveDown, Change::DeleteAbove,
                              Change::PersonDeleted, Change::OtherAdministrator};
    const Writer writers[] = {Writer::MessageWindow, Writer::ToolMessage, Writer::ScheduleEditor,
                              Writer::StartUpSchedules};
    for (Change change : changes) {
        for (Writer writer : writers) {
            SCOPED_TRACE(std::string(nameOf(writer)) + ", " + nameOf(change));
            AdminEnv env(Office);
            // Each person's messages say whose they are; Cy has a schedule.
            for (std::size_t i = 0; i < Office.size(); ++i)
                env.folder.dir.write(std::to_string(i + 1) + ".msg",
                                     "for" + Office[i].name + "\r\n");
            env.folder.dir.write("3.SCH", "20010305   Cy is away\r\n");

            // The writer opens on Cy, in slot 3, before the list changes.
            FakeMessageView view;
            RecordingDialogs boxes;
            FakeHelp help;
            MessageWindowRequest request;
            request.folder = env.folder.held();
            for (int n = 1; n <= MaxStaff; ++n)
                request.names.push_back(
                    {env.session.store().board().slot(n).Name, env.session.store().recordInUse(n)});
            request.selected = 3;
            MessageWindowLogic window(request, view, boxes, help);
            view.logic = &window;
            ScheduleEditor editor(boxes);
            if (writer == Writer::MessageWindow)
                window.load();
            if (writer == Writer::ScheduleEditor)
                editor.load(3, Cy, env.folder.held());

            changeList(env, change);
            const int cy = slotOnBoard(env, Cy);
            ASSERT_EQ(cy == 0, change == Change::PersonDeleted);

            const std::string text = "Hi Cy";
            bool wrote = false;
            switch (writer) {
            case Writer::MessageWindow:
                view.type(text);
                wrote = window.send();
                if (cy != 0) {
                    EXPECT_EQ(boxes.shown.back().text,
                              personMovedText(Cy, cy) + "\r" + MessageSentText);
                } else {
                    EXPECT_EQ(boxes.shown.back().text, personGoneText(Cy) + NothingSentText);
                    EXPECT_EQ(view.names.size(), std::size_t{MaxStaff}); // the list anew
                }
                break;
            case Writer::ToolMessage:
                wrote = testing::runTool(
                            {"message", env.folder.dir.path(), "Cy Cedar", "--append", text}) == 0;
                break;
            case Writer::ScheduleEditor: {
                std::string d = "6", m = "3";
                ASSERT_TRUE(editor.add(d, m, "2001", text, false));
                editor.save(3, Cy, env.folder.held());
                wrote = cy != 0;
                EXPECT_EQ(
                    boxes.shown.back().text.find(cy ? personMovedText(Cy, cy) : personGoneText(Cy)),
                    0u);
                break;
            }
            case Writer::StartUpSchedules: {
                // The next copy to start applies the schedule to Cy, wherever
                // Cy stands now (or to nobody: Cy's files went with Cy).
                OtherCopy next(env.folder.held());
                if (cy != 0) {
                    BoardFile file;
                    ASSERT_FALSE(decodeBoardFile(env.folder.text(), file));
                    EXPECT_EQ(file.slot(cy).Note, "Cy is away");
                    EXPECT_EQ(file.slot(cy).InOut, "OUT");
                }
                for (int n = 1; n <= 5; ++n) {
                    if (n != cy && n <= next.session.store().board().NumReg) {
                        EXPECT_NE(next.session.store().board().slot(n).Note, "Cy is away") << n;
                    }
                }
                // The item left its file: applied once, never again (the
                // board holds it, and the change journal's line of it).
                for (const std::string& file : filesHolding(env, "Cy is away"))
                    EXPECT_TRUE(file == "staffx.dat" || file == "staffx.jnl") << file;
                continue;
            }
            }
            EXPECT_EQ(wrote, cy != 0);
            const std::string own =
                std::to_string(cy) + (writer == Writer::ScheduleEditor ? ".SCH" : ".msg");
            EXPECT_EQ(filesHolding(env, text),
                      cy ? std::vector<std::string>{own} : std::vector<std::string>{});
            // Everybody's messages are with them.
            BoardFile file;
            ASSERT_FALSE(decodeBoardFile(env.folder.text(), file));
            for (int n = 1; n <= file.numReg(); ++n) {
                const std::string mine = std::to_string(n) + ".msg";
                ASSERT_TRUE(env.folder.dir.exists(mine)) << n;
                EXPECT_EQ(env.folder.dir.read(mine).rfind("for" + file.slot(n).Name, 0), 0u) << n;
            }
            EXPECT_TRUE(filesHolding(env, "for" + Cy).size() == (cy ? 1u : 0u));
        }
    }
}

} // namespace
} // namespace velmir
