#pragma once
// A small office on disk for the main window's logic: a settings file, an
// administration file and a board file in a temporary folder, a real
// BoardStore behind the logic, a recording window and dialogs and a fixed
// clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_codec.h"
#include "mainwindow/main_window_logic.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/fake_main_window.h"
#include "support/log_lines.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

namespace velmir::testing {

// Slot 1 is the user's own record; slot 3 is locked.
inline const std::vector<std::string> OfficeBoard = {
    "|1|220010305|31|44|5 |6 |7 |8 |9",
    "|1 Rev Uraru|2 201|3Out to lunch|4OUT|532|6 |7 |8 |9",
    "|1 Vev|2 202|3 |4IN|532|6 |7 |8 |9",
    "|1 Lou|2 203|3Holiday|4OUT|5187|6 |7 |8 |9",
    "|1 Ann|2 204|3Dentist|4OUT|532|6 |7 |8 |9",
};

inline std::string boardFileText(const std::vector<std::string>& lines) {
    std::string text;
    for (int i = 0; i <= MaxStaff; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        text += (k < lines.size() ? lines[k] : std::string(FreeSlotLine)) + "\r\n";
    }
    return text;
}

inline std::string readText(const std::string& nativeFile) {
    std::ifstream in(nativeFile, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct OfficeOptions {
    std::string dailyReset = "NoReset";
    bool checkForMessages = false;
    bool writeIni = true;
    bool writeAdmin = true;
};

class OfficeTest : public ::testing::Test {
  protected:
    TempFolder tmp;
    std::string iniFolder = tmp.file("home");
    std::string boardFolder = tmp.file("board");
    std::string logFile = tmp.file("velmir.dbg");
    FixedClock clock{LocalTime{2001, 3, 5, 14, 5, 0}};
    RecordingDialogs dialogs;
    FakeMainWindow window;
    ScriptedNoteDialog noteDialog;
    Session session{dialogs, clock};
    MainWindowLogic logic{session, window, noteDialog};

    void SetUp() override {
        std::filesystem::create_directory(iniFolder);
        std::filesystem::create_directory(boardFolder);
    }

    std::string boardFile() const { return boardFolder + "/staffx.dat"; }
    std::string boardText() const { return readText(boardFile()); }

    void writeOffice(const OfficeOptions& o = {},
                     const std::vector<std::string>& board = OfficeBoard) {
        if (o.writeIni) {
            std::ofstream(iniFolder + "/VELMIR.INI", std::ios::binary)
                << "[Locations]\r\nStaffPath=" << heldPath(boardFolder)
                << "\r\n[Personal]\r\nDefaultOutNote=Gone home\r\nBackByText=Back by\r\n"
                   "Col1Width=20\r\nCol2Width=6\r\nCol3Width=40\r\n"
                   "DefaultStaffName= Rev Uraru\r\nNoteMakesOut=0\r\nCheckForMessages="
                << (o.checkForMessages ? "1" : "0")
                << "\r\nStartNum=50\r\n[Notes]\r\nNote1=Out to lunch\r\nNote2=\r\n"
                   "Note3=In a meeting\r\n";
        }
        if (o.writeAdmin) {
            std::ofstream(boardFolder + "/adminx.cfg", std::ios::binary)
                << "[Options]\r\nDailyReset=" << o.dailyReset
                << "\r\nMessagesEnabled=1\r\nConfirmChanges=0\r\n";
        }
        std::ofstream(boardFile(), std::ios::binary) << boardFileText(board);
    }

    // Starts the program on the office with debugging on.
    bool start(const OfficeOptions& o = {}) {
        writeOffice(o);
        return logic.start({iniFolder, "d"}, "", heldPath(logFile));
    }

    std::vector<std::string> logLines() const { return textLines(readText(logFile)); }

    // Slot n as the board file holds it now.
    StaffRecord fileSlot(int n) const {
        std::vector<std::string> lines =
            splitBoardLines(boardText(), static_cast<std::size_t>(1 + MaxStaff));
        StaffRecord r;
        decodeSlot(lines[static_cast<std::size_t>(n)], r);
        return r;
    }

    const StaffRecord& slot(int n) const { return session.store().board().slot(n); }
    // Another copy changes slot n in the board file (or its number of
    // people); this copy then reads it.
    template <class F> void changeInFile(int n, F change) {
        BoardFile file;
        ASSERT_FALSE(decodeBoardFile(boardText(), file));
        StaffRecord& r = file.slots[static_cast<std::size_t>(n - 1)];
        change(r, file.header);
        std::ofstream(boardFile(), std::ios::binary)
            << encodeBoardFile(file.header, file.slots, MaxStaff); // every line kept
        logic.refresh();
    }
    // Slot n's status changed in memory by an edit of this copy not yet
    // written.
    void setStatusInMemory(int n, const std::string& status) {
        record::Edit e;
        e.name = slot(n).Name;
        e.inOut = status;
        e.evenIfLocked = true;
        session.store().addEdit(n, e);
    }

    // Changes the settings or office options in use, as a dialog would,
    // without saving them.
    template <class F> void changeSettings(F change) {
        LocalSettings s = session.settings();
        change(s);
        session.useSettings(std::move(s));
    }
    template <class F> void changeOfficeOptions(F change) {
        AdminSettings o = session.officeOptions();
        change(o);
        session.useOfficeOptions(std::move(o));
    }

    // Selects the row of slot n as a click would.
    void select(int n) { logic.select(n - 1); }
};

} // namespace velmir::testing
