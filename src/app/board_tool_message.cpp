/*
 * Runs the message command. boardMessage checks that the board exists and, for an append, that the
 * office has messages on, then takes the folder's hold. Within that hold it finds WHO among the
 * names on the board. It then either prints the person's message file line by line with control
 * characters escaped, or appends a line through writeMessageFile and turns the outcome into an
 * exit code.
 */
#include "app/board_tool_message.h"

#include <chrono>
#include <optional>
#include <ostream>

#include "app/board_tool.h"
#include "board/board_export.h"
#include "board/board_folder.h"
#include "board/person_lookup.h"
#include "messages/message_files.h"
#include "platform/debug_log.h"
#include "platform/user_dialogs.h"
#include "settings/admin_settings.h"

namespace velmir {

namespace {

// The slot WHO names among the people on the board (see findPerson); 0 with
// a message otherwise.
int slotOf(const std::string& who, const std::vector<std::string>& names, std::ostream& err) {
    // findPerson works on StaffRecords, so one record is built per name with only its Name filled
    // in.
    std::vector<StaffRecord> people(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        people[i].Name = names[i];
    const PersonLookup found = findPerson(who, people);
    if (found.outcome != PersonLookup::Outcome::Found)
        err << "velmir-board: message: "
            << lookupProblem(found, who, static_cast<int>(names.size())) << '\n';
    // found.slot is returned whether or not the lookup succeeded.
    return found.slot;
}

} // namespace

int boardMessage(const MessageRequest& request, std::ostream& out, std::ostream& err) {
    const MessageRequest* const req = &request;
    const BoardFolder folder(req->folder);
    if (!folder.boardExists()) {
        err << "velmir-board: no board file " << BoardFolder::shown(folder.boardPath()) << '\n';
        return ExitNoBoard;
    }
    // The switch is tested only for an append, so reading works with messages off; it is tested
    // before the hold, so a refused append takes no lock.
    if (req->append && !officeMessagesEnabled(folder)) {
        err << "velmir-board: messages are switched off for this office (MessagesEnabled in "
            << BoardFolder::shown(folder.officeOptionsPath()) << "); nothing was written\n";
        return ExitMessagesOff;
    }
    // WHO is found on the board as read under the folder's lock, and the file
    // read or written in that same hold: the person cannot move in between.
    BoardFolder::Hold hold = folder.hold(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(req->waitSeconds)));
    if (hold.busy()) {
        err << "velmir-board: the board folder stayed busy for " << req->waitSeconds
            << " seconds; nothing was " << (req->append ? "changed" : "read") << '\n';
        return ExitBusy;
    }
    // The names come from the board as read under this hold. No names means either a damaged board
    // (ExitCorrupt) or a read failure (ExitUnwritable).
    std::optional<std::vector<std::string>> names = hold.namesOnBoard();
    if (!names) {
        if (hold.boardDamaged()) {
            err << "velmir-board: " << BoardFolder::shown(folder.boardPath()) << " is corrupt\n";
            return ExitCorrupt;
        }
        err << "velmir-board: cannot read "
            << BoardFolder::failureText(hold.boardFile(), hold.boardError()) << '\n';
        return ExitUnwritable;
    }
    const int n = slotOf(req->who, *names, err);
    // slotOf has already printed why WHO names nobody.
    if (n == 0)
        return ExitUsage;
    const BoardFolder::Person person = *hold.personAt(n);

    if (!req->append) {
        // At most MaxMessageFileBytes are read. Any result other than Read or Unreadable prints
        // nothing and succeeds.
        PersonFileRead read =
            hold.readPersonFile(person, PersonFile::Messages, MaxMessageFileBytes);
        if (read.result == PersonFileRead::Result::Unreadable) {
            // Not "no messages": the file is there and says nothing to us.
            err << "velmir-board: cannot read the message file "
                << BoardFolder::failureText(read.file, read.error) << '\n';
            return ExitUnwritable;
        }
        // Anybody on the board can write this file: each line is shown as
        // show shows a field, so that no byte of it drives the terminal.
        if (read.result == PersonFileRead::Result::Read)
            for (const std::string& line : splitMessageLines(read.content))
                out << terminalText(line) << '\n';
        return ExitOk;
    }

    const std::string line = *req->append;
    const MessageWrite w =
        writeMessageFile(hold, person, [&](const std::optional<std::string>& current) {
            // current has no value when there is no file. A last line without a line end gets CRLF
            // first, so "Hi" with "Call back" becomes "Hi\r\nCall back\r\n"; content that already
            // ends in CR or LF gets nothing extra.
            std::string content = current.value_or("");
            if (!content.empty() && content.back() != '\n' && content.back() != '\r')
                content += "\r\n";
            return std::optional<std::string>(content + line + "\r\n");
        });
    // Only Written succeeds. With FlagFailed the message is in the file but the flag is not. The
    // outcomes that fall through get the general message with w.reason.
    switch (w.outcome) {
    case MessageWrite::Outcome::Written:
        return ExitOk;
    case MessageWrite::Outcome::FlagFailed:
        err << "velmir-board: the message was added, but the flag file "
            << BoardFolder::shown(w.file) << " could not be written: " << w.reason << '\n';
        return ExitUnwritable;
    case MessageWrite::Outcome::Unreadable:
        err << "velmir-board: cannot read the message file " << BoardFolder::shown(w.file) << ": "
            << w.reason << "; nothing was changed\n";
        return ExitUnwritable;
    case MessageWrite::Outcome::TooLarge:
        err << "velmir-board: the message file " << BoardFolder::shown(w.file)
            << " would grow too large to be read back; nothing was changed\n";
        return ExitUnwritable;
    case MessageWrite::Outcome::Busy:
    case MessageWrite::Outcome::NotOnBoard:
    case MessageWrite::Outcome::MessageFailed:
    case MessageWrite::Outcome::Changed:
        break;
    }
    err << "velmir-board: unable to write the message file " << BoardFolder::shown(w.file) << ": "
        << w.reason << '\n';
    return ExitUnwritable;
}

} // namespace velmir
