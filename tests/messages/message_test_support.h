#pragma once
// Fakes for the message logic: the main window's board and options, the
// message window, the launcher, the "Attention" box, the taskbar icon and the
// help viewer.
#include <string>
#include <vector>

#include <fstream>

#include "board/staff_record.h"
#include "help/help_viewer.h"
#include "messages/message_ports.h"
#include "messages/message_window_logic.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "support/board_text.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

namespace velmir::testing {

class FakeMessageContext : public MessageContext {
  public:
    std::string folder;
    std::vector<std::string> names = std::vector<std::string>(MaxStaff, " ");
    int numReg = 0;
    int current = 1;
    int own = 0;
    std::string ownStatus = "IN";
    bool enabled = true;
    RecordingDialogs boxes;
    DebugLog debugLog;

    std::string boardFolder() const override { return folder; }
    std::string recordName(int n) const override { return names[static_cast<std::size_t>(n - 1)]; }
    bool recordInUse(int n) const override { return n >= 1 && n <= numReg; }
    int currentIndex() const override { return current; }
    int ownIndex() const override { return own; }
    std::string ownInOut() const override { return ownStatus; }
    bool messagesEnabled() const override { return enabled; }
    UserDialogs& dialogs() override { return boxes; }
    const DebugLog& log() const override { return debugLog; }

    // The board of a folder with people 1..people (" Person n"), as this
    // copy last read it.
    void usePeopleBoard(const std::string& nativeFolder, int count);
};

class FakeLauncher : public MessageWindowLauncher {
  public:
    std::vector<MessageWindowRequest> opened;
    void run(const MessageWindowRequest& request) override { opened.push_back(request); }
};

class FakeAlert : public NewMessageAlert {
  public:
    std::vector<std::string> shown;
    void attention(const std::string& text) override { shown.push_back(text); }
};

class FakeTaskbarIcon : public TaskbarIcon {
  public:
    bool isMinimised = true;
    std::vector<IconPicture> pictures; // every picture set, in order
    int repaints = 0;
    bool minimised() const override { return isMinimised; }
    void setIcon(IconPicture picture) override { pictures.push_back(picture); }
    void repaintTaskbarButton() override { ++repaints; }
};

class FakeHelp : public HelpViewer {
  public:
    std::vector<std::string> topics;
    void showTopic(std::string_view keyword) override { topics.emplace_back(keyword); }
};

// The text area as the Qt window holds it: the lines as given, read back
// as they are; typing adds a line and tells the logic, as a key press does.
class FakeMessageView : public MessageWindowView {
  public:
    std::vector<std::string> text;
    bool editable = true;
    int chosen = 0;
    bool closed = false;
    MessageWindowLogic* logic = nullptr;

    void setLines(const std::vector<std::string>& lines) override { text = lines; }
    std::vector<std::string> lines() const override { return text; }
    void setEditable(bool e) override { editable = e; }
    void selectName(int n) override { chosen = n; }
    void setNames(const std::vector<MessageName>& n) override { names = n; }
    void closeWindow() override { closed = true; }
    std::vector<MessageName> names; // set when the list of names changed

    void type(const std::string& line) {
        text.push_back(line);
        if (logic)
            logic->characterTyped();
    }
};

// The board file of a folder with people 1..people in use, " Person n"
// each (written when the folder holds none).
inline void writePeopleBoard(const std::string& nativeFolder, int people) {
    if (fileExists(heldPath(nativeFolder + "/staffx.dat")))
        return;
    std::vector<std::string> names;
    for (int n = 1; n <= people; ++n)
        names.push_back(" Person " + std::to_string(n));
    std::ofstream(nativeFolder + "/staffx.dat", std::ios::binary) << boardWithNames(names);
}

inline void FakeMessageContext::usePeopleBoard(const std::string& nativeFolder, int count) {
    writePeopleBoard(nativeFolder, count);
    folder = heldPath(nativeFolder);
    numReg = count;
    for (int n = 1; n <= count; ++n)
        names[static_cast<std::size_t>(n - 1)] = " Person " + std::to_string(n);
}

// A board folder with people 1..people in use (its board file written, as
// the window's requests name the people the board holds).
inline MessageWindowRequest requestFor(const std::string& nativeFolder, int people, int selected) {
    writePeopleBoard(nativeFolder, people);
    MessageWindowRequest r;
    r.folder = heldPath(nativeFolder);
    for (int n = 1; n <= MaxStaff; ++n)
        r.names.push_back({n <= people ? " Person " + std::to_string(n) : " ", n <= people});
    r.selected = selected;
    return r;
}

} // namespace velmir::testing
