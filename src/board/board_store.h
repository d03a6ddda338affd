#pragma once
// The one road between the board in memory and the board file: the read,
// merge and write cycle, the automatic restore, the daily reset decision and
// the schedules. Every cycle holds the board folder's lock (staffx.lck) from
// before the read until after the write.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/staff_record.h"
#include "platform/shared_file.h"

namespace velmir {

class UserDialogs;
class DebugLog;
class Clock;
class BoardView;
struct LocalSettings;

enum class CycleResult { Ok, Locked, Corrupt };

// The lock file beside a board file: its folder + "\staffx.lck" (held paths).
// A board file that is a symbolic link is locked beside the file it names.
std::string lockFileFor(const std::string& heldFile);

// A date text YYYYMMDD as a number; a text that is not a number (empty
// included) counts as 19901230, the date that stands for no reset.
long dateNumber(std::string_view text);

// The warnings of the board cycle, "\r" for line breaks.
extern const char* const ReadLockedWarning;
extern const char* const SaveWarning;
extern const char* const CorruptWarning;

class BoardStore {
  public:
    BoardStore(const LocalSettings& settings, UserDialogs& dialogs, const DebugLog& log,
               const Clock& clock, BoardView& view);

    Board board;
    int OwnIndex = 0;     // 0 when the user's own name is not on the board
    int CurrentIndex = 1; // the selected slot
    bool ResetPending = false;
    // FileTag last copied into the administration dialog's working header.
    std::string adminFileTag;

    // Refresh from the board file (start-up, Refresh, restore from minimised).
    void ReadStaffFile();
    // A change made on the board as a cycle has just read and merged it,
    // under the cycle's lock and before its write; it marks the slots it
    // changes Changed. A decision taken on what it sees (a record's lock)
    // therefore holds for what is written.
    using CycleEdit = std::function<void(Board&)>;

    // The read-merge-write cycle. file is a held path; reason the caller's
    // name; edit, when given, runs once the file has been read and merged.
    CycleResult UpdateData(const std::string& file, std::string_view reason,
                           const CycleEdit& edit = {});
    // Write the whole board; false when the file could not be written.
    bool WriteData(const std::string& file);
    // Restore a missing board file from the backup.
    void RestoreStaffFile();

    // Daily reset decision. GetLastResetDate returns false when the board file
    // could not be opened twice: the program must end.
    bool GetLastResetDate();
    bool AllReset();
    bool AdminReset();

    // Apply the schedule items due today.
    void UpdateSchedules();

    // 1 <= n <= NumReg
    bool recordInUse(int n) const { return n >= 1 && n <= board.NumReg; }
    std::string rowTextOf(int slot) const;
    std::vector<std::string> allRows() const;

    const LocalSettings& settings() const { return settings_; }

    // How the last cycle or write went, beyond CycleResult: whether another
    // copy held the board folder's lock, and whether the board file was
    // written.
    bool lastCycleBusy() const { return lastBusy_; }
    bool lastWriteOk() const { return lastWriteOk_; }

  private:
    CycleResult runCycle(const std::string& file, std::string_view reason, const CycleEdit& edit);
    // The reset decision, and the date held before it chose today's: a reset
    // dropped without being done puts that date back, so that no write
    // records a reset that did not happen.
    bool decideReset();
    void dropPendingReset();
    std::string resetDateRead_;
    std::string resetDateDecided_;

    // Warnings met while the folder lock is held, shown after it is released.
    std::vector<std::string> heldWarnings_;
    void showHeldWarnings();

    // Set while a cycle holds (or could not take) the folder lock, so that
    // its own WriteData does not lock again.
    bool inCycle_ = false;
    LockResult cycleLock_ = LockResult::Failed;
    // Why the cycle's lock could not be taken (file and system text), for
    // the warning of a write that fails for it.
    std::string lockFailure_;
    // The rows of the list as last built, with what each was built from, so
    // that a cycle rebuilds only the rows whose slot has changed.
    const std::vector<std::string>& currentRows();
    std::vector<std::string> rows_;
    std::array<StaffRecord, MaxStaff> rowSource_;
    int rowWidths_[3] = {-1, -1, -1};

    // The board being decoded by a cycle, taken over only when it is whole.
    std::array<StaffRecord, MaxStaff> scratch_;
    // What each slot's line of the file last decoded to, so that a cycle
    // decodes and encodes again only the lines that have changed.
    struct LineMemo {
        std::string line;
        StaffRecord record;     // the line decoded
        bool canonical = false; // the record encodes back to this very line
        bool valid = false;
    };
    std::array<LineMemo, MaxStaff> lineMemo_;
    bool decodeSlotLine(int n, const std::string& line, StaffRecord& slot);
    std::string encodeAfterCycle() const;
    // The bytes this cycle read from the board file: a write that would put
    // back exactly these is not needed.
    const std::string* cycleRead_ = nullptr;
    bool lastBusy_ = false;
    bool lastWriteOk_ = false;

    const LocalSettings& settings_;
    UserDialogs& dialogs_;
    const DebugLog& log_;
    const Clock& clock_;
    BoardView& view_;
};

} // namespace velmir
