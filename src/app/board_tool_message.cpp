#include "app/board_tool_message.h"

#include <chrono>
#include <optional>
#include <ostream>

#include "app/board_tool.h"
#include "app/board_tool_set.h"
#include "board/board_codec.h"
#include "board/board_export.h"
#include "board/board_files.h"
#include "board/person_lookup.h"
#include "messages/message_files.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"
#include "settings/admin_settings.h"

namespace velmir {

namespace {

// The people on the board, slot n at [n - 1]; the exit code when the board
// cannot be read.
int readNames(const std::string& folder, std::vector<StaffRecord>& names, std::ostream& err) {
    const std::string file = folder + "\\staffx.dat";
    std::optional<std::string> content = fileExists(file) ? readWholeFile(file) : std::nullopt;
    if (!content) {
        err << "velmir-board: no board file " << shownPath(file) << '\n';
        return ExitNoBoard;
    }
    const std::vector<std::string> lines = splitBoardLines(*content, 1 + MaxStaff);
    std::optional<HeaderFields> header = decodeHeader(lines[0]);
    if (!header) {
        err << "velmir-board: " << shownPath(file) << " is corrupt: line 1\n";
        return ExitCorrupt;
    }
    const int numReg = numRegValue(header->NumRegText);
    for (int n = 1; n <= numReg; ++n) {
        StaffRecord slot;
        if (!decodeSlot(lines[static_cast<std::size_t>(n)], slot)) {
            err << "velmir-board: " << shownPath(file) << " is corrupt: line " << n + 1 << '\n';
            return ExitCorrupt;
        }
        names.push_back(slot);
    }
    return ExitOk;
}

// The slot WHO names (see findPerson); 0 with a message otherwise.
int slotOf(const std::string& who, const std::vector<StaffRecord>& names, std::ostream& err) {
    const PersonLookup found = findPerson(who, names);
    if (found.outcome != PersonLookup::Outcome::Found)
        err << "velmir-board: message: "
            << lookupProblem(found, who, static_cast<int>(names.size())) << '\n';
    return found.slot;
}

// Whether the office has messages switched on, as the window's Messages
// button asks: MessagesEnabled in adminx.cfg beside the board, off when the
// file or the key is missing.
bool messagesEnabled(const std::string& folder) {
    // The question about a missing file is answered; its answer changes nothing here.
    class Unasked : public UserDialogs {
        void warning(const std::string&) override {}
        void error(const std::string&) override {}
        void information(const std::string&) override {}
        bool confirm(const std::string&) override { return false; }
        bool warningYesNo(const std::string&) override { return true; }
        void generalError(const std::string&) override {}
    } dialogs;
    AdminSettings office;
    DebugLog log;
    bool abort = false;
    readAdminSettings(BoardFiles{folder}.officeOptions(), office, dialogs, log, abort);
    return office.MessagesEnabled;
}

} // namespace

int boardMessage(const MessageRequest& request, std::ostream& out, std::ostream& err) {
    const MessageRequest* const req = &request;
    std::vector<StaffRecord> names;
    if (int rc = readNames(req->folder, names, err))
        return rc;
    const int n = slotOf(req->who, names, err);
    if (n == 0)
        return ExitUsage;

    if (!req->append) {
        std::optional<std::string> content = readMessageFile(req->folder, n);
        // Anybody on the board can write this file: each line is shown as
        // show shows a field, so that no byte of it drives the terminal.
        if (content)
            for (const std::string& line : splitMessageLines(*content))
                out << terminalText(line) << '\n';
        return ExitOk;
    }
    if (!messagesEnabled(req->folder)) {
        err << "velmir-board: messages are switched off for this office (MessagesEnabled in "
            << shownPath(BoardFiles{req->folder}.officeOptions()) << "); nothing was written\n";
        return ExitMessagesOff;
    }

    const std::string line = *req->append;
    const MessageWrite w = writeMessageFile(
        req->folder, n,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            std::string content = current.value_or("");
            if (!content.empty() && content.back() != '\n' && content.back() != '\r')
                content += "\r\n";
            return content + line + "\r\n";
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(req->waitSeconds)));
    switch (w.outcome) {
    case MessageWrite::Outcome::Written:
        return ExitOk;
    case MessageWrite::Outcome::Busy:
        err << "velmir-board: the board folder stayed busy for " << req->waitSeconds
            << " seconds; nothing was changed\n";
        return ExitBusy;
    case MessageWrite::Outcome::FlagFailed:
        err << "velmir-board: the message was added, but the flag file " << shownPath(w.file)
            << " could not be written: " << w.reason << '\n';
        return ExitUnwritable;
    case MessageWrite::Outcome::MessageFailed:
    case MessageWrite::Outcome::Changed:
        break;
    }
    err << "velmir-board: unable to write the message file " << shownPath(w.file) << ": "
        << w.reason << '\n';
    return ExitUnwritable;
}

} // namespace velmir
