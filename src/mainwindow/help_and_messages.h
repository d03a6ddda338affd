#pragma once
// The main window's help and messages, Qt-free: the tip of the day at
// start-up, the Tips and Help button ("?", Ctrl+T, F1), the Messages button
// (and Ctrl+M), the minute's check for a new message and the flashing
// taskbar icon. The main window calls these from its buttons and timers and
// implements the ports; tests drive them with fakes.
#include <string>

#include "help/quick_help_colours.h"
#include "help/tips_file.h"
#include "messages/message_alerts.h"
#include "messages/message_ports.h"

namespace velmir {

class Session;
class MainWindowView;
class ListPresenter;

// The tip box and the quick help window, shown modally.
class HelpWindowsLauncher {
  public:
    virtual ~HelpWindowsLauncher() = default;
    virtual void showTipBox(const Tip& tip) = 0;
    // "More Help ..." in it opens the help file's contents.
    virtual void showQuickHelp(const QuickHelpColours& colours) = 0;
};

// The session's board and options as the message logic sees them: the board
// folder from the local settings, the records, the selected and the own
// record as the board store holds them, the selected record as the main
// list holds it, and the office's MessagesEnabled.
class SessionMessageContext : public MessageContext {
  public:
    SessionMessageContext(Session& session, const ListPresenter& list)
        : session_(session), list_(list) {}
    std::string boardFolder() const override;
    std::string recordName(int n) const override;
    bool recordInUse(int n) const override;
    int currentIndex() const override;
    int ownIndex() const override;
    std::string ownInOut() const override;
    bool messagesEnabled() const override;
    UserDialogs& dialogs() override;
    const DebugLog& log() const override;

  private:
    Session& session_;
    const ListPresenter& list_;
};

// The ports the main window gives.
struct HelpAndMessagePorts {
    HelpWindowsLauncher& helpWindows;
    MessageWindowLauncher& messageWindow;
    NewMessageAlert& alert;
    TaskbarIcon& icon;
};

class HelpAndMessages {
  public:
    // programFolder: the native folder of the shipped files (velmtips.dat).
    // list: the main list, whose selected record the Messages button opens.
    HelpAndMessages(Session& session, const ListPresenter& list, MainWindowView& view,
                    HelpAndMessagePorts ports, std::string programFolder);
    HelpAndMessages(const HelpAndMessages&) = delete;
    HelpAndMessages& operator=(const HelpAndMessages&) = delete;

    // The tip of the day (the last step of the start-up, when the settings
    // file was found): StartNum, already counted for this start, picks the
    // tip of the tips file in the program folder, if any.
    void offerTipOfTheDay();
    // The quick help window in the user's colours.
    void openTipsAndHelp();
    // The message window on the selected person (or the facility's warning);
    // the list has the keyboard focus again afterwards.
    void openMessages();
    // The tick of NewMessageTimer; true when it alerted.
    bool checkForMessages();
    // The tick of IconTimer.
    void flashIcon();
    // A record set IN by double-click or by clearing its note: the taskbar
    // icon shows IconImageOn again.
    void putIconBackOn();
    // Which picture the next flash shows: 1 IconImageOn, 0 IconImageOff.
    int iconPhase() const { return flasher_.phase(); }

  private:
    Session& session_;
    MainWindowView& view_;
    HelpAndMessagePorts ports_;
    std::string programFolder_;
    SessionMessageContext context_;
    NewMessageChecker checker_;
    IconFlasher flasher_;
};

} // namespace velmir
