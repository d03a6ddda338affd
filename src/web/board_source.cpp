/*
 * Keeps a snapshot of the board folder for the web: the board, its per-slot times, two JSON texts,
 * a state, a problem and a version. poll asks look_ about the folder, copies a board only when its
 * stored fields differ, and refreshes times from the journal and the clock. encode rebuilds both
 * JSON texts whenever the board or its times change. The version grows once for each change the
 * snapshot shows, so readers can tell a new snapshot from an old one.
 */
#include "web/board_source.h"

#include "board/board_export.h"
#include "board/board_folder.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir::web {

namespace {

// Slots are numbered from 1 to numReg, so the counts are compared first.
bool sameBoard(const BoardFile& a, const BoardFile& b) {
    if (a.numReg() != b.numReg())
        return false;
    for (int n = 1; n <= a.numReg(); ++n)
        if (!a.slot(n).sameStoredFields(b.slot(n)))
            return false;
    return true;
}

std::string corruptText(const CorruptBoardLine& c) {
    std::string text = "the board file is damaged at line " + std::to_string(c.line);
    if (c.line == 1)
        return text + " (the header lacks |" + std::to_string(c.missingMarker) + ")";
    return text + " (a lock code is neither 187 nor 32)";
}

} // namespace

BoardSource::BoardSource(const std::string& folder)
    : folder_(heldPath(folder)), journal_(BoardFolder(heldPath(folder))) {
    snapshot_.problem = "the board file has not been read yet";
}
namespace {

// The system's local time, at the moment of the look.
class LookClock : public SystemClock {
  public:
    // Keeps whole seconds only: nowMs 125999 gives 125.
    explicit LookClock(std::int64_t nowMs) : now_(nowMs / 1000) {}
    LocalTime now() const override { return localTimeOf(now_); }
    std::int64_t unixSeconds() const override { return now_; }

  private:
    std::int64_t now_;
};

} // namespace

void BoardSource::encode() {
    const BoardTimes* times = snapshot_.times.get();
    snapshot_.jsonAll = std::make_shared<const std::string>(
        boardJson(*snapshot_.board, DefaultBackByText, JsonFields::All, times));
    snapshot_.jsonNames = std::make_shared<const std::string>(
        boardJson(*snapshot_.board, DefaultBackByText, JsonFields::WithoutPhoneAndNote, times));
}

bool BoardSource::takeTimes(std::int64_t nowMs, bool boardChanged) {
    // The journal is looked at before the early return below, on every call.
    const bool journalChanged = journal_.look().any();
    // A back-by time passes on the minute.
    const std::int64_t minute = nowMs / 60000;
    // timesMinute_ moves on even when nothing is recomputed; nowMs 120000 and 179999 both fall in
    // minute 2.
    const bool newMinute = minute != timesMinute_;
    timesMinute_ = minute;
    if (!snapshot_.board || (!boardChanged && !journalChanged && !newMinute))
        return false;
    const LookClock clock(nowMs);
    auto times = std::make_shared<BoardTimes>();
    for (int n = 1; n <= snapshot_.board->numReg(); ++n) {
        const PresenceTimes p =
            presenceTimes(snapshot_.board->slot(n), DefaultBackByText, journal_, clock);
        (*times)[static_cast<std::size_t>(n - 1)] = {p.statusSince, p.overdue};
    }
    // When neither the board nor any time has changed, nothing is re-encoded and the version
    // stays.
    if (!boardChanged && snapshot_.times && *snapshot_.times == *times)
        return false;
    snapshot_.times = std::move(times);
    encode();
    // A changed board has already raised the version in poll.
    if (!boardChanged)
        ++snapshot_.version;
    return true;
}

bool BoardSource::setProblem(BoardState state, std::string problem) {
    // Setting the same state and problem again does not raise the version.
    if (snapshot_.state == state && snapshot_.problem == problem)
        return false;
    snapshot_.state = state;
    snapshot_.problem = std::move(problem);
    ++snapshot_.version;
    return true;
}

bool BoardSource::poll(std::int64_t nowMs) {
    switch (look_.look(folder_, nowMs, scratch_, &memo_)) {
    case BoardLook::Result::Same:
        // A Same answer before any board was shown leaves everything as it is.
        if (!look_.showsBoard())
            return false;
        checkedAtMs_ = nowMs;
        {
            // Taken before the || below, so the times are refreshed even when setProblem reports a
            // change.
            const bool times = takeTimes(nowMs, false);
            return setProblem(BoardState::Ok, {}) || times;
        }
    case BoardLook::Result::Unreadable:
        return setProblem(BoardState::Unreadable,
                          "the board file cannot be read: " + systemErrorText(look_.error()));
    case BoardLook::Result::Damaged:
        // Another copy may be rewriting the file in place: nothing new is
        // shown until it has stayed damaged for a while.
        if (nowMs - look_.damagedSinceMs() < DamagedAfterMs)
            return false;
        return setProblem(BoardState::Damaged,
                          look_.corrupt() ? corruptText(*look_.corrupt())
                                          : "the board file is damaged (it holds no whole board)");
    case BoardLook::Result::Board:
        break;
    }
    checkedAtMs_ = nowMs;
    const bool changed = !snapshot_.board || !sameBoard(*snapshot_.board, scratch_);
    if (changed) {
        // The board is copied because scratch_ is filled again by the next look.
        snapshot_.board = std::make_shared<const BoardFile>(scratch_);
        snapshot_.readAtMs = nowMs;
        ++snapshot_.version;
    }
    // With a changed board, takeTimes always recomputes and re-encodes.
    const bool times = takeTimes(nowMs, changed);
    return setProblem(BoardState::Ok, {}) || changed || times;
}

} // namespace velmir::web
