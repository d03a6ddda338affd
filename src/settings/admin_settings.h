#pragma once
// adminx.cfg, the office-wide options beside the board file.
#include <string>

namespace velmir {

class UserDialogs;
class DebugLog;

struct AdminSettings {
    std::string DailyReset; // "NoReset", "AdminToReset", "AllToReset" or anything
    bool MessagesEnabled = false;
    bool ConfirmChanges = false;
};

void readAdminSettings(const std::string& cfgPath, AdminSettings& admin, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag);

// Writes DailyReset, MessagesEnabled and ConfirmChanges under [Options], in
// that order, creating the file and section when missing, in one replace of
// the file. A file that cannot be written is reported as "Unable to write to
// %s" and left as it was; returns false then.
bool writeAdminSettings(const std::string& cfgPath, const AdminSettings& admin,
                        UserDialogs& dialogs);

} // namespace velmir
