#include "messages/message_alerts.h"

#include "board/staff_record.h"
#include "messages/message_files.h"
#include "platform/debug_log.h"
#include "platform/user_dialogs.h"

namespace velmir {

void openMessageWindow(MessageContext& context, MessageWindowLauncher& launcher) {
    context.log().trace("MESSAGE button clicked.");
    if (!context.messagesEnabled()) {
        context.dialogs().warning(MessagesDisabledWarning);
        return;
    }
    const int current = context.currentIndex();
    if (current < 1 || current > MaxStaff || !context.recordInUse(current))
        return;
    MessageWindowRequest request;
    request.folder = context.boardFolder();
    request.selected = current;
    request.names.reserve(MaxStaff);
    for (int n = 1; n <= MaxStaff; ++n)
        request.names.push_back({context.recordName(n), context.recordInUse(n)});
    launcher.run(request);
}

bool NewMessageChecker::check() {
    const int own = context_.ownIndex();
    if (own < 1 || own > MaxStaff)
        return false;
    // With the facility switched off nobody can open the message window,
    // so there is nothing to point the user to: the flag waits.
    if (!context_.messagesEnabled())
        return false;
    if (context_.ownInOut() != "IN")
        return false;
    // The flag goes first, so that no second alert can come from it while
    // the box is open. A flag that cannot be deleted (a folder this user may
    // not write) would alert every minute: it alerts once in this run.
    switch (takeOwnFlag(BoardFolder(context_.boardFolder()), {own, context_.recordName(own)},
                        std::chrono::milliseconds(0))) {
    case FlagTaken::None:
        return false;
    case FlagTaken::Taken:
        break;
    case FlagTaken::Stuck:
        if (stuckFlagAlerted_)
            return false;
        stuckFlagAlerted_ = true;
        break;
    }
    alert_.attention(NewMessageText);
    return true;
}

void IconFlasher::tick() {
    const int own = context_.ownIndex();
    if (own < 1 || own > MaxStaff || context_.ownInOut() != "OUT")
        return;
    if (!icon_.minimised())
        return;
    if (phase_ == 1) {
        icon_.setIcon(IconPicture::On);
        phase_ = 0;
    } else {
        icon_.setIcon(IconPicture::Off);
        phase_ = 1;
    }
    if (icon_.minimised())
        icon_.repaintTaskbarButton();
}

void IconFlasher::putBackOn() {
    icon_.setIcon(IconPicture::On);
}

} // namespace velmir
