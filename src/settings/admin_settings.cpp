#include "settings/admin_settings.h"

#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

const char* const MissingFileQuestion =
    "The setup file: \\adminx.cfg was not accessible.\r\r"
    "If you are on a network, try logging on again.\r"
    "If the problem persists, please see your VELMIR? Administrator.\r\r"
    "Do you want to continue?";

} // namespace

void readAdminSettings(const std::string& cfgPath, AdminSettings& admin, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag) {
    log.trace("Start ReadAdminCFGfile");
    if (fileExists(cfgPath)) {
        log.trace("Read CFG file");
        // A file that exists but cannot be read gives every key its default.
        const ProfileFile file = ProfileFile::load(cfgPath).value_or(ProfileFile{});
        admin.DailyReset = file.getString("Options", "DailyReset", "");
        admin.MessagesEnabled = file.getBool("Options", "MessagesEnabled", false);
        admin.ConfirmChanges = file.getBool("Options", "ConfirmChanges", false);
    } else if (!abortFlag) {
        log.trace("Error - CFG file not found");
        admin = AdminSettings{};
        abortFlag = !dialogs.warningYesNo(MissingFileQuestion);
    }
    log.trace("End ReadAdminCFGfile");
}

bool writeAdminSettings(const std::string& cfgPath, const AdminSettings& admin,
                        UserDialogs& dialogs) {
    // The three keys in one replace of the file: a failure leaves the old
    // file whole, never one key new and the next one old.
    const std::vector<ProfileEntry> entries = {
        {"Options", "DailyReset", admin.DailyReset},
        {"Options", "MessagesEnabled", admin.MessagesEnabled ? "1" : "0"},
        {"Options", "ConfirmChanges", admin.ConfirmChanges ? "1" : "0"},
    };
    if (!writeProfileStrings(cfgPath, entries)) {
        dialogs.generalError("Unable to write to " + nativePath(cfgPath).value_or(cfgPath));
        return false;
    }
    return true;
}

} // namespace velmir
