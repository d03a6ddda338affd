/*
 * Carries out changes asked for from the web on the board folder: a person's record, messages
 * between people, and roll-calls. A record change runs as an edit inside a BoardStore update
 * cycle, where it is decided on the board as read under the lock and then turned into an outcome
 * with its words. Messages and roll-call changes take the folder's hold themselves, and read and
 * write within that same hold. The store's own messages are gathered by HeldDialogs into a single
 * line for the answer. An account matches a board person by its CP1252 name with a leading space,
 * and it counts only when that name appears on the board exactly once.
 */
#include "web/web_changes.h"

#include "board/change_journal.h"

#include <cerrno>
#include <span>

#include "board/back_by.h"
#include "board/board_export.h"
#include "board/change_journal.h"
#include "board/person_lookup.h"
#include "messages/message_files.h"
#include "platform/cp1252.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"
#include "settings/admin_settings.h"

namespace velmir::web {

namespace {

// The store's messages, kept for the answer (UTF-8, one line each);
// questions are answered No.
class HeldDialogs : public UserDialogs {
  public:
    void warning(const std::string& t) override { keep(t); }
    void error(const std::string& t) override { keep(t); }
    void information(const std::string& t) override { keep(t); }
    bool confirm(const std::string&) override { return false; }
    bool warningYesNo(const std::string&) override { return false; }
    void generalError(const std::string& t) override { keep(t); }

    std::string text() const { return text_; }

  private:
    // Each message becomes UTF-8, with CR and LF turned into spaces, and is joined to earlier ones
    // by one space. "A\r\nB" and then "C" give "A  B C".
    void keep(const std::string& t) {
        std::string line = cp1252ToUtf8(t);
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        if (!text_.empty())
            text_ += ' ';
        text_ += line;
    }
    std::string text_;
};

// The same stored form that slotOfAccount compares with.
std::string storedNameOf(std::string_view account) {
    return " " + utf8ToCp1252(account);
}

const char* const BusyText =
    "The board stayed busy: other copies kept it locked. Nothing was changed; try again.";
const char* const MessagesOffText =
    "This Message facility has not been enabled by the VELMIR? Administrator.";
const char* const NotOnBoardText = "Your name is not on the board (once): ask the administrator.";

// 7 gives "07"; 12 stays "12".
std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// The slot of a person named by who (slot number or name), with the words
// for nobody found.
int slotNamed(std::string_view who, std::span<const StaffRecord> inUse, std::string& problem) {
    // findPerson accepts either a slot number or a name. Anything but Found yields 0, with
    // lookupProblem's words capitalised and ended by a period.
    const PersonLookup found = findPerson(who, inUse);
    if (found.outcome == PersonLookup::Outcome::Found)
        return found.slot;
    problem = lookupProblem(found, who, static_cast<int>(inUse.size()));
    if (!problem.empty())
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    problem += ".";
    return 0;
}

// The one slot that holds exactly this stored name, 0 when none or more.
int onlySlotOf(const std::string& stored, std::span<const StaffRecord> inUse) {
    int slot = 0;
    for (std::size_t i = 0; i < inUse.size(); ++i)
        if (inUse[i].Name == stored) {
            if (slot != 0)
                return 0;
            slot = static_cast<int>(i) + 1;
        }
    return slot;
}

} // namespace

// Builds "year-MM-DD hh:mm sender: text". With month 3, hour 9 and minute 5 this gives "-03-" and
// "09:05". The sender is converted to CP1252; text is appended as given, which leaveMessage has
// already converted.
std::string messageLine(const LocalTime& at, std::string_view sender, std::string_view text) {
    return std::to_string(at.year) + "-" + twoDigits(at.month) + "-" + twoDigits(at.day) + " " +
           twoDigits(at.hour) + ":" + twoDigits(at.minute) + " " + utf8ToCp1252(sender) + ": " +
           std::string(text);
}

// Control bytes below 0x20 and DEL become spaces, then the outer spaces are trimmed and the rest
// is cut to 255 bytes. Text that is all blanks gives an empty result, which leaveMessage refuses.
std::string cleanMessage(std::string_view utf8) {
    std::string text = utf8ToCp1252(utf8);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

// An empty cleaned note becomes a single space rather than an empty string.
std::string cleanNote(std::string_view utf8) {
    std::string note = sanitizeField(utf8ToCp1252(utf8), NoteLimit);
    return note.empty() ? " " : note;
}

// Trailing backslashes are stripped from the held path, but at least one character is kept, so a
// path of a single backslash stays as it is.
WebChanges::WebChanges(const std::string& folder, const Clock& clock,
                       std::chrono::milliseconds lockWait)
    : folder_([&] {
          std::string held = heldPath(folder);
          while (held.size() > 1 && held.back() == '\\')
              held.pop_back();
          return held;
      }()),
      clock_(clock), lockWait_(lockWait) {}

// A new store is made for each cycle with its own dialogs, so failure holds only this cycle's
// messages.
CycleOutcome WebChanges::boardCycle(const Actor& actor, const BoardStore::CycleEdit& edit,
                                    std::string& failure) const {
    HeldDialogs dialogs;
    DebugLog log;
    BoardStore store(folder_, std::string(), dialogs, log, clock_);
    store.setLockWait(lockWait_);
    // The change journal says who changed what: the account, from where.
    store.setJournalActor(JournalActor::web(actor.account, actor.address));
    const CycleOutcome outcome = store.update(edit);
    failure = dialogs.text();
    return outcome;
}

// The edit records its verdict in decision and its result in result; the cycle's own outcome is
// checked first, and the verdict is turned into words only after that.
RecordResult WebChanges::changeRecord(const Actor& actor, const RecordChange& change,
                                      bool mayChangeOthers) const {
    RecordResult result;
    enum class Decision { None, Changed, NotFound, NotOwn, Locked, NoBackBy };
    Decision decision = Decision::None;
    std::string problem;
    const std::string own = storedNameOf(actor.account);
    const std::string now = timeText(clock_);
    record::EditRules rules;
    rules.backByText = DefaultBackByText;

    // Decided on the board as the cycle has just read it, under its lock.
    auto edit = [&](Board& board) {
        // Reset each time the edit runs, so only the last run's verdict counts.
        decision = Decision::None;
        const std::span<const StaffRecord> inUse(board.slots.data(),
                                                 static_cast<std::size_t>(board.NumReg));
        const int ownSlot = onlySlotOf(own, inUse);
        int n = ownSlot;
        // An empty who means the actor's own record, which needs the actor's name on the board
        // exactly once.
        if (change.who.empty()) {
            if (n == 0) {
                decision = Decision::NotFound;
                problem = NotOnBoardText;
                return;
            }
        } else if ((n = slotNamed(change.who, inUse, problem)) == 0) {
            decision = Decision::NotFound;
            return;
        }
        // A named person who is not the actor's own slot needs mayChangeOthers.
        if (n != ownSlot && !mayChangeOthers) {
            decision = Decision::NotOwn;
            return;
        }
        StaffRecord& r = board.slot(n);
        record::Edit e = record::requested(r, change.request);
        switch (change.backBy) {
        case RecordChange::BackBy::Keep:
            break;
        case RecordChange::BackBy::Later15:
        case RecordChange::BackBy::Later60: {
            StaffRecord shown = r;
            // Later15 steps the back-by once and Later60 four times, each time on the note as
            // already stepped, and marks the person OUT.
            const int steps = change.backBy == RecordChange::BackBy::Later15 ? 1 : 4;
            for (int k = 0; k < steps; ++k)
                shown.Note = *record::backByStepped(shown, Direction::Up, rules, now).note;
            e.note = shown.Note;
            e.inOut = "OUT";
            break;
        }
        case RecordChange::BackBy::Remove: {
            std::optional<record::Edit> removed = record::backByRemoved(r, rules);
            if (!removed) {
                decision = Decision::NoBackBy;
                return;
            }
            e.note = removed->note;
            e.inOut = "OUT";
            break;
        }
        }
        // An edit that does not fully apply to the record as it now stands is refused as Locked,
        // and the board is left as it was.
        if (record::fitOf(e, r, true) != record::Fit::Applies) {
            decision = Decision::Locked;
            return;
        }
        record::apply(e, r);
        decision = Decision::Changed;
        // The answer gets a copy of the changed record with Changed cleared.
        result.slot = n;
        result.record = r;
        result.record->Changed = false;
    };

    std::string failure;
    const CycleOutcome outcome = boardCycle(actor, edit, failure);
    // The record may already be filled by the edit, so it is cleared. Busy gets fixed words; other
    // failures give the store's messages.
    if (outcome.result != CycleResult::Ok) {
        result.outcome = outcome.busy ? ChangeOutcome::Busy : ChangeOutcome::Failed;
        result.problem = outcome.busy ? BusyText : failure;
        result.record.reset();
        return result;
    }
    switch (decision) {
    case Decision::Changed:
        break;
    case Decision::NotFound:
        result.outcome = ChangeOutcome::NotFound;
        result.problem = problem;
        return result;
    case Decision::NotOwn:
        result.outcome = ChangeOutcome::Refused;
        result.problem = "Only a reception account may change another person's record.";
        return result;
    case Decision::Locked:
        result.outcome = ChangeOutcome::Locked;
        result.problem = record::LockedWarning;
        return result;
    case Decision::NoBackBy:
        result.outcome = ChangeOutcome::Refused;
        result.problem = "The note has no back-by time to remove.";
        return result;
    // The edit never ran, so the board was not read.
    case Decision::None:
        result.outcome = ChangeOutcome::Failed;
        result.problem = failure.empty() ? "The board could not be read." : failure;
        return result;
    }
    // The edit decided, but the cycle did not write, so the copy of the record is dropped.
    if (!outcome.written) {
        result.outcome = ChangeOutcome::Failed;
        result.problem = failure.empty() ? "The board could not be written." : failure;
        result.record.reset();
        return result;
    }
    result.outcome = ChangeOutcome::Done;
    return result;
}

bool WebChanges::messagesEnabled() const {
    return officeMessagesEnabled(folder_);
}

MessagesResult WebChanges::readOwnMessages(const Actor& actor) const {
    MessagesResult result;
    if (!messagesEnabled()) {
        result.outcome = ChangeOutcome::Refused;
        result.problem = MessagesOffText;
        return result;
    }
    // Reading one's messages drops one's new-message flag, as the window
    // does, when the folder's lock comes free within the wait.
    const MessageRead read =
        readMessages(folder_, MessagePerson{0, storedNameOf(actor.account)}, true, lockWait_);
    switch (read.person) {
    // A person found under another slot (Moved) still counts as found.
    case PersonState::Here:
    case PersonState::Moved:
        break;
    case PersonState::Gone:
    case PersonState::Ambiguous:
        result.outcome = ChangeOutcome::NotFound;
        result.problem = NotOnBoardText;
        return result;
    case PersonState::BoardUnreadable:
        result.outcome = ChangeOutcome::Failed;
        result.problem = "The board file cannot be read.";
        return result;
    }
    if (read.unreadable) {
        result.outcome = ChangeOutcome::Failed;
        result.problem = "Your message file cannot be read: " + BoardFolder::shown(read.file) +
                         ": " + read.reason;
        return result;
    }
    // No message file gives Done with no lines.
    if (read.content)
        for (const std::string& line : splitMessageLines(*read.content))
            result.lines.push_back(cp1252ToUtf8(line));
    result.outcome = ChangeOutcome::Done;
    return result;
}

MessagesResult WebChanges::leaveMessage(const Actor& actor, std::string_view to,
                                        std::string_view text) const {
    MessagesResult result;
    if (!messagesEnabled()) {
        result.outcome = ChangeOutcome::Refused;
        result.problem = MessagesOffText;
        return result;
    }
    const std::string words = cleanMessage(text);
    if (words.empty()) {
        result.outcome = ChangeOutcome::Refused;
        result.problem = "Write a message first.";
        return result;
    }
    // The person is found on the board as read under the folder's lock, and
    // the file written in that same hold: nobody can move in between.
    BoardFolder::Hold hold = folder_.hold(lockWait_);
    if (hold.busy()) {
        result.outcome = ChangeOutcome::Busy;
        result.problem = BusyText;
        return result;
    }
    std::optional<std::vector<std::string>> names = hold.namesOnBoard();
    if (!names) {
        result.outcome = ChangeOutcome::Failed;
        result.problem = "The board file cannot be read.";
        return result;
    }
    std::vector<StaffRecord> people(names->size());
    for (std::size_t i = 0; i < names->size(); ++i)
        people[i].Name = (*names)[i];
    // The sender must be on the board exactly once as well as the recipient.
    if (onlySlotOf(storedNameOf(actor.account), people) == 0) {
        result.outcome = ChangeOutcome::NotFound;
        result.problem = NotOnBoardText;
        return result;
    }
    std::string problem;
    const int n = slotNamed(to, people, problem);
    if (n == 0) {
        result.outcome = ChangeOutcome::NotFound;
        result.problem = problem;
        return result;
    }
    const std::string line = messageLine(clock_.now(), actor.account, words);
    const MessageWrite w =
        writeMessageFile(hold, *hold.personAt(n), [&](const std::optional<std::string>& current) {
            std::string content = current.value_or("");
            if (!content.empty() && content.back() != '\n' && content.back() != '\r')
                content += "\r\n";
            return std::optional<std::string>(content + line + "\r\n");
        });
    switch (w.outcome) {
    case MessageWrite::Outcome::Written:
        result.outcome = ChangeOutcome::Done;
        return result;
    // The message was written, so the outcome is Done, with words noting the flag.
    case MessageWrite::Outcome::FlagFailed:
        // The message is there; only the alert is not.
        result.outcome = ChangeOutcome::Done;
        result.problem = "The message was left, but its new-message flag could not be written.";
        return result;
    case MessageWrite::Outcome::TooLarge:
        result.outcome = ChangeOutcome::Refused;
        result.problem = "The message file is too large to take more; nothing was changed.";
        return result;
    default:
        break;
    }
    result.outcome = ChangeOutcome::Failed;
    result.problem =
        "The message file " + BoardFolder::shown(w.file) + " could not be written: " + w.reason;
    return result;
}

// A missing roll-call file is not a failure: Done with no call. Any other read error fails.
RollCallResult WebChanges::rollCall() const {
    RollCallResult result;
    int error = 0;
    std::optional<std::string> text = folder_.readRollCall(&error);
    if (!text) {
        if (error == ENOENT) {
            result.outcome = ChangeOutcome::Done;
            return result;
        }
        result.outcome = ChangeOutcome::Failed;
        result.problem = "The roll-call file cannot be read: " + systemErrorText(error);
        return result;
    }
    std::string problem;
    result.call = decodeRollCall(*text, problem);
    result.outcome = result.call ? ChangeOutcome::Done : ChangeOutcome::Failed;
    if (!result.call)
        result.problem = "The roll-call file is damaged: " + problem;
    return result;
}

// The shared frame for roll-call changes. It holds the folder, requires write permission, and
// reads and decodes the current file; a damaged file leaves current empty and passes the damage
// words to change. change returns the new file's full text, or nullopt after filling result. Text
// over the size limit is refused, and written text is decoded again for the answer.
template <class Change>
RollCallResult WebChanges::rollCallChange(const Actor& actor, Change change) const {
    (void)actor; // who changed the roll-call is in its file
    RollCallResult result;
    BoardFolder::Hold hold = folder_.hold(lockWait_);
    if (hold.busy()) {
        result.outcome = ChangeOutcome::Busy;
        result.problem = BusyText;
        return result;
    }
    if (!hold.mayWrite()) {
        result.outcome = ChangeOutcome::Failed;
        result.problem = hold.lockFailure();
        return result;
    }
    int error = 0;
    std::optional<RollCall> current;
    std::string damage;
    if (std::optional<std::string> text = hold.readRollCall(&error)) {
        current = decodeRollCall(*text, damage);
        if (!current)
            damage = "The roll-call file is damaged: " + damage;
    } else if (error != ENOENT) {
        result.outcome = ChangeOutcome::Failed;
        result.problem = "The roll-call file cannot be read: " + systemErrorText(error);
        return result;
    }
    std::optional<std::string> fresh = change(hold, current, damage, result);
    if (!fresh)
        return result;
    if (fresh->size() > BoardFolder::MaxRollCallBytes) {
        result.outcome = ChangeOutcome::Refused;
        result.problem = "The roll-call file is full; nothing was changed.";
        result.call = current;
        return result;
    }
    const WriteOutcome written = hold.writeRollCall(*fresh);
    if (!written.ok) {
        result.outcome = ChangeOutcome::Failed;
        result.problem =
            "The roll-call file could not be written: " + systemErrorText(written.error);
        result.call = current;
        return result;
    }
    std::string problem;
    result.call = decodeRollCall(*fresh, problem);
    result.outcome = ChangeOutcome::Done;
    return result;
}

RollCallResult WebChanges::startRollCall(const Actor& actor, std::int64_t nowMs) const {
    return rollCallChange(
        actor,
        [&](BoardFolder::Hold& hold, std::optional<RollCall>& current, const std::string&,
            RollCallResult& result) -> std::optional<std::string> {
            // A running roll-call blocks a new one; a finished, missing or damaged one is
            // replaced.
            if (current && !current->finished) {
                result.outcome = ChangeOutcome::Refused;
                result.problem = "A roll-call is running: finish it before starting another.";
                result.call = current;
                return std::nullopt;
            }
            int error = 0;
            std::optional<FileHead> head = hold.readBoard(&error);
            BoardFile board;
            // A true return from decodeBoardFile is taken as damage here.
            if (!head || decodeBoardFile(head->text, board)) {
                result.outcome = ChangeOutcome::Failed;
                result.problem = head ? "The board file is damaged."
                                      : "The board file cannot be read: " + systemErrorText(error);
                return std::nullopt;
            }
            // The new roll-call lists the board as read under this same hold.
            return encodeRollCall(
                velmir::web::startRollCall(board, newRollCallId(), nowMs, actor.account));
        });
}

RollCallResult WebChanges::tickRollCall(const Actor& actor, std::string_view id, std::size_t index,
                                        bool accounted, std::int64_t nowMs) const {
    return rollCallChange(
        actor,
        [&](BoardFolder::Hold&, std::optional<RollCall>& current, const std::string& damage,
            RollCallResult& result) -> std::optional<std::string> {
            // Every refusal below answers with the current roll-call, so the page can show it.
            result.call = current;
            result.outcome = ChangeOutcome::Refused;
            if (!current) {
                result.problem = damage.empty() ? "There is no roll-call." : damage;
                return std::nullopt;
            }
            if (current->id != id) {
                result.problem = "That roll-call is over: another one has started.";
                return std::nullopt;
            }
            if (current->finished) {
                result.problem = "The roll-call is finished.";
                return std::nullopt;
            }
            // People are numbered from 1, so index 0 and anything past the list are refused.
            if (index < 1 || index > current->people.size()) {
                result.problem = "Nobody of that number is on the roll-call.";
                return std::nullopt;
            }
            const RollCallTick tick{index, accounted, nowMs, actor.account};
            // The file is rewritten as the decoded roll-call with one tick line appended.
            return encodeRollCall(*current) + rollCallTickLine(*current, tick);
        });
}

RollCallResult WebChanges::finishRollCall(const Actor& actor, std::string_view id,
                                          std::int64_t nowMs) const {
    return rollCallChange(
        actor,
        [&](BoardFolder::Hold&, std::optional<RollCall>& current, const std::string& damage,
            RollCallResult& result) -> std::optional<std::string> {
            result.call = current;
            result.outcome = ChangeOutcome::Refused;
            if (!current) {
                result.problem = damage.empty() ? "There is no roll-call." : damage;
                return std::nullopt;
            }
            // A different id or a finished roll-call gets the same words: there is nothing of this
            // id left to finish.
            if (current->id != id || current->finished) {
                result.problem = "That roll-call is finished already.";
                return std::nullopt;
            }
            // The finish line is appended to the re-encoded roll-call, naming who finished it and
            // when.
            return encodeRollCall(*current) + rollCallFinishLine(nowMs, actor.account);
        });
}

} // namespace velmir::web
