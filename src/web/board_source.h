#pragma once
// The web server's view of the board file: a look at it at every poll,
// without a lock (every copy replaces the board by a rename, so a look sees
// the old file or the new one), reading and decoding only when the file
// changed: the board folder's BoardLook, as the window's live board takes.
#include <cstdint>
#include <memory>
#include <string>

#include "board/board_codec.h"
#include "board/board_export.h"
#include "board/board_folder.h"
#include "board/change_journal.h"

namespace velmir::web {

enum class BoardState {
    Ok,         // the board shown is the file as it stands
    Unreadable, // the file cannot be read at all (missing, no permission, ...)
    Damaged,    // the file has not decoded for a while
};

struct BoardSnapshot {
    BoardState state = BoardState::Unreadable;
    std::shared_ptr<const BoardFile> board; // the last board decoded; null before any
    // What the change journal tells of board's people (since when, overdue).
    std::shared_ptr<const BoardTimes> times;
    // The board as the API gives it (boardJson), for each kind of reader,
    // encoded once per board read; empty where not encoded.
    std::shared_ptr<const std::string> jsonAll, jsonNames;
    std::string problem;       // what is wrong when the state is not Ok
    std::int64_t readAtMs = 0; // when the board shown was read (Unix ms)
    std::uint64_t version = 0; // counts changes of what is shown
};

class BoardSource {
  public:
    // A file that has not held a whole board for this long is reported
    // damaged: until then, it is taken for another copy's rewrite in place.
    static constexpr std::int64_t DamagedAfterMs = BoardLook::RetryForMs;

    // folder: the board folder's native path.
    explicit BoardSource(const std::string& folder);

    // One look at the file at nowMs (Unix ms), and at what the change journal
    // has added. True when what is shown changed: the board's people, since
    // when their status has stood (or a back-by time that has passed), the
    // state or the problem.
    bool poll(std::int64_t nowMs);
    const BoardSnapshot& snapshot() const { return snapshot_; }
    // When the last look found the file readable (Unix ms; 0 before any).
    std::int64_t checkedAtMs() const { return checkedAtMs_; }

  private:
    bool setProblem(BoardState state, std::string problem);
    // The times of the board shown, from the journal as it stands at nowMs;
    // true when they changed (the JSON is encoded again).
    bool takeTimes(std::int64_t nowMs, bool boardChanged);
    void encode();

    BoardFolder folder_;
    BoardLook look_;
    BoardFile scratch_; // what a look decodes into
    BoardSnapshot snapshot_;
    BoardLineMemo memo_;
    std::int64_t checkedAtMs_ = 0;
    JournalFollower journal_;
    std::int64_t timesMinute_ = -1; // the minute the times were last worked out
};

} // namespace velmir::web
