#include "web/board_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "board/board_export.h"
#include "board/board_folder.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir::web {

namespace {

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
    : held_(BoardFolder(heldPath(folder)).boardPath()), native_(nativePath(held_).value_or("")),
      journal_(BoardFolder(heldPath(folder))) {
    snapshot_.problem = "the board file has not been read yet";
}

namespace {

// The system's local time, at the moment of the look.
class LookClock : public SystemClock {
  public:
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
    const bool journalChanged = journal_.look().any();
    // A back-by time passes on the minute.
    const std::int64_t minute = nowMs / 60000;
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
    if (!boardChanged && snapshot_.times && *snapshot_.times == *times)
        return false;
    snapshot_.times = std::move(times);
    encode();
    if (!boardChanged)
        ++snapshot_.version;
    return true;
}

bool BoardSource::setProblem(BoardState state, std::string problem) {
    if (snapshot_.state == state && snapshot_.problem == problem)
        return false;
    snapshot_.state = state;
    snapshot_.problem = std::move(problem);
    ++snapshot_.version;
    return true;
}

bool BoardSource::poll(std::int64_t nowMs) {
    // Opening the file revalidates a network folder's cached attributes,
    // which a bare stat may answer from its cache for seconds.
    const int fd = ::open(native_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return setProblem(BoardState::Unreadable,
                          "the board file cannot be read: " + systemErrorText(errno));
    struct stat st {};
    const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
    ::close(fd);
    if (statError != 0 || !S_ISREG(st.st_mode))
        return setProblem(BoardState::Unreadable,
                          "the board file cannot be read: " +
                              systemErrorText(statError             ? statError
                                              : S_ISDIR(st.st_mode) ? EISDIR
                                                                    : NotRegularFileError));
    Stamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.changedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;

    if (haveGood_ && stamp == good_) {
        checkedAtMs_ = nowMs;
        const bool times = takeTimes(nowMs, false);
        return setProblem(BoardState::Ok, {}) || times;
    }
    if (failing_ && stamp == failed_) {
        if (nowMs - failingSinceMs_ < DamagedAfterMs || snapshot_.state == BoardState::Damaged)
            return false;
    }
    int error = 0;
    const std::optional<FileHead> head = readBoardFile(held_, &error);
    if (!head)
        return setProblem(BoardState::Unreadable,
                          "the board file cannot be read: " + systemErrorText(error));
    auto board = std::make_shared<BoardFile>();
    if (const std::optional<CorruptBoardLine> corrupt =
            decodeBoardFile(head->text, *board, &memo_)) {
        // Another copy may be rewriting the file in place: nothing new is
        // shown, and the file is read again at the next look.
        if (!failing_ || !(stamp == failed_)) {
            failing_ = true;
            failed_ = stamp;
            failingSinceMs_ = nowMs;
        }
        if (nowMs - failingSinceMs_ >= DamagedAfterMs)
            return setProblem(BoardState::Damaged, corruptText(*corrupt));
        return false;
    }
    failing_ = false;
    haveGood_ = true;
    good_ = stamp;
    checkedAtMs_ = nowMs;
    const bool changed = !snapshot_.board || !sameBoard(*snapshot_.board, *board);
    if (changed) {
        snapshot_.board = std::move(board);
        snapshot_.readAtMs = nowMs;
        ++snapshot_.version;
    }
    const bool times = takeTimes(nowMs, changed);
    return setProblem(BoardState::Ok, {}) || changed || times;
}

} // namespace velmir::web
