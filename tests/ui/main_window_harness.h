#pragma once
// A small office in a temporary folder (board file, administration file and
// settings file) and a main window started on it, for the window tests.
#include <filesystem>
#include <string>
#include <vector>

#include <QTest>

#include "board/board_codec.h"
#include "help/help_viewer.h"
#include "mainwindow/board_list.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_logic.h"
#include "mainwindow/note_dialog.h"
#include "platform/clock.h"
#include "support/fake_main_window.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

namespace velmir::testing {

// Four people: Ann (the user, IN), Ben (OUT with a note), Cat (OUT, locked,
// with a back-by time) and Dan (IN).
inline const std::vector<std::string> DefaultRecords = {
    "|1 Ann Able|2 201|3 |4IN|532|6 |7 |8 |9",
    "|1 Ben Best|2 202|3Out to lunch|4OUT|532|6 |7 |8 |9",
    "|1 Cat Cole|2 203|3Dentist Back by 2:30|4OUT|5187|6 |7 |8 |9",
    "|1 Dan Dray|2 204|3 |4IN|532|6 |7 |8 |9",
};

class TestOffice {
  public:
    explicit TestOffice(const std::vector<std::string>& records = DefaultRecords) {
        std::filesystem::create_directory(dir.file("board"));
        writeBoard(records);
        dir.write("board/adminx.cfg",
                  "[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=1\r\nConfirmChanges=0\r\n");
        dir.write("VELMIR.INI", "[Locations]\r\nStaffPath=" + dir.file("board") +
                                    "\r\n[Personal]\r\nBackByText=Back by\r\n"
                                    "DefaultStaffName= Ann Able\r\nStartNum=50\r\n"
                                    "[Notes]\r\nNote1=Out to lunch\r\nNote2=Tea & cake\r\n");
    }

    void writeBoard(const std::vector<std::string>& records) {
        std::string text =
            "|1|219901230|31|4" + std::to_string(records.size()) + "|5 |6 |7 |8 |9\r\n";
        for (int i = 0; i < MaxStaff; ++i)
            text += (i < static_cast<int>(records.size()) ? records[static_cast<size_t>(i)]
                                                          : std::string(FreeSlotLine)) +
                    "\r\n";
        dir.write("board/staffx.dat", text);
    }

    // Slot n as the board file holds it now.
    StaffRecord slot(int n) const {
        auto lines = splitBoardLines(dir.read("board/staffx.dat"), 1 + MaxStaff);
        StaffRecord r;
        decodeSlot(lines[static_cast<size_t>(n)], r);
        return r;
    }

    TempFolder dir;
};

// The main window on a test office, with recorded message boxes and a
// scripted note dialog (or the real one), at 14:05.
class MainWindowHarness {
  public:
    explicit MainWindowHarness(bool realNoteDialog = false)
        : realNotes(clock, &form), session(dialogs, clock),
          logic(session, form,
                realNoteDialog ? static_cast<NoteDialogLauncher&>(realNotes) : scriptedNotes) {
        form.attach(session, logic, dialogs);
        realNotes.openHelp = [this](const std::string& topic) {
            form.helpViewer().showTopic(topic);
        };
    }

    // Runs the start-up and shows the window.
    bool start() {
        if (!logic.start({office.dir.path()}, office.dir.file("default.ini"),
                         office.dir.file("velmir.dbg")))
            return false;
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    QWidget* viewport() const { return form.ListBox1->viewport(); }
    // The middle of row r's text in the list's viewport.
    QPoint rowPoint(int row) const {
        return form.ListBox1->visualRect(form.ListBox1->model()->index(row, 0)).center() -
               QPoint(150, 0);
    }
    int currentIndex() { return logic.presenter().currentIndex(); }
    // A double-click on row r as the system delivers it: press, release,
    // double-click, release.
    void doubleClickRow(int row) {
        const QPoint at = rowPoint(row);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    }

    TestOffice office;
    RecordingDialogs dialogs;
    FixedClock clock{LocalTime{2024, 3, 5, 14, 5, 0}};
    ScriptedNoteDialog scriptedNotes;
    MainWindow form;
    QtNoteDialogLauncher realNotes;
    Session session;
    MainWindowLogic logic;
};

} // namespace velmir::testing
