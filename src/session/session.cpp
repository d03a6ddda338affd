/*
 * Holds the settings, office options, debug log and board store that the program shares, and runs
 * the start-up: command line, log, local settings, repointing the store, office options, the daily
 * reset decision, then the first board read with schedules. Later changes come in whole, either
 * written first (applySettings) or taken as they are (useSettings, useOfficeOptions), and each
 * change tells every registered observer. The store begins with an empty folder and name and is
 * repointed by pointStoreAtSettings whenever the settings are replaced. aborted_ and
 * boardUnreachable_ record how the last start ended.
 */
#include "session/session.h"

#include <algorithm>

#include "board/staff_record.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/user_dialogs.h"
#include "settings/command_line.h"

namespace velmir {

namespace {

// Only the two exact spellings count, so "NoReset", an empty value or any other text gives None.
ResetPolicy resetPolicyOf(const std::string& dailyReset) {
    if (dailyReset == "AdminToReset")
        return ResetPolicy::AdminToReset;
    if (dailyReset == "AllToReset")
        return ResetPolicy::AllToReset;
    return ResetPolicy::None;
}

} // namespace

Session::Session(UserDialogs& dialogs, const Clock& clock)
    : dialogs_(dialogs), clock_(clock),
      store_(BoardFolder{}, std::string(), dialogs_, log_, clock_) {}

bool Session::start(const std::vector<std::string>& args, const std::string& defaultIniPath,
                    const std::string& logPath) {
    CommandLine commandLine = parseCommandLine(args, defaultIniPath);
    // The log is rebuilt on each start, with debugging on only when the command line asked for it.
    log_ = DebugLog(commandLine.debug, logPath);
    log_.trace("Start");

    // Both outcome flags are cleared so that a repeated start carries nothing over from an earlier
    // one.
    aborted_ = false;
    boardUnreachable_ = false;
    readLocalSettings(commandLine.iniPath, settings_, dialogs_, log_, aborted_);
    // The store is repointed before observers are told, so they already see it on the new folder.
    pointStoreAtSettings();
    // The note menu follows the preset notes just read (all hidden when the
    // settings file was missing).
    notifySettings();

    // Skipped when the user gave up on a missing settings file; a missing office file can set
    // aborted_ in its turn.
    if (!aborted_)
        readAdminSettings(settings_.boardFolder(), officeOptions_, dialogs_, log_, aborted_);

    if (!aborted_) {
        notifySettingsReadAtStart();
        if (!store_.prepareDailyReset(resetPolicyOf(officeOptions_.DailyReset))) {
            // The board file could not be opened to read its reset date; the
            // store has told the user. The program ends here.
            aborted_ = true;
            boardUnreachable_ = true;
            return false;
        }
        // The board, with the schedule items due today applied in the same
        // cycle.
        store_.readBoard(/*withSchedules=*/true);
        log_.trace("Default name is " + settings_.DefaultStaffName);
    }
    // False here means the user answered No to a missing settings or office options file.
    return !aborted_;
}

void Session::pointStoreAtSettings() {
    store_.changeFolder(settings_.boardFolder(), settings_.DefaultStaffName);
    store_.setBackByText(settings_.BackByText);
}

bool Session::applySettings(LocalSettings settings) {
    // The file is written first with the session's own path, so a failed write leaves settings_
    // and the store untouched.
    if (!writeLocalSettings(settings_.iniPath, settings, dialogs_))
        return false;
    settings.iniPath = settings_.iniPath;
    // Derived as when reading: a default note needs at least two characters, so "x" gives false.
    settings.HasDefaultOutNote = settings.DefaultOutNote.size() >= 2;
    useSettings(std::move(settings));
    return true;
}

void Session::useSettings(LocalSettings settings) {
    settings_ = std::move(settings);
    pointStoreAtSettings();
    notifySettings();
}

void Session::useOfficeOptions(AdminSettings options) {
    officeOptions_ = std::move(options);
    notifyOfficeOptions();
}

bool Session::saveBackgroundStyle(const std::string& value) {
    // Memory takes the new value even when the write below fails.
    settings_.BackgroundStyle = value;
    if (writeProfileString(settings_.iniPath, "Personal", "BackgroundStyle", value))
        return true;
    dialogs_.generalError("Unable to write to " +
                          nativePath(settings_.iniPath).value_or(settings_.iniPath));
    return false;
}

void Session::addObserver(SessionObserver& observer) {
    // No duplicate check: an observer added twice is told twice, and removeObserver drops every
    // entry for it.
    observers_.push_back(&observer);
}

void Session::removeObserver(SessionObserver& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

void Session::notifySettings() {
    // A copy of the list is walked, so an observer may add or remove observers while it is being
    // told.
    for (SessionObserver* o : std::vector<SessionObserver*>(observers_))
        o->settingsChanged();
}

void Session::notifyOfficeOptions() {
    for (SessionObserver* o : std::vector<SessionObserver*>(observers_))
        o->officeOptionsChanged();
}

void Session::notifySettingsReadAtStart() {
    for (SessionObserver* o : std::vector<SessionObserver*>(observers_))
        o->settingsReadAtStart();
}

} // namespace velmir
