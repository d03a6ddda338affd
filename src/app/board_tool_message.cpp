#include "app/board_tool_message.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/board_tool.h"
#include "app/board_tool_set.h"
#include "board/board_codec.h"
#include "board/board_folder.h"
#include "messages/message_files.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir {

namespace {

struct MessageRequest {
    std::string folder; // held
    std::string who;
    std::optional<std::string> append; // Windows-1252, one line
    double waitSeconds = 5;
};

std::optional<MessageRequest> parseMessage(const std::vector<std::string>& args,
                                           std::ostream& err) {
    MessageRequest req;
    std::vector<std::string> positional;
    bool waitGiven = false;
    auto fail = [&](const std::string& why) {
        err << "velmir-board: message: " << why << '\n';
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--append") {
            if (req.append)
                return fail("--append given twice");
            if (i + 1 >= args.size())
                return fail("--append needs a text");
            std::string line = utf8ToCp1252(args[++i]);
            for (char& c : line)
                if (c == '\r' || c == '\n')
                    c = ' ';
            req.append = line;
        } else if (a == "--wait") {
            if (waitGiven)
                return fail("--wait given twice");
            waitGiven = true;
            char* end = nullptr;
            const std::string& text = i + 1 < args.size() ? args[++i] : std::string();
            double value = text.empty() ? -1 : std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0 ||
                value > 24 * 3600)
                return fail("--wait needs a number of seconds");
            req.waitSeconds = value;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || positional[0].empty() || positional[1].empty())
        return fail("give the board folder and the person");
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(positional[0], ec);
    if (ec)
        return fail("cannot use the folder " + positional[0]);
    req.folder = heldPath(folder.lexically_normal().string());
    while (req.folder.size() > 1 && req.folder.back() == '\\')
        req.folder.pop_back();
    req.who = positional[1];
    return req;
}

// The slot WHO names: a slot number in use, or the one person called WHO.
int slotOf(const std::string& who, const std::vector<std::string>& names, std::ostream& err) {
    const int numReg = static_cast<int>(names.size());
    if (who.find_first_not_of("0123456789") == std::string::npos) {
        int n = who.size() > 3 ? MaxStaff + 1 : std::stoi(who);
        if (n < 1 || n > numReg) {
            err << "velmir-board: message: slot " << who << " is not in use (the board has "
                << numReg << " people)\n";
            return 0;
        }
        return n;
    }
    const std::string name = " " + utf8ToCp1252(who);
    int found = 0, count = 0;
    for (int n = 1; n <= numReg; ++n)
        if (names[static_cast<std::size_t>(n - 1)] == name) {
            found = n;
            ++count;
        }
    if (count == 1)
        return found;
    if (count == 0)
        err << "velmir-board: message: nobody called \"" << who << "\" is on the board\n";
    else
        err << "velmir-board: message: \"" << who
            << "\" is on the board more than once; give the slot number\n";
    return 0;
}

} // namespace

int boardMessage(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<MessageRequest> req = parseMessage(args, err);
    if (!req)
        return ExitUsage;
    const BoardFolder folder(req->folder);
    if (!folder.boardExists()) {
        err << "velmir-board: no board file " << BoardFolder::shown(folder.boardPath()) << '\n';
        return ExitNoBoard;
    }
    // WHO is found on the board as read under the folder's lock, and the
    // file read or written in that same hold: the person cannot move in
    // between.
    BoardFolder::Hold hold = folder.hold(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(req->waitSeconds)));
    if (hold.busy()) {
        err << "velmir-board: the board folder stayed busy for " << req->waitSeconds
            << " seconds; nothing was " << (req->append ? "changed" : "read") << '\n';
        return ExitBusy;
    }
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
    if (n == 0)
        return ExitUsage;
    const BoardFolder::Person person = *hold.personAt(n);

    if (!req->append) {
        PersonFileRead read =
            hold.readPersonFile(person, PersonFile::Messages, MaxMessageFileBytes);
        if (read.result == PersonFileRead::Result::Unreadable) {
            // Not "no messages": the file is there and says nothing to us.
            err << "velmir-board: cannot read the message file "
                << BoardFolder::failureText(read.file, read.error) << '\n';
            return ExitUnwritable;
        }
        if (read.result == PersonFileRead::Result::Read) {
            std::string text = cp1252ToUtf8(read.content);
            std::string shown;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r') {
                    shown += '\n';
                    if (i + 1 < text.size() && text[i + 1] == '\n')
                        ++i;
                } else {
                    shown += text[i];
                }
            }
            out << shown;
        }
        return ExitOk;
    }

    const std::string line = *req->append;
    const MessageWrite w =
        writeMessageFile(hold, person, [&](const std::optional<std::string>& current) {
            std::string content = current.value_or("");
            if (!content.empty() && content.back() != '\n' && content.back() != '\r')
                content += "\r\n";
            return std::optional<std::string>(content + line + "\r\n");
        });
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
