#pragma once
// The message window's behaviour, Qt-free: loading a person's message file,
// sending and clearing it, changing person and closing, and the changed flag
// that only typed characters set.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "messages/message_files.h"
#include "messages/message_ports.h"

namespace velmir {

class UserDialogs;
class HelpViewer;

inline constexpr const char* NoMessagesLine = "No messages.";
inline constexpr const char* MessageSentText = "The new message has been updated.";
inline constexpr const char* ClearQuestion = "Do you want to clear all the messages in this file?\r"
                                             "[Parts can be deleted by editing the message file.]";
inline constexpr const char* SendChangedQuestion =
    "The previous message was changed. Do you want to send it?";
inline constexpr const char* FileChangedText =
    "Somebody else has changed this message file since you opened it.\r"
    "Nothing was sent. The window now shows the file as it is, with your\r"
    "text below it. Check it and click [Send File] again.";
inline constexpr const char* NothingSentText = "\rNothing was sent.";
inline constexpr const char* UnreadableFileText =
    "The message file cannot be read, so it is not shown "
    "and nothing can be sent to it:";
inline constexpr const char* FreeSlotText =
    "Nobody is on the board at this place in the list, so no message can be\r"
    "left here. Choose a person's name first.";

// The window as the logic sees it. Lines are Windows-1252.
class MessageWindowView {
  public:
    virtual ~MessageWindowView() = default;
    virtual void setLines(const std::vector<std::string>& lines) = 0;
    virtual std::vector<std::string> lines() const = 0;
    // A free slot's text takes no typing.
    virtual void setEditable(bool editable) = 0;
    // Shows entry n (record n) as the chosen one in the name list, without
    // telling the logic.
    virtual void selectName(int n) = 0;
    // The name list anew (records 1..MaxStaff), after the list of names
    // changed under the window.
    virtual void setNames(const std::vector<MessageName>& names) = 0;
    virtual void closeWindow() = 0;
};

class MessageWindowLogic {
  public:
    MessageWindowLogic(MessageWindowRequest request, MessageWindowView& view, UserDialogs& dialogs,
                       HelpViewer& help);

    // The window opens: the selected person's messages.
    void load();
    // ShowMsg: person n's message file into the text area; n's flag goes.
    void showMessages(int n);
    // A character typed into the text area.
    void characterTyped() { changed_ = true; }
    // Send File. True when the file was written (the flag file may still
    // have failed: that is reported and the message stays sent).
    bool send();
    // Clear File.
    void clear();
    // Another entry of the name list was chosen (n = its record number).
    // A changed text whose Send fails keeps the window on its person.
    void selectPerson(int n);
    // Close: asks to send a changed text, then the window closes; a Send
    // that fails keeps it open with the text.
    void close();
    // Help.
    void help();

    bool changed() const { return changed_; }
    int person() const { return person_; }
    const MessageWindowRequest& request() const { return request_; }
    // How long Send waits for the board folder's lock.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

  private:
    bool inUse(int n) const;
    std::string nameOf(int n) const;
    MessagePerson personOf(int n) const { return {n, nameOf(n)}; }
    // The list of names as the board file holds it now.
    void takeNames(const std::vector<std::string>& names);
    // The lines the user added to what was shown at load, or, when they
    // changed what was shown, all of their lines.
    std::vector<std::string> unsentLines(const std::vector<std::string>& now) const;

    MessageWindowRequest request_;
    MessageWindowView& view_;
    UserDialogs& dialogs_;
    HelpViewer& help_;
    int person_ = 0;
    bool changed_ = false;
    std::optional<std::string> loaded_;    // the file as read at load (nullopt: none)
    std::vector<std::string> shownAtLoad_; // the text area right after load
    bool unreadable_ = false;              // the file shown cannot be read
    std::chrono::milliseconds lockWait_{2000};
};

} // namespace velmir
