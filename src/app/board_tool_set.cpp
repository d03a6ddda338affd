#include "app/board_tool_set.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <sys/stat.h>

#include "app/board_tool.h"
#include "board/board_codec.h"
#include "board/board_store.h"
#include "board/record_edits.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

enum class Status { Keep, In, Out, Toggle };
enum class LockChange { Keep, Lock, Unlock };

struct SetRequest {
    std::string folder;
    std::string who;
    Status status = Status::Keep;
    std::optional<std::string> note; // Windows-1252, cleaned and cut
    LockChange lock = LockChange::Keep;
    double waitSeconds = 5;
};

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

std::optional<double> secondsOf(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || value < 0 || value > 24 * 3600)
        return std::nullopt;
    return value;
}

// The arguments after "set"; std::nullopt (with a message) when they are wrong.
std::optional<SetRequest> parseSet(const std::vector<std::string>& args, std::ostream& err) {
    SetRequest req;
    std::vector<std::string> positional;
    bool statusGiven = false, lockGiven = false, waitGiven = false;
    auto fail = [&](const std::string& why) {
        err << "velmir-board: set: " << why << '\n';
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--in" || a == "--out" || a == "--toggle") {
            if (statusGiven)
                return fail("give only one of --in, --out and --toggle");
            statusGiven = true;
            req.status = a == "--in" ? Status::In : a == "--out" ? Status::Out : Status::Toggle;
        } else if (a == "--lock" || a == "--unlock") {
            if (lockGiven)
                return fail("give only one of --lock and --unlock");
            lockGiven = true;
            req.lock = a == "--lock" ? LockChange::Lock : LockChange::Unlock;
        } else if (a == "--note") {
            if (req.note)
                return fail("--note given twice");
            if (i + 1 >= args.size())
                return fail("--note needs a text");
            std::string note = sanitizeField(utf8ToCp1252(args[++i]), NoteLimit);
            req.note = note.empty() ? " " : note; // a note with no content is one blank
        } else if (a == "--wait") {
            if (waitGiven)
                return fail("--wait given twice");
            waitGiven = true;
            auto seconds = i + 1 < args.size() ? secondsOf(args[++i]) : std::nullopt;
            if (!seconds)
                return fail("--wait needs a number of seconds");
            req.waitSeconds = *seconds;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || positional[0].empty() || positional[1].empty())
        return fail("give the board folder and the person");
    req.folder = positional[0];
    req.who = positional[1];
    if (req.status == Status::Keep && !req.note && req.lock == LockChange::Keep)
        return fail("nothing to change: give --in, --out, --toggle, --note, --lock or --unlock");
    return req;
}

// The slot WHO names on the board: a slot number, or the one person whose
// name (without its leading blank) is WHO. 0 with a message otherwise.
int slotOf(const std::string& who, const Board& board, std::ostream& err) {
    if (who.find_first_not_of("0123456789") == std::string::npos) {
        int n = who.size() > 3 ? MaxStaff + 1 : std::stoi(who);
        if (n < 1 || n > board.NumReg) {
            err << "velmir-board: set: slot " << who << " is not in use (the board has "
                << board.NumReg << " people)\n";
            return 0;
        }
        return n;
    }
    std::string name = " "; // stored names begin with a blank
    name += utf8ToCp1252(who);
    std::vector<int> found;
    for (int n = 1; n <= board.NumReg; ++n)
        if (board.slot(n).Name == name)
            found.push_back(n);
    if (found.size() == 1)
        return found[0];
    if (found.empty()) {
        err << "velmir-board: set: nobody called \"" << who << "\" is on the board\n";
    } else {
        err << "velmir-board: set: \"" << who << "\" is on the board more than once (slots";
        for (int n : found)
            err << ' ' << n;
        err << "); give the slot number\n";
    }
    return 0;
}

// The change asked for, in the record edits' own terms.
record::Request requestOf(const SetRequest& req) {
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

int boardSet(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    std::optional<SetRequest> req = parseSet(args, err);
    if (!req)
        return ExitUsage;

    std::string problem;
    if (!folderIsUsable(req->folder, problem)) {
        err << "velmir-board: " << problem << '\n';
        return ExitUnwritable;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(req->folder, ec);
    std::string held = heldPath(absolute.lexically_normal().string());
    while (held.size() > 1 && held.back() == '\\')
        held.pop_back();
    const BoardFolder folder(held);
    const std::string boardFile = BoardFolder::shown(folder.boardPath());
    struct stat st {};
    if (!ec && ::lstat(boardFile.c_str(), &st) == 0 && !folder.boardExists()) {
        // There, but a folder, a FIFO or a dangling link.
        int error = 0;
        readFileHead(folder.boardPath(), 0, &error);
        err << "velmir-board: cannot read " << boardFile << ": " << systemErrorText(error) << '\n';
        return ExitUnwritable;
    }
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
    store.setLockWait(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(req->waitSeconds)));

    // The person is found, the record's lock checked and the change made on
    // the board as the cycle has just read it, under the cycle's lock: no
    // other copy can move the person or lock the record between the check
    // and the write.
    enum class Decision { None, Changed, NotFound, RecordLocked };
    Decision decision = Decision::None;
    std::ostringstream notFound; // why WHO names no record
    const record::Request request = requestOf(*req);
    auto edit = [&](Board& board) {
        notFound.str("");
        const int n = slotOf(req->who, board, notFound);
        if (n == 0) {
            decision = Decision::NotFound;
            return;
        }
        StaffRecord& slot = board.slot(n);
        const record::Edit change = record::requested(slot, request);
        if (record::fitOf(change, slot, true) != record::Fit::Applies) {
            decision = Decision::RecordLocked;
            return;
        }
        record::apply(change, slot);
        decision = Decision::Changed;
    };

    const CycleOutcome outcome = store.update(edit);
    if (outcome.result != CycleResult::Ok) {
        if (outcome.busy) {
            err << "velmir-board: the board stayed busy for " << req->waitSeconds
                << " seconds; nothing was changed\n";
            return ExitBusy;
        }
        dialogs.print(err);
        return outcome.result == CycleResult::Corrupt ? ExitCorrupt : ExitUnwritable;
    }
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
