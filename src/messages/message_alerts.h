#pragma once
// The main window's part of messaging: the Messages button (and Ctrl+M), the
// minute's check for a new message, and the flashing taskbar icon.
#include "messages/message_ports.h"

namespace velmir {

inline constexpr const char* MessagesDisabledWarning =
    "This Message facility has not been enabled by the VELMIR? Administrator.";
inline constexpr const char* AttentionTitle = "Attention";
inline constexpr const char* NewMessageText =
    "There is an VELMIR? message for you.\rPlease click VELMIR's [Message] button to open it.";

// The Messages button: logs the click; with the facility off shows the
// warning; with no record in use selected does nothing; otherwise opens the
// message window on the selected person.
void openMessageWindow(MessageContext& context, MessageWindowLauncher& launcher);

// The tick of NewMessageTimer. Returns true when it alerted.
class NewMessageChecker {
  public:
    NewMessageChecker(MessageContext& context, NewMessageAlert& alert)
        : context_(context), alert_(alert) {}
    bool check();

  private:
    MessageContext& context_;
    NewMessageAlert& alert_;
    bool stuckFlagAlerted_ = false;
};

// The tick of IconTimer and the icon phase.
class IconFlasher {
  public:
    IconFlasher(MessageContext& context, TaskbarIcon& icon) : context_(context), icon_(icon) {}
    void tick();
    // A record set IN by double-click, or by clearing its note: the icon
    // shows IconImageOn again. The phase stays as it is.
    void putBackOn();
    // Which picture the next tick shows: 1 IconImageOn, 0 IconImageOff.
    int phase() const { return phase_; }

  private:
    MessageContext& context_;
    TaskbarIcon& icon_;
    int phase_ = 1;
};

} // namespace velmir
