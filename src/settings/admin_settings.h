#pragma once
// The office-wide options, in their file beside the board file.
#include <string>
#include <vector>

#include "platform/profile_file.h"

namespace velmir {

class UserDialogs;
class DebugLog;
class BoardFolder;

struct AdminSettings {
    std::string DailyReset; // "NoReset", "AdminToReset", "AllToReset" or anything
    bool MessagesEnabled = false;
    bool ConfirmChanges = false;
    // [Journal] KeepDays: how many days the change journal keeps its lines;
    // 0, no journal.
    int JournalKeepDays = 30;
};

// The options as a profile file holds them.
AdminSettings adminSettingsFrom(const ProfileFile& file);

// [Journal] KeepDays: 30 when absent or empty; a value that is no whole number, or
// below 0, keeps no journal (0); at most 36500.
int journalKeepDays(const ProfileFile& file);
// The entry that sets it.
ProfileEntry journalKeepDaysEntry(int days);
// DailyReset, MessagesEnabled and ConfirmChanges under [Options], in that
// order: what the administrator's OK writes, every other line of the file
// kept.
std::vector<ProfileEntry> adminSettingsEntries(const AdminSettings& admin);

// Reads the office options of the folder. A missing file asks whether to go
// on (No sets abortFlag); one that cannot be read gives every key its
// default.
void readAdminSettings(const BoardFolder& folder, AdminSettings& admin, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag);

// Whether the office has messages switched on, as the window's Messages
// button asks, for a reader that asks nobody: off when the office options or
// the key are missing.
bool officeMessagesEnabled(const BoardFolder& folder);

} // namespace velmir
