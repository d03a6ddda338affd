#pragma once
// What every window of the program shares: the local settings, the office
// options, the debug log, the board store, the clock and the dialogs port.
// The session runs the start-up sequence, takes new settings and office
// options in one piece and tells its observers. Qt-free.
#include <string>
#include <vector>

#include "board/board_store.h"
#include "platform/debug_log.h"
#include "settings/admin_settings.h"
#include "settings/local_settings.h"

namespace velmir {

class UserDialogs;
class Clock;

// Told when the session's settings or office options have changed.
class SessionObserver {
  public:
    virtual ~SessionObserver() = default;
    virtual void settingsChanged() {}
    virtual void officeOptionsChanged() {}
    // Told once in the start-up, when the local settings and the office
    // options have both been read and the start goes on: after the settings,
    // before the daily reset (where the background is applied).
    virtual void settingsReadAtStart() {}
};

class Session {
  public:
    Session(UserDialogs& dialogs, const Clock& clock);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The start-up sequence: the command line, the debug log, the local
    // settings, the office options, the daily reset decision, the first read
    // of the board and the schedules. args excludes the program name;
    // defaultIniPath is the held path of the default settings file; logPath
    // that of the debug log. Returns false when the program must end (the
    // user gave up on a missing settings file, or the board file could not be
    // opened to read its last reset date).
    bool start(const std::vector<std::string>& args, const std::string& defaultIniPath,
               const std::string& logPath);
    bool aborted() const { return aborted_; }
    // The start ended because the board file could not be opened.
    bool boardUnreachable() const { return boardUnreachable_; }

    const LocalSettings& settings() const { return settings_; }
    const AdminSettings& officeOptions() const { return officeOptions_; }
    const DebugLog& log() const { return log_; }
    BoardStore& store() { return store_; }
    const BoardStore& store() const { return store_; }
    UserDialogs& dialogs() { return dialogs_; }
    const Clock& clock() const { return clock_; }

    // New local settings: saved to the settings file in one write, then
    // taken and told. False (with the message shown) when the file could not
    // be written; the settings in use stay as they were then.
    bool applySettings(LocalSettings settings);
    // Takes settings or office options without saving them, and tells.
    void useSettings(LocalSettings settings);
    void useOfficeOptions(AdminSettings options);
    // Sets BackgroundStyle in memory and writes that one key under Personal
    // in the settings file, every other line of the file kept as it was.
    // Observers are not told (the background is what asks). False, with
    // "Unable to write to %s" shown, when the file could not be written.
    bool saveBackgroundStyle(const std::string& value);

    void addObserver(SessionObserver& observer);
    void removeObserver(SessionObserver& observer);

  private:
    void pointStoreAtSettings();
    void notifySettings();
    void notifyOfficeOptions();
    void notifySettingsReadAtStart();

    UserDialogs& dialogs_;
    const Clock& clock_;
    LocalSettings settings_;
    AdminSettings officeOptions_;
    DebugLog log_;
    BoardStore store_;
    bool aborted_ = false;
    bool boardUnreachable_ = false;
    std::vector<SessionObserver*> observers_;
};

} // namespace velmir
