/*
 * Reads, writes and takes the message and flag files kept for each person in a board folder,
 * working under a BoardFolder::Hold. readMessages and the folder form of writeMessageFile take a
 * hold and then find the person again by name and slot through locate, since the person may have
 * moved on the board. The hold form of writeMessageFile reads the current file, lets the caller's
 * edit decide the new content, writes it, and then writes the flag. takeOwnFlag looks for the own
 * flag without the lock first and deletes it only under the hold. splitMessageLines and
 * joinMessageLines convert between file text and lines.
 */
#include "messages/message_files.h"

#include <cerrno>

#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir {

namespace {

// Finds the person under the hold; the names of the board go with the
// answer, so that a window can show the list as it is now.
PersonState locate(BoardFolder::Hold& hold, const MessagePerson& person,
                   std::optional<BoardFolder::Person>& found, std::vector<std::string>& names) {
    const PersonPlace lookup = hold.locatePerson(person.name, person.slot);
    // names changes only when the board yields its names; otherwise the caller's vector stays as
    // it was.
    if (auto onBoard = hold.namesOnBoard())
        names = std::move(*onBoard);
    found = lookup.person;
    switch (lookup.result) {
    case PersonPlace::Result::Found:
        return PersonState::Here;
    case PersonPlace::Result::Moved:
        return PersonState::Moved;
    case PersonPlace::Result::Gone:
        return PersonState::Gone;
    case PersonPlace::Result::Ambiguous:
        return PersonState::Ambiguous;
    case PersonPlace::Result::Unreadable:
        // Unreadable falls out of the switch to BoardUnreadable, as would any result not listed.
        break;
    }
    return PersonState::BoardUnreadable;
}

bool isPersonHere(PersonState state) {
    // Moved counts as present: the person's files are then reached through found, which carries
    // the new slot.
    return state == PersonState::Here || state == PersonState::Moved;
}

} // namespace

MessageRead readMessages(const BoardFolder& folder, const MessagePerson& person, bool dropFlag,
                         std::chrono::milliseconds lockWait) {
    MessageRead read;
    // A read goes ahead while other copies write (the board and the file
    // are replaced whole by a rename); only the flag waits for the lock.
    BoardFolder::Hold hold = folder.hold(lockWait);
    read.busy = hold.busy();
    std::optional<BoardFolder::Person> found;
    read.person = locate(hold, person, found, read.names);
    if (!isPersonHere(read.person))
        return read;
    read.slot = found->slot();
    // The flag is dropped only when the hold allows writing; otherwise it stays, and the read
    // still goes on.
    if (dropFlag && hold.mayWrite())
        hold.removePersonFile(*found, PersonFile::Flag);
    PersonFileRead file = hold.readPersonFile(*found, PersonFile::Messages, MaxMessageFileBytes);
    read.file = file.file;
    switch (file.result) {
    // An absent file leaves content empty and unreadable false, which reads the same as having no
    // messages.
    case PersonFileRead::Result::Absent:
        break;
    case PersonFileRead::Result::Read:
        read.content = std::move(file.content);
        break;
    case PersonFileRead::Result::Unreadable:
        read.unreadable = true;
        read.reason = systemErrorText(file.error);
        break;
    }
    return read;
}

std::vector<std::string> splitMessageLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each "\r", "\n" or "\r\n" ends a line: "a\r\nb\rc\n" gives "a", "b", "c", and "a\n\nb" keeps
    // the empty middle line.
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\r' && content[i] != '\n')
            continue;
        lines.emplace_back(content.substr(start, i - start));
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes a final line; a trailing break adds no empty line.
    if (start < content.size())
        lines.emplace_back(content.substr(start));
    return lines;
}

std::string joinMessageLines(const std::vector<std::string>& lines) {
    std::string out;
    // Every line, the last included, ends with "\r\n", so the lines split from "a\rb" are written
    // back as "a\r\nb\r\n".
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

MessageWrite writeMessageFile(const BoardFolder& folder, const MessagePerson& person,
                              const MessageEdit& edit, std::chrono::milliseconds lockWait,
                              const BoardFolder::Pause& pause) {
    MessageWrite result;
    BoardFolder::Hold hold = folder.hold(lockWait, pause);
    // A busy hold stops before any lookup, so the file named is the message file under the
    // caller's slot.
    if (hold.busy()) {
        result.outcome = MessageWrite::Outcome::Busy;
        result.file = folder.personFilePath(PersonFile::Messages, person.slot);
        result.reason = "Other copies of the program kept the board folder busy.";
        return result;
    }
    // Acquired, or a folder that cannot lock at all (the write is still
    // atomic), or a lock file that cannot be made (the write then fails and
    // says why).
    std::optional<BoardFolder::Person> found;
    result.person = locate(hold, person, found, result.names);
    if (!isPersonHere(result.person)) {
        result.outcome = MessageWrite::Outcome::NotOnBoard;
        return result;
    }
    // The inner write always reports Here; the state and names found by locate here overwrite
    // that, so a move shows as Moved.
    MessageWrite written = writeMessageFile(hold, *found, edit);
    written.person = result.person;
    written.names = std::move(result.names);
    return written;
}

MessageWrite writeMessageFile(BoardFolder::Hold& hold, const BoardFolder::Person& found,
                              const MessageEdit& edit) {
    MessageWrite result;
    result.person = PersonState::Here;
    result.slot = found.slot();
    PersonFileRead read = hold.readPersonFile(found, PersonFile::Messages, MaxMessageFileBytes);
    result.file = read.file;
    if (read.result == PersonFileRead::Result::Unreadable) {
        // A file that is there but cannot be read is never replaced unseen.
        result.outcome = MessageWrite::Outcome::Unreadable;
        result.reason = systemErrorText(read.error);
        return result;
    }
    if (read.result == PersonFileRead::Result::Read)
        result.current = std::move(read.content);
    // edit sees the current content (empty when the file is absent); returning no content refuses
    // the write, which is reported as Changed.
    std::optional<std::string> content = edit(result.current);
    if (!content) {
        result.outcome = MessageWrite::Outcome::Changed;
        return result;
    }
    // The size is checked after edit, so nothing larger than the read cap is ever written; EFBIG
    // supplies the system's text for a file that is too large.
    if (content->size() > MaxMessageFileBytes) {
        result.outcome = MessageWrite::Outcome::TooLarge;
        result.reason = systemErrorText(EFBIG);
        return result;
    }
    // A hold that may not write stops here only when it gives a reason; with no reason the write
    // is tried and reports its own error.
    if (!hold.mayWrite() && !hold.lockFailure().empty()) {
        result.outcome = MessageWrite::Outcome::MessageFailed;
        result.reason = hold.lockFailure();
        return result;
    }
    const WriteOutcome message = hold.writePersonFile(found, PersonFile::Messages, *content);
    if (!message.ok) {
        result.outcome = MessageWrite::Outcome::MessageFailed;
        result.reason = systemErrorText(message.error);
        return result;
    }
    // The flag is written only after the message file succeeds. If the flag fails, the messages
    // stay written and the outcome names the flag file instead.
    const WriteOutcome flag = hold.writePersonFile(found, PersonFile::Flag, FlagFileText);
    if (!flag.ok) {
        result.outcome = MessageWrite::Outcome::FlagFailed;
        result.file = hold.personFilePath(found, PersonFile::Flag);
        result.reason = systemErrorText(flag.error);
        return result;
    }
    result.outcome = MessageWrite::Outcome::Written;
    return result;
}

FlagTaken takeOwnFlag(const BoardFolder& folder, const MessagePerson& own,
                      std::chrono::milliseconds lockWait) {
    // A look first, without the lock: most minutes bring nothing. (Under
    // the name's slot as last read; the lock below finds the name again.)
    const std::optional<std::string> nativeFolder = nativePath(folder.held());
    // An empty native path is searched as "/"; a path that cannot be made native counts as no
    // flag.
    if (!nativeFolder || !findFileNoCase(nativeFolder->empty() ? "/" : *nativeFolder,
                                         BoardFolder::personFileName(PersonFile::Flag, own.slot)))
        return FlagTaken::None;
    BoardFolder::Hold hold = folder.hold(lockWait);
    if (hold.busy())
        return FlagTaken::None; // looked at again in a minute
    const PersonPlace lookup = hold.locatePerson(own.name, own.slot);
    // The name, found again under the lock, decides the slot; a person no longer on the board
    // gives None.
    if (!lookup.person)
        return FlagTaken::None;
    // The flag is checked again under the lock, since another copy may have taken it between the
    // look and the hold.
    if (hold.readPersonFile(*lookup.person, PersonFile::Flag, 1024).result ==
        PersonFileRead::Result::Absent)
        return FlagTaken::None;
    // removePersonFile returning 0 means the flag is gone; any other value leaves it in place,
    // reported as Stuck.
    return hold.removePersonFile(*lookup.person, PersonFile::Flag) == 0 ? FlagTaken::Taken
                                                                        : FlagTaken::Stuck;
}

} // namespace velmir
