#pragma once
// The per-person files in the board folder: n.msg holds person n's messages
// (lines ended by CR LF, Windows-1252) and n.flg, one line whose existence
// alone counts, tells n's copy that something new has arrived. Names are
// matched without regard to letter case; new files are made as "n.msg" and
// "n.flg". Every write goes through the atomic writer, under the board
// folder's lock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir {

inline constexpr const char* FlagFileText = "New message indicator\r\n";

// The held paths of person n's files in the held board folder: the existing
// file whose name matches without regard to case, else the usual spelling.
std::string messageFilePath(const std::string& folder, int n);
std::string flagFilePath(const std::string& folder, int n);
// The companion file the board cycle locks (staffx.lck).
std::string boardLockFile(const std::string& folder);
// A held path as the user is shown it (native form).
std::string shownPath(const std::string& held);

// The message file's bytes; std::nullopt when it is absent or cannot be
// read (an unreachable folder counts as no file).
std::optional<std::string> readMessageFile(const std::string& folder, int n);
bool flagFileExists(const std::string& folder, int n);
// Deletes n's flag file when there is one; false when one stayed.
bool removeFlagFile(const std::string& folder, int n);

// The lines of a message file as a text area holds them: CR LF, LF or a lone
// CR end a line; a last line without an end is a line too.
std::vector<std::string> splitMessageLines(std::string_view content);
// The lines written back, each ended by CR LF.
std::string joinMessageLines(const std::vector<std::string>& lines);

struct MessageWrite {
    enum class Outcome {
        Written,       // message file and flag file written
        Changed,       // the file on disk was not what the caller expected: nothing written
        Busy,          // the board folder stayed locked by others: nothing written
        MessageFailed, // the message file could not be written: nothing changed
        FlagFailed,    // the message file was written, the flag file was not
    };
    Outcome outcome = Outcome::MessageFailed;
    std::optional<std::string> current; // the file as read under the lock
    std::string file;                   // held path of the file that failed
    std::string reason;                 // why, in plain words
};

// Decides the new content of the message file from the current one (nullopt:
// absent); returning std::nullopt writes nothing (Outcome::Changed).
using MessageEdit =
    std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

// Under the board folder's lock (waiting up to lockWait for it): reads n's
// message file, asks edit for the new content, replaces the file atomically
// and then creates or replaces the flag file. A file system that cannot lock
// is written unlocked.
MessageWrite writeMessageFile(const std::string& folder, int n, const MessageEdit& edit,
                              std::chrono::milliseconds lockWait);

} // namespace velmir
