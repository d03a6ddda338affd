#include "settings/admin_settings.h"

#include <algorithm>

#include "board/board_folder.h"
#include "platform/debug_log.h"
#include "platform/user_dialogs.h"

namespace velmir {

AdminSettings adminSettingsFrom(const ProfileFile& file) {
    AdminSettings admin;
    admin.DailyReset = file.getString("Options", "DailyReset", "");
    admin.MessagesEnabled = file.getBool("Options", "MessagesEnabled", false);
    admin.ConfirmChanges = file.getBool("Options", "ConfirmChanges", false);
    admin.JournalKeepDays = journalKeepDays(file);
    return admin;
}

int journalKeepDays(const ProfileFile& file) {
    const std::optional<std::string> value = file.value("Journal", "KeepDays");
    if (!value || value->empty())
        return 30;
    // The journal is a record of where people are: a value that does not say
    // how long plainly keeps none.
    const std::optional<long> days = parseProfileInt(*value);
    if (!days || *days < 0)
        return 0;
    return static_cast<int>(std::min<long>(*days, 36500));
}

ProfileEntry journalKeepDaysEntry(int days) {
    return {"Journal", "KeepDays", std::to_string(days)};
}

std::vector<ProfileEntry> adminSettingsEntries(const AdminSettings& admin) {
    // The three keys in one replace of the file: a failure leaves the old
    // file whole, never one key new and the next one old.
    return {
        {"Options", "DailyReset", admin.DailyReset},
        {"Options", "MessagesEnabled", admin.MessagesEnabled ? "1" : "0"},
        {"Options", "ConfirmChanges", admin.ConfirmChanges ? "1" : "0"},
    };
}

void readAdminSettings(const BoardFolder& folder, AdminSettings& admin, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag) {
    log.trace("Start ReadAdminCFGfile");
    if (folder.officeOptionsExist()) {
        log.trace("Read CFG file");
        // A file that exists but cannot be read gives every key its default.
        const std::optional<std::string> text = folder.readOfficeOptions();
        admin = adminSettingsFrom(text ? ProfileFile::parse(*text) : ProfileFile{});
    } else if (!abortFlag) {
        log.trace("Error - CFG file not found");
        admin = AdminSettings{};
        abortFlag = !dialogs.warningYesNo(OfficeOptionsMissingQuestion);
    }
    log.trace("End ReadAdminCFGfile");
}

bool officeMessagesEnabled(const BoardFolder& folder) {
    // The question about a missing file is answered; its answer changes
    // nothing here.
    class Unasked : public UserDialogs {
        void warning(const std::string&) override {}
        void error(const std::string&) override {}
        void information(const std::string&) override {}
        bool confirm(const std::string&) override { return false; }
        bool warningYesNo(const std::string&) override { return true; }
        void generalError(const std::string&) override {}
    } dialogs;
    AdminSettings office;
    DebugLog log;
    bool abort = false;
    readAdminSettings(folder, office, dialogs, log, abort);
    return office.MessagesEnabled;
}

} // namespace velmir
