// The board under load: eight `velmir-board set` processes write at full
// speed, each to its own person, while one copy of the program (its logic,
// waiting up to 2 s for a busy folder as the program does) makes an
// administrator's OK, a schedule save after another copy applied an item of
// that schedule, and twenty message Sends that add lines. Reported: how long
// each of the copy's operations took (median, worst), how many still met the
// busy warning, and whether anything was lost or applied twice (the run
// fails then).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "admin/admin_ports.h"
#include "admin/admin_session.h"
#include "board/board_codec.h"
#include "help/help_viewer.h"
#include "messages/message_files.h"
#include "messages/message_window_logic.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "session/session.h"
#include "setup/schedule_editor.h"
#include "support/tool_process.h"

namespace {

namespace fs = std::filesystem;
using namespace velmir;
using Clock = std::chrono::steady_clock;

// Each writer thread runs the tool on slot w + 1 only, so writer 0 owns slot 1 and writer 7 owns
// slot 8, and no two writers share a person.
constexpr int Writers = 8;
// Slots 1 to 30 get people; slot 29 owns the schedule file and slot 28 the message file that the
// checks below read.
constexpr int People = 30;

class CountingDialogs : public UserDialogs {
  public:
    int busy = 0, other = 0;
    void warning(const std::string& t) override { count(t); }
    void error(const std::string& t) override { count(t); }
    void information(const std::string&) override {}
    // Confirmations answer yes, so no operation stops at a question.
    bool confirm(const std::string&) override { return true; }
    bool warningYesNo(const std::string&) override { return true; }
    void generalError(const std::string& t) override { count(t); }

  private:
    // Any text that starts with one of the two warning constants, or that contains "busy", counts
    // as a busy warning; every other warning or error counts as other. rfind with position 0 is a
    // prefix test.
    void count(const std::string& t) {
        if (t.rfind(ReadLockedWarning, 0) == 0 || t.rfind(SaveWarning, 0) == 0 ||
            t.find("busy") != std::string::npos)
            ++busy;
        else
            ++other;
    }
};

struct NoView : AdminView, MessageWindowView {
    std::vector<std::string> text;
    void setLine(int, const std::string&) override {}
    void selectLine(int) override {}
    void focusList() override {}
    // The lines are kept so that lines() returns them; the Send loop reads them, adds a line and
    // sets them back.
    void setLines(const std::vector<std::string>& l) override { text = l; }
    std::vector<std::string> lines() const override { return text; }
    void setEditable(bool) override {}
    void selectName(int) override {}
    void setNames(const std::vector<MessageName>&) override {}
    void closeWindow() override {}
};
struct NoStaff : StaffDialogLauncher {
    std::optional<StaffEntry> run(const StaffEntryRequest&) override { return std::nullopt; }
};
struct NoHelp : HelpViewer {
    void showTopic(std::string_view) override {}
};

std::string name(int n) {
    return " Person " + std::to_string(n);
}

void BM_BoardUnderLoad(benchmark::State& state) {
    for (auto _ : state) {
        std::string tmpl = (fs::temp_directory_path() / "velmir-load-XXXXXX").string();
        const fs::path dir = ::mkdtemp(tmpl.data());
        const fs::path folder = dir / "board";
        fs::create_directory(folder);
        std::array<StaffRecord, MaxStaff> slots{};
        for (int n = 1; n <= People; ++n) {
            slots[static_cast<std::size_t>(n - 1)].Name = name(n);
            slots[static_cast<std::size_t>(n - 1)].InOut = "IN";
        }
        // The header's count and the last argument both say 30, so slots 31 and up stay as default
        // records.
        std::ofstream(folder / "staffx.dat", std::ios::binary)
            << encodeBoardFile({"", "20010305", "1", std::to_string(People)}, slots, People);
        // NoReset keeps the session start from resetting the board, so only the schedule item
        // changes it.
        std::ofstream(folder / "adminx.cfg", std::ios::binary)
            << "[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=1\r\n";
        // The first item's date matches the fixed clock's day, so the session start applies it;
        // the 2030 item is not yet due and stays.
        std::ofstream(folder / "29.SCH", std::ios::binary)
            << "20010305   Applied once\r\n20300101   Later\r\n";
        std::ofstream(dir / "VELMIR.INI", std::ios::binary)
            << "[Locations]\r\nStaffPath=" << heldPath(folder.string())
            << "\r\n[Personal]\r\nDefaultStaffName=Person 30\r\n";

        // Person 29's schedule editor is open before a copy's start applies
        // the item due today; the copy whose operations are timed is that
        // copy.
        CountingDialogs dialogs;
        // The editor loads the schedule before the session starts, so it still holds the item that
        // the start is about to apply; the timed save must not write that item back.
        ScheduleEditor editor(dialogs);
        editor.load(29, name(29), heldPath(folder.string()));
        FixedClock clock{LocalTime{2001, 3, 5, 9, 0, 0}};
        Session session(dialogs, clock);
        session.start({dir.string()}, heldPath((dir / "VELMIR.INI").string()),
                      heldPath((dir / "velmir.dbg").string()));
        // A busy folder is retried for up to 2 s before the program gives up, as the program
        // itself does.
        session.store().setLockWait(std::chrono::milliseconds(2000));

        // The writers.
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        // -1 means the writer has no successful run yet. Each thread writes only its own entry,
        // and the entries are read only after join.
        std::vector<int> lastWritten(Writers, -1);
        for (int w = 0; w < Writers; ++w)
            writers.emplace_back([&, w] {
                for (int i = 0; !stop; ++i) {
                    // The note encodes writer and run, for example "w3 12", so the final check can
                    // tell which write came last. lastWritten moves only when the tool exits with
                    // 0.
                    if (testing::runTool({"set", folder.string(), std::to_string(w + 1), "--note",
                                          "w" + std::to_string(w) + " " + std::to_string(i),
                                          "--wait", "30"}) == 0)
                        lastWritten[static_cast<std::size_t>(w)] = i;
                }
            });
        // The 500 ms head start lets the writers reach full speed before the first timed
        // operation.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        std::vector<double> waits;
        // Each timed operation adds its wall-clock milliseconds to waits: one save, one accept and
        // 20 sends, 22 entries in all.
        auto timed = [&](auto&& op) {
            const auto start = Clock::now();
            op();
            waits.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        };
        // The schedule save: the item applied meanwhile must not come back.
        std::string d = "2", m = "1";
        editor.add(d, m, "2031", "Added", false);
        timed([&] { editor.save(29, name(29), session.settings().StaffPath); });
        // The administrator's OK: a phone number changed.
        {
            NoView view;
            NoStaff staff;
            AdminSession admin(session, view, staff);
            timed([&] { admin.accept(); });
        }
        // Twenty Sends that add a line each.
        NoView view;
        NoHelp help;
        MessageWindowRequest request;
        request.folder = session.settings().StaffPath;
        // Every slot gets an entry, and only the first 30 are marked as real people.
        for (int n = 1; n <= MaxStaff; ++n)
            request.names.push_back({n <= People ? name(n) : " ", n <= People});
        request.selected = 28;
        MessageWindowLogic window(request, view, dialogs, help);
        window.load();
        int sent = 0;
        for (int i = 0; i < 20; ++i) {
            std::vector<std::string> lines = view.lines();
            lines.push_back("send " + std::to_string(i));
            view.setLines(lines);
            // characterTyped comes before send so the window treats the added line as typed text.
            window.characterTyped();
            timed([&] { sent += window.send() ? 1 : 0; });
        }
        // Writers stop only after the copy's last Send, so every timed operation ran under load.
        stop = true;
        for (std::thread& t : writers)
            t.join();

        // Nothing lost, nothing applied twice.
        BoardFile file;
        std::ifstream in(folder / "staffx.dat", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The file counts as sound only when decodeBoardFile returns zero.
        bool sound = !decodeBoardFile(text, file);
        // Each writer's slot must hold exactly its last successful note; if writer 2 last
        // succeeded with run 57, slot 3 must read "w2 57". An older note means a write was lost.
        for (int w = 0; w < Writers && sound; ++w)
            sound = lastWritten[static_cast<std::size_t>(w)] < 0 ||
                    file.slot(w + 1).Note ==
                        "w" + std::to_string(w) + " " +
                            std::to_string(lastWritten[static_cast<std::size_t>(w)]);
        // The schedule item must appear on the board, and it must be gone from the schedule file
        // while the editor's new item is kept.
        sound = sound && file.slot(29).Note == "Applied once";
        std::ifstream sch(folder / "29.SCH", std::ios::binary);
        const std::string schedule((std::istreambuf_iterator<char>(sch)), {});
        sound = sound && schedule.find("Applied once") == std::string::npos &&
                schedule.find("Added") != std::string::npos;
        std::ifstream msg(folder / "28.msg", std::ios::binary);
        const std::string messages((std::istreambuf_iterator<char>(msg)), {});
        // Every one of the 20 sent lines must be in the file, each ending in CRLF.
        for (int i = 0; i < 20; ++i)
            sound =
                sound && messages.find("send " + std::to_string(i) + "\r\n") != std::string::npos;

        std::sort(waits.begin(), waits.end());
        // With 22 sorted waits this takes index 11.
        state.counters["wait_median_ms"] = waits[waits.size() / 2];
        state.counters["wait_worst_ms"] = waits.back();
        state.counters["met_busy_warning"] = dialogs.busy;
        state.counters["other_messages"] = dialogs.other;
        state.counters["sends_done"] = sent;
        int writes = 0;
        for (int last : lastWritten)
            writes += last + 1;
        state.counters["tool_writes"] = writes;
        state.counters["nothing_lost"] = sound ? 1 : 0;
        if (!sound)
            state.SkipWithError("something was lost or applied twice");
        fs::remove_all(dir);
    }
}
// One iteration, timed in real time, because the work is spread over threads and child processes.
BENCHMARK(BM_BoardUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
