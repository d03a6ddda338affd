// The start-up sequence of the main window.
#include "board/staff_record.h"
#include "mainwindow/main_window_logic.h"
#include "mainwindow/main_window_ports.h"

namespace velmir {

bool MainWindowLogic::start(const std::vector<std::string>& args, const std::string& defaultIniPath,
                            const std::string& logPath) {
    CommandLine commandLine = parseCommandLine(args, defaultIniPath);
    log_ = DebugLog(commandLine.debug, logPath);
    log_.trace("Start");

    abort_ = false;
    readLocalSettings(commandLine.iniPath, settings_, dialogs_, log_, abort_);
    // The note menu follows the preset notes just read (all hidden when the
    // settings file was missing).
    updatePresetMenu();

    if (!abort_)
        readAdminSettings(settings_.adminFile(), admin_, dialogs_, log_, abort_);

    if (!abort_) {
        bool boardReachable;
        if (admin_.DailyReset == "AdminToReset")
            boardReachable = store_->AdminReset();
        else if (admin_.DailyReset == "AllToReset")
            boardReachable = store_->AllReset();
        else
            boardReachable = store_->readLastResetDate();
        if (!boardReachable) {
            // The board file could not be opened to read its reset date; the
            // store has told the user. The program ends here.
            abort_ = true;
            return false;
        }
        store_->readBoard();
        store_->applySchedules();
        log_.trace("Default name is " + settings_.DefaultStaffName);
    }

    int current = store_->CurrentIndex;
    if (current >= 1 && current <= MaxStaff)
        view_.selectRow(current);

    if (settings_.CheckForMessages) {
        view_.startNewMessageTimer();
        log_.trace("Check for messages timer activated");
    }
    return !abort_;
}

} // namespace velmir
