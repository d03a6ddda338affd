#include "messages/message_window_logic.h"

#include <algorithm>

#include "board/staff_record.h"
#include "help/help_topics.h"
#include "help/help_viewer.h"
#include "messages/message_files.h"
#include "platform/user_dialogs.h"

namespace velmir {

MessageWindowLogic::MessageWindowLogic(MessageWindowRequest request, MessageWindowView& view,
                                       UserDialogs& dialogs, HelpViewer& help)
    : request_(std::move(request)), view_(view), dialogs_(dialogs), help_(help) {}

bool MessageWindowLogic::inUse(int n) const {
    return n >= 1 && n <= static_cast<int>(request_.names.size()) &&
           request_.names[static_cast<std::size_t>(n - 1)].inUse;
}

void MessageWindowLogic::load() {
    changed_ = false;
    showMessages(request_.selected);
}

void MessageWindowLogic::showMessages(int n) {
    person_ = n;
    std::vector<std::string> lines;
    loaded_.reset();
    if (inUse(n)) {
        removeFlagFile(request_.folder, n);
        loaded_ = readMessageFile(request_.folder, n);
    }
    // A free slot's files, if any lie there, belong to nobody: they are
    // neither shown nor touched.
    if (loaded_)
        lines = splitMessageLines(*loaded_);
    else
        lines.push_back(NoMessagesLine);
    const bool firstEmpty = lines.empty() || lines[0].empty();
    const bool secondEmpty = lines.size() < 2 || lines[1].empty();
    if (firstEmpty && secondEmpty)
        lines.push_back(NoMessagesLine);
    view_.setLines(lines);
    view_.setEditable(inUse(n));
    shownAtLoad_ = view_.lines();
}

std::vector<std::string>
MessageWindowLogic::unsentLines(const std::vector<std::string>& now) const {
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
    const std::vector<std::string> lines = view_.lines();
    const std::string content = joinMessageLines(lines);
    const MessageWrite w = writeMessageFile(
        request_.folder, person_,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            if (current != loaded_)
                return std::nullopt; // never replace text this user has not seen
            return content;
        },
        lockWait_);

    switch (w.outcome) {
    case MessageWrite::Outcome::Written:
    case MessageWrite::Outcome::FlagFailed:
        changed_ = false;
        loaded_ = content;
        shownAtLoad_ = lines;
        if (w.outcome == MessageWrite::Outcome::FlagFailed) {
            dialogs_.error("The message was saved, but the new-message flag file " +
                           shownPath(w.file) + " could not be written, so nobody is alerted.\r" +
                           w.reason);
            return true;
        }
        dialogs_.information(MessageSentText);
        return true;
    case MessageWrite::Outcome::Changed: {
        // The file as it is now, with this user's text below it.
        const std::vector<std::string> mine = unsentLines(lines);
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
    case MessageWrite::Outcome::Busy:
    case MessageWrite::Outcome::MessageFailed:
        dialogs_.error("Unable to write the message file " + shownPath(w.file) + ".\r" + w.reason);
        return false;
    }
    return false;
}

void MessageWindowLogic::clear() {
    if (!inUse(person_)) {
        dialogs_.warning(FreeSlotText);
        return;
    }
    if (!dialogs_.confirm(ClearQuestion))
        return;
    view_.setLines({});
    send();
}

void MessageWindowLogic::selectPerson(int n) {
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
    if (changed_ && dialogs_.confirm(SendChangedQuestion) && !send())
        return;
    view_.closeWindow();
}

void MessageWindowLogic::help() {
    help_.showTopic(help::MessageOverview);
}

} // namespace velmir
