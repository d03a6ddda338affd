#include "app/board_tool_set.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "app/board_tool.h"
#include "board/board_codec.h"
#include "board/board_store.h"
#include "board/person_lookup.h"
#include "board/record_edits.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

using Status = SetRequest::Status;
using LockChange = SetRequest::LockChange;

// The tool's message boxes: held until the tool knows whether it gives up or
// tries again, then printed to stderr. Questions are answered No.
class ToolDialogs : public UserDialogs {
  public:
    void warning(const std::string& t) override { held_.push_back("warning: " + t); }
    void error(const std::string& t) override { held_.push_back("error: " + t); }
    void information(const std::string& t) override { held_.push_back(t); }
    bool confirm(const std::string&) override { return false; }
    bool warningYesNo(const std::string&) override { return false; }
    void generalError(const std::string& t) override { held_.push_back("error: " + t); }

    void clear() { held_.clear(); }
    void print(std::ostream& err) {
        for (const std::string& message : held_) {
            std::string text = cp1252ToUtf8(message);
            for (char& c : text)
                if (c == '\r')
                    c = '\n';
            err << "velmir-board: " << text << '\n';
        }
        held_.clear();
    }

  private:
    std::vector<std::string> held_;
};

// The slot WHO names on the board (see findPerson); 0 with a message
// otherwise.
int slotOf(const std::string& who, const Board& board, std::ostream& err) {
    const PersonLookup found = findPerson(
        who,
        std::span<const StaffRecord>(board.slots).first(static_cast<std::size_t>(board.NumReg)));
    if (found.outcome != PersonLookup::Outcome::Found)
        err << "velmir-board: set: " << lookupProblem(found, who, board.NumReg) << '\n';
    return found.slot;
}

void apply(const SetRequest& req, StaffRecord& slot) {
    if (req.lock == LockChange::Unlock)
        record::setLock(slot, false);
    switch (req.status) {
    case Status::Keep:
        break;
    case Status::In:
    case Status::Out:
        record::setStatus(slot, req.status == Status::In);
        break;
    case Status::Toggle:
        record::toggleStatus(slot);
        break;
    }
    if (req.note)
        record::setNote(slot, *req.note);
    if (req.lock == LockChange::Lock)
        record::setLock(slot, true);
    slot.Changed = true;
}

} // namespace

int boardSet(const SetRequest& request, std::ostream&, std::ostream& err) {
    const SetRequest* const req = &request;

    std::string problem;
    if (!folderIsUsable(req->folder, problem)) {
        err << "velmir-board: " << problem << '\n';
        return ExitUnwritable;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(req->folder, ec);
    BoardFiles files{heldPath(folder.lexically_normal().string())};
    while (files.folder.size() > 1 && files.folder.back() == '\\')
        files.folder.pop_back();
    struct stat st {};
    if (!ec && ::lstat((folder / "staffx.dat").c_str(), &st) == 0 && !fileExists(files.board())) {
        // There, but a folder, a FIFO or a dangling link.
        int error = 0;
        readFileHead(files.board(), 0, &error);
        err << "velmir-board: cannot read " << (folder / "staffx.dat").string() << ": "
            << systemErrorText(error) << '\n';
        return ExitUnwritable;
    }
    if (ec || !fileExists(files.board())) {
        err << "velmir-board: no board file " << (folder / "staffx.dat").string();
        if (!ec && fileExists(files.backup()))
            err << " (a backup exists: the desktop program restores it when it starts)";
        err << '\n';
        return ExitNoBoard;
    }

    ToolDialogs dialogs;
    DebugLog log;
    SystemClock clock;
    BoardStore store(files, std::string(), dialogs, log, clock);

    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(req->waitSeconds));
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pause(5, 20);
    // After a busy cycle: sleep a little and try again, or give up.
    auto tryAgain = [&] {
        if (Steady::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        return true;
    };
    auto giveUp = [&](const CycleOutcome& outcome) {
        const CycleResult result = outcome.result;
        if (result == CycleResult::Locked && outcome.busy) {
            err << "velmir-board: the board stayed busy for " << req->waitSeconds
                << " seconds; nothing was changed\n";
            return ExitBusy;
        }
        dialogs.print(err);
        return result == CycleResult::Corrupt ? ExitCorrupt : ExitUnwritable;
    };

    // The person is found, the record's lock checked and the change made on
    // the board as the cycle has just read it, under the cycle's lock: no
    // other copy can lock the record between the check and the write.
    enum class Decision { None, Changed, NotFound, RecordLocked };
    Decision decision = Decision::None;
    std::ostringstream notFound; // why WHO names no record
    auto edit = [&](Board& board) {
        notFound.str("");
        const int n = slotOf(req->who, board, notFound);
        if (n == 0) {
            decision = Decision::NotFound;
            return;
        }
        StaffRecord& slot = board.slot(n);
        // A locked record takes no change but --unlock, which comes first.
        if (slot.Lock != LockOff && req->lock != LockChange::Unlock) {
            decision = Decision::RecordLocked;
            return;
        }
        apply(*req, slot);
        decision = Decision::Changed;
    };

    CycleOutcome outcome;
    do {
        dialogs.clear();
        decision = Decision::None;
        outcome = store.update(edit);
    } while (outcome.result == CycleResult::Locked && outcome.busy && tryAgain());
    if (outcome.result != CycleResult::Ok)
        return giveUp(outcome);
    if (decision == Decision::NotFound) {
        err << notFound.str();
        return ExitUsage;
    }
    if (decision == Decision::RecordLocked) {
        err << "velmir-board: This record is locked. Give --unlock to unlock it.\n";
        return ExitRecordLocked;
    }
    if (!outcome.written) {
        dialogs.print(err);
        return ExitUnwritable;
    }
    return ExitOk;
}

} // namespace velmir
