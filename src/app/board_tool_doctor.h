#pragma once
// velmir-board doctor: whether a folder is fit to hold the board. Every check
// is tried in the folder itself with probe files of its own, which are removed
// again; the board's files are only read, and the board's lock is held only
// for the moment it takes to see that a second process is refused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir {

inline constexpr int ExitCheckFailed = 7; // doctor: at least one check failed

enum class CheckStatus { Ok, Warning, Failure };

struct CheckResult {
    std::string name; // "read", "write", "rename", "fsync", "clock", "lock", "share", "cache",
                      // the board, backup and office options files' names, "moves", "tidy"
    CheckStatus status = CheckStatus::Ok;
    std::string found; // what the check found
    std::string todo;  // what to do about it; empty when nothing
};

struct DoctorOptions {
    // The modification time (seconds since the epoch) of a file just written
    // in the folder: the folder's clock. Empty: the file's own stat.
    std::function<std::optional<std::int64_t>(const std::string& nativeFile)> fileTime;
    // This computer's clock (seconds since the epoch). Empty: the system clock.
    std::function<std::int64_t()> now;
    // The mount table that tells how the folder is mounted.
    std::string mountTable = "/proc/self/mountinfo";
    // How long to wait for a lock that another copy holds.
    std::chrono::milliseconds lockPatience{3000};
};

// The modification time of a native file in seconds since the epoch.
std::optional<std::int64_t> fileModificationTime(const std::string& nativeFile);

// Runs every check on the native folder, in order. A folder that does not
// exist, or is not a folder, gives the one failed "read" check.
std::vector<CheckResult> examineFolder(const std::string& folder,
                                       const DoctorOptions& options = {});

// The "share" check alone: how the folder (a real path, symbolic links
// resolved) is mounted according to the text of a mountinfo table, and
// whether locks taken there reach other computers.
CheckResult shareCheck(const std::string& realFolder, std::string_view mountinfo);

// The "cache" check, for a folder on a network share (NFS or SMB; nothing
// for any other): whether another computer's change reaches this one within
// a second. A mount whose options keep a file's attributes for more than a
// second, or whose opens do not ask the server (nocto, cache=singleclient),
// is warned of, naming the option.
std::optional<CheckResult> cacheCheck(const std::string& realFolder, std::string_view mountinfo);

// One line of the report: status, check name, what was found and what to do.
std::string reportLine(const CheckResult& result);

// Examines the folder and writes one line per check, then a summary. ExitOk
// when nothing failed (warnings allowed), ExitCheckFailed otherwise.
int reportFolder(const std::string& folder, const DoctorOptions& options, std::ostream& out);

// doctor FOLDER: reportFolder with the real clocks and mount table.
struct DoctorRequest {
    std::string folder; // native
};
int boardDoctor(const DoctorRequest& req, std::ostream& out, std::ostream& err);

} // namespace velmir
