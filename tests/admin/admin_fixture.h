/*
 * Test fixture for the administration dialog, built over a real board folder and a started
 * session. AdminEnv's constructor writes the board file, the options file and the settings file,
 * and only then starts the session, so the session reads them as it would at program start. After
 * that it gives the presenter the look taken from the session's settings. open() builds the
 * AdminSession over the session, the recording view and the scripted entry dialog, copies its
 * lines into the view, and then clears the log and the recorded dialogs. A test therefore sees
 * only what it does after opening.
 */
#pragma once
// A board folder with its settings file and office options, a session started
// on it as the program starts, and the administration dialog's logic over it
// with a recording name list and a scripted entry dialog.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_session.h"
#include "board/board_codec.h"
#include "board/store_fixture.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "session/session.h"
#include "support/log_lines.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

namespace velmir::testing {

// Keeps what the admin session shows: the text of each line, the last line selected, and how many
// times the list was focused.
class RecordingAdminView : public AdminView {
  public:
    // The view is sized to MaxStaff so that setLine(1..MaxStaff) fits. Any other n makes at()
    // throw std::out_of_range; for n = 0, the index n - 1 wraps to a huge size_t.
    RecordingAdminView() : lines(MaxStaff) {}
    std::vector<std::string> lines; // lines[0] is line 1
    int selected = 0;
    int focused = 0;
    void setLine(int n, const std::string& text) override {
        lines.at(static_cast<std::size_t>(n - 1)) = text;
    }
    void selectLine(int n) override { selected = n; }
    void focusList() override { ++focused; }
};

// Each run records the request and calls whileOpen, which lets a test change files while the entry
// dialog is up. It then returns the next queued answer. A queued std::nullopt also counts as
// Cancel.
class ScriptedStaffDialog : public StaffDialogLauncher {
  public:
    std::deque<std::optional<StaffEntry>> answers; // empty: Cancel
    std::vector<StaffEntryRequest> requests;
    std::function<void()> whileOpen;
    std::optional<StaffEntry> run(const StaffEntryRequest& request) override {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// The defaults give a person who is IN, has the blank note " " and is unlocked.
struct Person {
    std::string name; // as stored, with its leading blank
    std::string inOut = "IN";
    std::string note = " ";
    bool locked = false;
};

// The board file of these people, list version verId.
inline std::string boardFileOf(const std::vector<Person>& people, const std::string& verId = "3") {
    // Value-initialised, so every slot past people.size() stays an empty StaffRecord.
    std::array<StaffRecord, MaxStaff> slots{};
    for (std::size_t i = 0; i < people.size(); ++i) {
        StaffRecord& r = slots[i];
        r.Name = people[i].name;
        // The phone is built from the 1-based slot number: the second person gets " 202", which
        // the edit test expects.
        r.Phone = " 20" + std::to_string(i + 1);
        r.Note = people[i].note;
        r.InOut = people[i].inOut;
        r.Lock = people[i].locked ? LockOn : LockOff;
    }
    // The header fields are the tag, the date, the version and the count. The tests read them back
    // as "|1TAG|220010305|3...|4n".
    return encodeBoardFile({"TAG", "20010305", verId, std::to_string(people.size())}, slots,
                           static_cast<int>(people.size()));
}

class AdminEnv {
  public:
    // A board of three people, the user's own name " Ann Ash" first.
    explicit AdminEnv(const std::vector<Person>& people = {{" Ann Ash"},
                                                           {" Bob Birch"},
                                                           {" Cy Cedar"}},
                      const std::string& dailyReset = "NoReset", const std::string& verId = "3")
        : session(dialogs, clock) {
        folder.dir.write("staffx.dat", boardFileOf(people, verId));
        folder.dir.write("adminx.cfg", "[Options]\r\nDailyReset=" + dailyReset +
                                           "\r\nMessagesEnabled=1\r\nConfirmChanges=0\r\n");
        // StaffPath points the session at the board folder in its held form. DefaultStaffName is
        // typed without the stored leading blank, yet the tests expect the session's own index to
        // be 1, on " Ann Ash".
        settingsDir.write("VELMIR.INI", "[Locations]\r\nStaffPath=" + folder.held() +
                                            "\r\n[Personal]\r\nDefaultStaffName=Ann Ash\r\n");
        session.start({settingsDir.path(), "D"}, heldPath(settingsDir.file("VELMIR.INI")),
                      heldPath(settingsDir.file("velmir.dbg")));
        presenter.setLook(RowLook::of(session.settings()));
    }

    // The dialog opens (after a Yes to the warning).
    AdminSession& open() {
        // Only the dialog is built here; the opening warning is AdminSession::confirmOpening,
        // which is tested on its own.
        admin = std::make_unique<AdminSession>(session, view, staff);
        // Seeds the view with the session's lines, so line(n) is right before any setLine call.
        for (int n = 1; n <= MaxStaff; ++n)
            view.lines[static_cast<std::size_t>(n - 1)] =
                admin->lines()[static_cast<std::size_t>(n - 1)];
        // Writes a new Start line so that logLines, read after the start, holds only what the test
        // does after opening.
        clearLog();
        dialogs.shown.clear();
        return *admin;
    }

    std::vector<std::string> logLines() const {
        return logLinesAfterStart(settingsDir.read("velmir.dbg"));
    }
    void clearLog() { session.log().write("Start"); }
    std::string line(int n) const { return view.lines.at(static_cast<std::size_t>(n - 1)); }

    BoardDir folder;
    TempFolder settingsDir;
    RecordingDialogs dialogs;
    FixedClock clock{LocalTime{2001, 3, 5, 9, 0, 0}};
    RecordingBoardView list;
    // Declared after dialogs and clock because it is built from them; members are initialised in
    // declaration order.
    Session session;
    // Must come after session, since it takes session.store().
    ListPresenter presenter{session.store(), list};
    RecordingAdminView view;
    ScriptedStaffDialog staff;
    // Null until open(); resetting it is how the tests press Cancel.
    std::unique_ptr<AdminSession> admin;
};

} // namespace velmir::testing
