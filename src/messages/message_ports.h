#pragma once
// What the message logic asks of the program around it: the board as the
// main window holds it, the message window, the "Attention" box and the
// taskbar icon. The main window and the Qt views implement these; tests fake
// them.
#include <optional>
#include <string>
#include <vector>

namespace velmir {

class UserDialogs;
class DebugLog;

// The main window's board and options, as far as messages need them.
class MessageContext {
  public:
    virtual ~MessageContext() = default;
    // StaffPath, the held board folder.
    virtual std::string boardFolder() const = 0;
    // Name of record n (1..MaxStaff), Windows-1252, with its leading blank.
    virtual std::string recordName(int n) const = 0;
    // Whether record n is in use (1 <= n <= NumReg).
    virtual bool recordInUse(int n) const = 0;
    // CurrentIndex, the selected record.
    virtual int currentIndex() const = 0;
    // OwnIndex, 0 when the user has no record.
    virtual int ownIndex() const = 0;
    // InOut of the own record as held in memory.
    virtual std::string ownInOut() const = 0;
    // MessagesEnabled of the administration settings.
    virtual bool messagesEnabled() const = 0;
    virtual UserDialogs& dialogs() = 0;
    virtual const DebugLog& log() const = 0;
};

// One entry of the message window's name list.
struct MessageName {
    std::string name; // Windows-1252, as stored (leading blank included)
    bool inUse = false;
};

// What the message window is opened with.
struct MessageWindowRequest {
    std::string folder;             // held board folder (the window's Path)
    std::vector<MessageName> names; // records 1..MaxStaff in order
    int selected = 1;               // the entry shown first (CurrentIndex)
};

class MessageWindowLauncher {
  public:
    virtual ~MessageWindowLauncher() = default;
    // Shows the message window modally and returns when it has closed.
    virtual void run(const MessageWindowRequest& request) = 0;
};

// The new-message alert: a box above all other windows, information icon,
// OK, title "Attention".
class NewMessageAlert {
  public:
    virtual ~NewMessageAlert() = default;
    virtual void attention(const std::string& text) = 0;
};

enum class IconPicture { On, Off };

// The program's taskbar icon.
class TaskbarIcon {
  public:
    virtual ~TaskbarIcon() = default;
    virtual bool minimised() const = 0;
    virtual void setIcon(IconPicture picture) = 0;
    // Has the taskbar button repainted at once.
    virtual void repaintTaskbarButton() = 0;
};

} // namespace velmir
