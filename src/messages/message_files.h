#pragma once
// The per-person message files in the board folder: a person's message file
// holds their messages (lines ended by CR LF, Windows-1252), and their flag
// file, one line whose existence alone counts, tells their copy that
// something new has arrived. The files are the person's, not the slot's:
// every read and write goes through the board folder's lock, finds the
// person by the name a window shows, and uses the files of the slot the
// board gives that name now.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_folder.h"

namespace velmir {

inline constexpr const char* FlagFileText = "New message indicator\r\n";
// The most of a message file that is read; an append that would take a file
// past it is refused, so that no file grows beyond what can be read back.
inline constexpr std::size_t MaxMessageFileBytes = DefaultReadLimit;

// A person as a window shows them: the slot and the stored name.
struct MessagePerson {
    int slot = 0;
    std::string name; // as stored, leading blank included
};

// Where the board, read under the lock, has the person; the same outcomes
// for reads and writes.
enum class PersonState {
    Here,           // in the slot the window shows
    Moved,          // in another slot now (slot says which): that slot's files are theirs
    Gone,           // in no slot of the board: nothing read or written
    Ambiguous,      // in more than one slot: nothing read or written
    BoardUnreadable // the board file cannot be read: nothing read or written
};

struct MessageRead {
    PersonState person = PersonState::BoardUnreadable;
    bool busy = false; // the folder stayed locked by other copies: the flag stayed
    int slot = 0;      // where the person stands now
    // Absent (std::nullopt), or the file's bytes.
    std::optional<std::string> content;
    bool unreadable = false; // the file is there but cannot be read
    std::string file;        // held path of the file
    std::string reason;      // why it cannot be read, in the system's words
    // The names of the people on the board as read (slots 1..NumReg).
    std::vector<std::string> names;
};

// Reads the person's message file; with dropFlag their new-message flag goes
// too (reading one's messages in the window does that), when the folder's
// lock is free within lockWait. The read itself never waits for the lock.
MessageRead readMessages(const BoardFolder& folder, const MessagePerson& person, bool dropFlag,
                         std::chrono::milliseconds lockWait);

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
        Unreadable,    // the message file is there but cannot be read: nothing written
        TooLarge,      // the file would grow past what can be read back: nothing written
        NotOnBoard,    // the person is gone from the board, or on it twice: nothing written
    };
    Outcome outcome = Outcome::MessageFailed;
    PersonState person = PersonState::BoardUnreadable;
    int slot = 0;                       // where the person stands now
    std::optional<std::string> current; // the file as read under the lock
    std::string file;                   // held path of the file that failed
    std::string reason;                 // why, in the system's words
    std::vector<std::string> names;     // the people on the board as read
};

// Decides the new content of the message file from the current one (nullopt:
// absent); returning std::nullopt writes nothing (Outcome::Changed).
using MessageEdit =
    std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

// Under the board folder's lock (waiting up to lockWait for it): finds the
// person on the board, reads their message file, asks edit for the new
// content, replaces the file atomically and then creates or replaces the
// flag file. A file system that cannot lock is written unlocked.
MessageWrite writeMessageFile(const BoardFolder& folder, const MessagePerson& person,
                              const MessageEdit& edit, std::chrono::milliseconds lockWait,
                              const BoardFolder::Pause& pause = {});

// The same, under a hold the caller has taken, for a person it has found.
MessageWrite writeMessageFile(BoardFolder::Hold& hold, const BoardFolder::Person& person,
                              const MessageEdit& edit);

// The new-message check of the user's own record: whether their flag file
// is there, and if so it is taken away (under the lock, for the person the
// board has under the own name now).
enum class FlagTaken {
    None,  // no flag
    Taken, // there was one, and it is gone
    Stuck  // there is one that cannot be removed (a folder this user may not write)
};
FlagTaken takeOwnFlag(const BoardFolder& folder, const MessagePerson& own,
                      std::chrono::milliseconds lockWait);

} // namespace velmir
