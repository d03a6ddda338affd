/*
 * Connects the main window's tips, quick help and messages to the session. SessionMessageContext
 * answers the message logic's questions from the session's settings, store and office options and
 * from the list presenter's current index. HelpAndMessages builds a message checker over that
 * context with the alert port and an icon flasher with the icon port. It routes the window's
 * actions to them, to the tips planner and to the help windows.
 */
#include "mainwindow/help_and_messages.h"

#include "mainwindow/list_presenter.h"
#include "mainwindow/main_window_ports.h"
#include "platform/debug_log.h"
#include "session/session.h"

namespace velmir {

// ---- the session as the message logic sees it -------------------------------

std::string SessionMessageContext::boardFolder() const {
    return session_.settings().StaffPath;
}

std::string SessionMessageContext::recordName(int n) const {
    // Slot numbers outside 1..MaxStaff never reach the board and get a single blank as their name.
    if (n < 1 || n > MaxStaff)
        return " ";
    return session_.store().board().slot(n).Name;
}

bool SessionMessageContext::recordInUse(int n) const {
    return session_.store().recordInUse(n);
}

int SessionMessageContext::currentIndex() const {
    return list_.currentIndex();
}

int SessionMessageContext::ownIndex() const {
    return session_.store().ownIndex();
}

std::string SessionMessageContext::ownInOut() const {
    const int own = ownIndex();
    // When the user has no own slot in range, the status is an empty string rather than a blank.
    if (own < 1 || own > MaxStaff)
        return {};
    return session_.store().board().slot(own).InOut;
}

bool SessionMessageContext::messagesEnabled() const {
    return session_.officeOptions().MessagesEnabled;
}

UserDialogs& SessionMessageContext::dialogs() {
    return session_.dialogs();
}

const DebugLog& SessionMessageContext::log() const {
    return session_.log();
}

// ---- the main window's help and messages ------------------------------------

HelpAndMessages::HelpAndMessages(Session& session, const ListPresenter& list, MainWindowView& view,
                                 HelpAndMessagePorts ports, std::string programFolder)
    : session_(session), view_(view), ports_(ports), programFolder_(std::move(programFolder)),
      context_(session, list), checker_(context_, ports.alert), flasher_(context_, ports.icon) {}

void HelpAndMessages::offerTipOfTheDay() {
    // A program folder that cannot be told has no tips file (not one at /).
    const std::string file =
        programFolder_.empty() ? std::string() : programFolder_ + "/velmtips.dat";
    // The reader lambda runs only if planTips calls it, and it yields std::nullopt without
    // touching the disk when there is no file path.
    const TipsPlan plan = planTips(session_.settings().StartNum, [&file] {
        return file.empty() ? std::nullopt : readTipsFile(file);
    });
    // The plan's log lines are traced before any tip box opens.
    for (const std::string& line : plan.logLines)
        session_.log().trace(line);
    if (plan.tip)
        ports_.helpWindows.showTipBox(*plan.tip);
}

void HelpAndMessages::openTipsAndHelp() {
    const LocalSettings& s = session_.settings();
    ports_.helpWindows.showQuickHelp(
        QuickHelpColours{s.InTextColor, s.InFillColor, s.OutTextColor, s.OutFillColor});
}

void HelpAndMessages::openMessages() {
    openMessageWindow(context_, ports_.messageWindow);
    // The list takes the keyboard focus back once the message window has been opened.
    view_.focusList();
}

bool HelpAndMessages::checkForMessages() {
    // Not while a cycle waits for a busy folder (the window paints meanwhile).
    if (session_.store().operating())
        return false;
    // The result is whatever the checker reports. While the store is operating, no check happens
    // and the result is false.
    return checker_.check();
}

void HelpAndMessages::flashIcon() {
    flasher_.tick();
}

void HelpAndMessages::putIconBackOn() {
    flasher_.putBackOn();
}

} // namespace velmir
