#pragma once
// Everything the web changes in the board folder, each under the folder's
// lock, through the same operations as the window and velmir-board: a
// record's change is decided on the record as the cycle has just read it
// (so that a record locked meanwhile refuses it, and another copy's change
// to another field stays), a message is appended to the file as it stands,
// and the roll-call's ticks are added to its file. Every change knows who
// made it: the account and the client's address.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_store.h"
#include "board/record_edits.h"
#include "platform/clock.h"
#include "web/roll_call.h"

namespace velmir::web {

// Who makes a change.
struct Actor {
    std::string account; // the account's name (UTF-8)
    std::string address; // the client's address
};

// A change of one record, as the web asks for it.
struct RecordChange {
    // The person: empty for the actor's own record; otherwise a slot number
    // or a name as the board shows it (a reception account).
    std::string who;
    record::Request request;
    enum class BackBy { Keep, Later15, Later60, Remove };
    BackBy backBy = BackBy::Keep;

    bool empty() const { return request.empty() && backBy == BackBy::Keep; }
};

// How a change went; problem says what went wrong in words for the user.
enum class ChangeOutcome {
    Done,
    Locked,   // the record is locked: nothing changed
    NotFound, // nobody by that name (or the actor's name is not on the board once)
    Busy,     // other copies kept the folder locked: nothing changed
    Failed,   // the board (or a file) could not be read or written
    Refused,  // not allowed as things stand (messages off, no roll-call, ...)
};

struct RecordResult {
    ChangeOutcome outcome = ChangeOutcome::Failed;
    std::string problem;
    int slot = 0;
    std::optional<StaffRecord> record; // as written
};

struct MessagesResult {
    ChangeOutcome outcome = ChangeOutcome::Failed;
    std::string problem;
    std::vector<std::string> lines; // UTF-8
};

struct RollCallResult {
    ChangeOutcome outcome = ChangeOutcome::Failed;
    std::string problem;
    std::optional<RollCall> call;
};

// The text of a message line: the time, the sender, the words.
std::string messageLine(const LocalTime& at, std::string_view sender, std::string_view text);
// What is kept of a message typed: Windows-1252, line breaks and other
// control characters as blanks, blanks at either end dropped, cut to 255
// characters (never refused for length).
std::string cleanMessage(std::string_view utf8);
// A note as velmir-board set --note makes it: Windows-1252, made safe for the
// board and cut to its width; a note with nothing in it is one blank.
std::string cleanNote(std::string_view utf8);

class WebChanges {
  public:
    // folder: the board folder's native path.
    WebChanges(const std::string& folder, const Clock& clock,
               std::chrono::milliseconds lockWait = std::chrono::milliseconds(2000));

    // The record of actor (or, for reception, of change.who) changed.
    RecordResult changeRecord(const Actor& actor, const RecordChange& change,
                              bool mayChangeOthers) const;

    // Whether the office has messages switched on (its options, as the
    // window's Messages button asks).
    bool messagesEnabled() const;
    // The actor's own messages; reading them drops their new-message flag.
    MessagesResult readOwnMessages(const Actor& actor) const;
    // A line added to the message file of the person called to (a name as
    // the board shows it, or a slot number), with the sender and the time.
    MessagesResult leaveMessage(const Actor& actor, std::string_view to,
                                std::string_view text) const;

    // The roll-call as its file holds it (none: call empty).
    RollCallResult rollCall() const;
    RollCallResult startRollCall(const Actor& actor, std::int64_t nowMs) const;
    RollCallResult tickRollCall(const Actor& actor, std::string_view id, std::size_t index,
                                bool accounted, std::int64_t nowMs) const;
    RollCallResult finishRollCall(const Actor& actor, std::string_view id,
                                  std::int64_t nowMs) const;

  private:
    // The one road of every board change the web makes: a cycle of the board
    // store with edit, for actor.
    CycleOutcome boardCycle(const Actor& actor, const BoardStore::CycleEdit& edit,
                            std::string& failure) const;
    // The one road of every change of the roll-call's file: under the lock,
    // change gets the roll-call as the file holds it and returns the file's
    // new text (std::nullopt: nothing to write, result says why).
    template <class Change> RollCallResult rollCallChange(const Actor& actor, Change change) const;

    BoardFolder folder_;
    const Clock& clock_;
    std::chrono::milliseconds lockWait_;
};

} // namespace velmir::web
