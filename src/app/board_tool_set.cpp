/*
 * Runs the set command. boardSet checks the folder and normalises its path, then tells a board
 * path that exists but is not a usable file from a board that is missing. It then runs one
 * BoardStore update cycle, whose edit finds WHO, checks whether the change may be made to the
 * record and applies it. The store reports through ToolDialogs, which keep its messages until the
 * command knows it has failed. The edit's decision and the cycle's outcome together choose the
 * exit code.
 */
#include "app/board_tool_set.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <sys/stat.h>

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
    // Messages are Windows-1252 and may break lines with CR. Each is turned into UTF-8 with every
    // CR made LF, so "A\r\nB" prints as "A\n\nB".
    void print(std::ostream& err) {
        for (const std::string& message : held_) {
            std::string text = cp1252ToUtf8(message);
            for (char& c : text)
                if (c == '\r')
                    c = '\n';
            err << "velmir-board: " << text << '\n';
        }
        // Cleared after printing, so a later print does not repeat what was already shown.
        held_.clear();
    }

  private:
    std::vector<std::string> held_;
};

// The slot WHO names on the board (see findPerson); 0 with a message
// otherwise.
int slotOf(const std::string& who, const Board& board, std::ostream& err) {
    // Only the first NumReg slots, the registered people, are searched.
    const PersonLookup found = findPerson(
        who,
        std::span<const StaffRecord>(board.slots).first(static_cast<std::size_t>(board.NumReg)));
    if (found.outcome != PersonLookup::Outcome::Found)
        err << "velmir-board: set: " << lookupProblem(found, who, board.NumReg) << '\n';
    return found.slot;
}

// The change asked for, in the record edits' own terms.
record::Request requestOf(const SetRequest& req) {
    // A default Request changes nothing. Keep leaves its status unset and the note is passed on as
    // given. The lock is set only when a change is asked for: true for Lock, false for Unlock.
    record::Request r;
    switch (req.status) {
    case Status::Keep:
        break;
    case Status::In:
        r.status = record::Request::Status::In;
        break;
    case Status::Out:
        r.status = record::Request::Status::Out;
        break;
    case Status::Toggle:
        r.status = record::Request::Status::Toggle;
        break;
    }
    r.note = req.note;
    if (req.lock != LockChange::Keep)
        r.lock = req.lock == LockChange::Lock;
    return r;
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
    const std::filesystem::path absolute = std::filesystem::absolute(req->folder, ec);
    std::string held = heldPath(absolute.lexically_normal().string());
    // Trailing backslashes are dropped, but a path of one character is kept whole.
    while (held.size() > 1 && held.back() == '\\')
        held.pop_back();
    const BoardFolder folder(held);
    const std::string boardFile = BoardFolder::shown(folder.boardPath());
    struct stat st {};
    // lstat sees the entry itself, so a dangling link is caught. readFileHead is called here only
    // to get the error number for the message.
    if (!ec && ::lstat(boardFile.c_str(), &st) == 0 && !folder.boardExists()) {
        // There, but a folder, a FIFO or a dangling link.
        int error = 0;
        readFileHead(folder.boardPath(), 0, &error);
        err << "velmir-board: cannot read " << boardFile << ": " << systemErrorText(error) << '\n';
        return ExitUnwritable;
    }
    // A path that could not be made absolute is reported as a missing board. The backup is
    // mentioned only when the path was resolved.
    if (ec || !folder.boardExists()) {
        err << "velmir-board: no board file " << boardFile;
        if (!ec && folder.backupExists())
            err << " (a backup exists: the desktop program restores it when it starts)";
        err << '\n';
        return ExitNoBoard;
    }

    ToolDialogs dialogs;
    DebugLog log;
    SystemClock clock;
    BoardStore store(folder, std::string(), dialogs, log, clock);
    store.setJournalActor(JournalActor::ofThisProcess("velmir-board"));
    store.setLockWait(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(req->waitSeconds)));

    // The person is found, the record's lock checked and the change made on
    // the board as the cycle has just read it, under the cycle's lock: no
    // other copy can move the person or lock the record between the check
    // and the write.
    enum class Decision { None, Changed, NotFound, RecordLocked };
    // Stays None if the cycle never runs the edit.
    Decision decision = Decision::None;
    std::ostringstream notFound; // why WHO names no record
    const record::Request asked = requestOf(*req);
    auto edit = [&](Board& board) {
        // Cleared at each call, so only the reason from the edit's latest run is printed.
        notFound.str("");
        const int n = slotOf(req->who, board, notFound);
        if (n == 0) {
            decision = Decision::NotFound;
            return;
        }
        StaffRecord& slot = board.slot(n);
        const record::Edit change = record::requested(slot, asked);
        // Any fit other than Applies leaves the record untouched and is reported as a locked
        // record.
        if (record::fitOf(change, slot, true) != record::Fit::Applies) {
            decision = Decision::RecordLocked;
            return;
        }
        record::apply(change, slot);
        decision = Decision::Changed;
    };

    const CycleOutcome outcome = store.update(edit);
    // A busy board is reported before anything else. Otherwise the store's held messages say what
    // went wrong, and Corrupt gets its own exit code.
    if (outcome.result != CycleResult::Ok) {
        if (outcome.busy) {
            err << "velmir-board: the board stayed busy for " << req->waitSeconds
                << " seconds; nothing was changed\n";
            return ExitBusy;
        }
        dialogs.print(err);
        return outcome.result == CycleResult::Corrupt ? ExitCorrupt : ExitUnwritable;
    }
    // The edit's decision is acted on only after a successful cycle, and its messages are printed
    // only then.
    if (decision == Decision::NotFound) {
        err << notFound.str();
        return ExitUsage;
    }
    if (decision == Decision::RecordLocked) {
        err << "velmir-board: This record is locked. Give --unlock to unlock it.\n";
        return ExitRecordLocked;
    }
    // A cycle that ended Ok but wrote nothing counts as a failure, shown with the store's
    // messages.
    if (!outcome.written) {
        dialogs.print(err);
        return ExitUnwritable;
    }
    return ExitOk;
}

} // namespace velmir
