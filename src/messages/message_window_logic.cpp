/*
 * Keeps the message window's state between user actions and decides what is read, shown and
 * written: the person shown, the file content as last read or written (loaded_), the lines shown
 * from it (shownAtLoad_), whether the file was unreadable and whether text is unsent. showMessages
 * reads a person's file and sets that baseline; send compares the view with it, writing the whole
 * text when the file is unchanged or only the lines added at the end when others changed it
 * meanwhile. The name list is taken anew whenever a read or write finds people moved or gone.
 */
#include "messages/message_window_logic.h"

#include <algorithm>

#include "board/staff_record.h"
#include "help/help_topics.h"
#include "help/help_viewer.h"
#include "messages/message_files.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

// Lines added at the end of a message file's content.
std::string withLinesAdded(const std::optional<std::string>& current,
                           const std::vector<std::string>& added) {
    // A content not ending in a line break first gets CR LF, so the first added line starts its
    // own line: "a" plus b gives "a\r\nb\r\n", and an absent file plus b gives "b\r\n".
    std::string merged = current.value_or("");
    if (!merged.empty() && merged.back() != '\n' && merged.back() != '\r')
        merged += "\r\n";
    return merged + joinMessageLines(added);
}

} // namespace

MessageWindowLogic::MessageWindowLogic(MessageWindowRequest request, MessageWindowView& view,
                                       UserDialogs& dialogs, HelpViewer& help)
    : request_(std::move(request)), view_(view), dialogs_(dialogs), help_(help) {}

// Numbers outside the list, 0 included, count as free.
bool MessageWindowLogic::inUse(int n) const {
    return n >= 1 && n <= static_cast<int>(request_.names.size()) &&
           request_.names[static_cast<std::size_t>(n - 1)].inUse;
}

std::string MessageWindowLogic::nameOf(int n) const {
    return n >= 1 && n <= static_cast<int>(request_.names.size())
               ? request_.names[static_cast<std::size_t>(n - 1)].name
               : std::string();
}

void MessageWindowLogic::takeNames(const std::vector<std::string>& names) {
    // The list keeps its length: the board's names fill it from record 1, each place after them
    // becomes free with a one-blank name, and names past the list's length are dropped.
    std::vector<MessageName> list(request_.names.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i < names.size())
            list[i] = {names[i], true};
        else
            list[i] = {" ", false};
    }
    request_.names = std::move(list);
    view_.setNames(request_.names);
}

void MessageWindowLogic::load() {
    changed_ = false;
    showMessages(request_.selected);
}

void MessageWindowLogic::showMessages(int n) {
    person_ = n;
    std::vector<std::string> lines;
    loaded_.reset();
    unreadable_ = false;
    bool editable = inUse(n);
    if (inUse(n)) {
        // Reading one's messages drops one's new-message flag.
        const MessageRead read = readMessages(BoardFolder(request_.folder), personOf(n), true,
                                              std::chrono::milliseconds(0));
        if (read.person == PersonState::Here || read.person == PersonState::Moved) {
            if (read.person == PersonState::Moved) {
                // The window follows the person to the slot the board has them in now.
                takeNames(read.names);
                person_ = read.slot;
                view_.selectName(person_);
            }
            if (read.unreadable) {
                unreadable_ = true;
                // The second line, path and reason, is what send and clear later quote as the
                // view's last line.
                lines = {UnreadableFileText, BoardFolder::shown(read.file) + ": " + read.reason};
            } else {
                loaded_ = read.content;
            }
        } else {
            // The list of names changed under the window: the person shown
            // is gone, or stands twice; nothing of theirs is shown.
            const std::string name = nameOf(n);
            if (!read.names.empty())
                takeNames(read.names);
            unreadable_ = true;
            lines = {read.person == PersonState::Ambiguous ? personAmbiguousText(name)
                                                           : personGoneText(name)};
        }
        // A person in use is editable only when their file could be read; a free slot never is.
        editable = !unreadable_;
    }
    // A free slot's files, if any lie there, belong to nobody: they are
    // neither shown nor touched.
    if (loaded_)
        lines = splitMessageLines(*loaded_);
    else if (lines.empty())
        lines.push_back(NoMessagesLine);
    // When the first two lines are empty, NoMessagesLine is added: empty content gives just that
    // line, and "\r\n" gives an empty line and then it.
    if (!unreadable_) {
        const bool firstEmpty = lines.empty() || lines[0].empty();
        const bool secondEmpty = lines.size() < 2 || lines[1].empty();
        if (firstEmpty && secondEmpty)
            lines.push_back(NoMessagesLine);
    }
    view_.setLines(lines);
    view_.setEditable(editable);
    // The baseline is read back from the view, so it is counted and converted the same way as the
    // user's edited text will be.
    shownAtLoad_ = view_.lines();
}

std::vector<std::string>
MessageWindowLogic::unsentLines(const std::vector<std::string>& now) const {
    // For a baseline a, b: now a, b, c gives c; now a, x gives all of now, because the shown lines
    // were altered.
    const bool extends = now.size() >= shownAtLoad_.size() &&
                         std::equal(shownAtLoad_.begin(), shownAtLoad_.end(), now.begin());
    if (!extends)
        return now;
    return {now.begin() + static_cast<std::ptrdiff_t>(shownAtLoad_.size()), now.end()};
}

bool MessageWindowLogic::send() {
    if (!inUse(person_)) {
        dialogs_.warning(FreeSlotText);
        return false;
    }
    if (unreadable_) {
        // What cannot be read is never replaced unseen.
        dialogs_.warning(std::string(UnreadableFileText) + "\r" + view_.lines().back() +
                         NothingSentText);
        return false;
    }
    const std::vector<std::string> lines = view_.lines();
    const std::string content = joinMessageLines(lines);
    const std::vector<std::string> mine = unsentLines(lines);
    // True when a non-empty baseline is still an untouched prefix, or when there was no baseline;
    // an edit above the end makes it false.
    const bool onlyAdded = mine.size() < lines.size() || shownAtLoad_.empty();
    const MessageWrite w = writeMessageFile(
        BoardFolder(request_.folder), personOf(person_),
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            // Both absent also counts as unchanged.
            if (current == loaded_)
                return content;
            // Lines added at the end go on top of the file as it is now;
            // anything else would wipe text this user has not seen.
            if (!onlyAdded || mine.empty())
                return std::nullopt;
            return withLinesAdded(current, mine);
        },
        lockWait_);

    // A move is applied whatever the outcome, so the list and selection follow the person before
    // any message shows.
    if (w.person == PersonState::Moved) {
        takeNames(w.names);
        person_ = w.slot;
        view_.selectName(person_);
    }
    switch (w.outcome) {
    case MessageWrite::Outcome::Written:
    case MessageWrite::Outcome::FlagFailed: {
        changed_ = false;
        // What the file holds now: the user's text, on top of what others
        // added since, when they only added lines.
        loaded_ = w.current == loaded_ ? content : withLinesAdded(w.current, mine);
        if (*loaded_ != content) {
            view_.setLines(splitMessageLines(*loaded_));
            shownAtLoad_ = view_.lines();
        } else {
            shownAtLoad_ = lines;
        }
        const std::string moved = w.person == PersonState::Moved
                                      ? personMovedText(nameOf(person_), person_) + "\r"
                                      : std::string();
        // Still true: the message itself was stored.
        if (w.outcome == MessageWrite::Outcome::FlagFailed) {
            dialogs_.error(moved + "The message was saved, but the new-message flag file " +
                           BoardFolder::shown(w.file) +
                           " could not be written, so nobody is alerted.\r" + w.reason);
            return true;
        }
        dialogs_.information(moved + MessageSentText);
        return true;
    }
    case MessageWrite::Outcome::Changed: {
        // The file as it is now, with this user's text below it.
        loaded_ = w.current;
        view_.setLines(w.current ? splitMessageLines(*w.current) : std::vector<std::string>{});
        shownAtLoad_ = view_.lines();
        std::vector<std::string> merged = shownAtLoad_;
        merged.insert(merged.end(), mine.begin(), mine.end());
        view_.setLines(merged);
        changed_ = !mine.empty();
        dialogs_.information(FileChangedText);
        return false;
    }
    case MessageWrite::Outcome::NotOnBoard: {
        // The person the window showed, named before the list is taken anew.
        const std::string name = nameOf(person_);
        if (!w.names.empty())
            takeNames(w.names);
        // Any state other than Ambiguous or Gone is reported as an unreadable board.
        dialogs_.warning((w.person == PersonState::Ambiguous ? personAmbiguousText(name)
                          : w.person == PersonState::Gone
                              ? personGoneText(name)
                              : std::string("The board file cannot be read.")) +
                         NothingSentText);
        return false;
    }
    case MessageWrite::Outcome::Unreadable:
        dialogs_.error(std::string(UnreadableFileText) + "\r" + BoardFolder::shown(w.file) + ": " +
                       w.reason + NothingSentText);
        return false;
    case MessageWrite::Outcome::TooLarge:
        dialogs_.error("The message file " + BoardFolder::shown(w.file) +
                       " would grow too large to be read back." + NothingSentText);
        return false;
    case MessageWrite::Outcome::Busy:
    case MessageWrite::Outcome::MessageFailed:
        dialogs_.error("Unable to write the message file " + BoardFolder::shown(w.file) + ".\r" +
                       w.reason);
        return false;
    }
    return false;
}

void MessageWindowLogic::clear() {
    if (!inUse(person_)) {
        dialogs_.warning(FreeSlotText);
        return;
    }
    if (unreadable_) {
        dialogs_.warning(std::string(UnreadableFileText) + "\r" + view_.lines().back() +
                         NothingSentText);
        return;
    }
    if (!dialogs_.confirm(ClearQuestion))
        return;
    // The emptied view has no lines to add, so a file changed since it was shown is never emptied:
    // send reports Changed and shows the file as it is now.
    view_.setLines({});
    send();
}

void MessageWindowLogic::selectPerson(int n) {
    // Declining drops the unsent text. After a failed send the list, which already shows the new
    // choice, is put back on the current person.
    if (changed_ && dialogs_.confirm(SendChangedQuestion) && !send()) {
        // The text was not stored (or the file had changed): it stays.
        view_.selectName(person_);
        return;
    }
    view_.setLines({});
    changed_ = false;
    showMessages(n);
}

void MessageWindowLogic::close() {
    // As in selectPerson, the window stays open only when the user chose to send and the send
    // failed.
    if (changed_ && dialogs_.confirm(SendChangedQuestion) && !send())
        return;
    view_.closeWindow();
}

void MessageWindowLogic::help() {
    help_.showTopic(help::MessageOverview);
}

} // namespace velmir
