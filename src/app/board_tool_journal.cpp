/*
 * Runs the journal and history commands. boardJournal can first write the keep-days entry into the
 * office options under the folder's hold, then reads the options back and reports whether changes
 * are kept and the size of both journal files. boardHistory reads the whole journal and, when WHO
 * is given, turns it into one name through nameOf. It keeps the entries of that name from the
 * since time on and renders them as TSV, CSV or JSON into one string that is written at the end.
 */
#include "app/board_tool_journal.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <set>

#include "app/board_tool.h"
#include "board/board_codec.h"
#include "board/board_export.h"
#include "board/board_folder.h"
#include "board/change_journal.h"
#include "board/person_lookup.h"
#include "platform/cp1252.h"
#include "platform/profile_file.h"
#include "settings/admin_settings.h"

namespace velmir {

namespace {

// Reads the journal file only to learn its size. A missing file (ENOENT) gives "none" and any
// other failure gives the system's error text, so a file of 1200 bytes gives "1200 bytes".
std::string sizeText(const BoardFolder& folder, BoardFolder::JournalFile which) {
    int error = 0;
    const std::optional<FileTail> tail = folder.readJournal(which, 0, 0, &error);
    if (!tail)
        return error == ENOENT ? std::string("none") : "cannot be read: " + systemErrorText(error);
    return std::to_string(tail->size) + " bytes";
}

// Zero or a negative count means keeping is off; 1 gives "on: lines are kept 1 day" and 30 gives
// "on: lines are kept 30 days".
std::string keepingText(int days) {
    if (days <= 0)
        return "off: no changes are recorded";
    return "on: lines are kept " + std::to_string(days) + (days == 1 ? " day" : " days");
}

} // namespace

int boardJournal(const JournalRequest& req, std::ostream& out, std::ostream& err) {
    const BoardFolder folder(req.folder);
    if (!folder.boardExists()) {
        err << "velmir-board: no board file " << BoardFolder::shown(folder.boardPath()) << '\n';
        return ExitNoBoard;
    }
    // The option is written before anything is reported, so the report below shows the value just
    // set.
    if (req.keepDays) {
        // The fractional wait is turned into whole milliseconds, truncating: 2.5 seconds becomes
        // 2500 ms.
        BoardFolder::Hold hold = folder.hold(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(req.waitSeconds)));
        if (hold.busy()) {
            err << "velmir-board: the board folder stayed busy for " << req.waitSeconds
                << " seconds; nothing was changed\n";
            return ExitBusy;
        }
        int error = 0;
        // mayWrite is tested first, so updateOfficeOptions is never called without write access,
        // and the message then gives the lock failure rather than a file error.
        if (!hold.mayWrite() ||
            !hold.updateOfficeOptions({journalKeepDaysEntry(*req.keepDays)}, error)) {
            err << "velmir-board: cannot write "
                << (hold.mayWrite() ? BoardFolder::failureText(folder.officeOptionsPath(), error)
                                    : hold.lockFailure())
                << '\n';
            return ExitUnwritable;
        }
    }
    int error = 0;
    const std::optional<std::string> options = folder.readOfficeOptions(&error);
    // A missing options file is not an error: an empty ProfileFile is used instead, and the day
    // count comes from what journalKeepDays makes of no entry.
    if (!options && error != ENOENT) {
        err << "velmir-board: cannot read "
            << BoardFolder::failureText(folder.officeOptionsPath(), error) << '\n';
        return ExitUnreadable;
    }
    const int days = journalKeepDays(options ? ProfileFile::parse(*options) : ProfileFile{});
    out << "journal " << keepingText(days) << '\n';
    out << BoardFolder::JournalName << ": " << sizeText(folder, BoardFolder::JournalFile::Current)
        << '\n';
    out << BoardFolder::OldJournalName << ": " << sizeText(folder, BoardFolder::JournalFile::Old)
        << '\n';
    // Both files are read again here. The note is printed only when keeping is off and either file
    // exists or cannot be read, that is, its text is anything but "none".
    if (days <= 0 && (sizeText(folder, BoardFolder::JournalFile::Current) != "none" ||
                      sizeText(folder, BoardFolder::JournalFile::Old) != "none"))
        out << "(the lines recorded before stay until their files are removed)\n";
    return ExitOk;
}

namespace {

// The CSV header row; csvLine and jsonObject give their fields in this same order.
const char* const Columns[] = {"time", "computer", "login", "program", "cause",
                               "slot", "name",     "field", "old",     "new"};

// The name WHO stands for: a slot number names whoever the board shows there
// now; a name is taken as it is when the board or the journal has it, else
// the one name of either that matches it without regard to case.
std::optional<std::string> nameOf(const std::string& who, const BoardFolder& folder,
                                  const std::vector<JournalEntry>& entries, std::ostream& err) {
    std::vector<std::string> names; // every name known, UTF-8
    BoardFile board;
    int error = 0;
    const std::optional<FileHead> head = folder.readBoard(&error);
    // The board counts as read only when it was read and decoded; a file that was read but cannot
    // be decoded is treated like one that could not be read.
    const bool boardRead = head && !decodeBoardFile(head->text, board);
    if (boardRead)
        for (int n = 1; n <= board.numReg(); ++n)
            names.push_back(journalName(board.slot(n)));
    // Only a string made wholly of digits is a slot number, so "12" is a slot while "12a" and the
    // empty string are names.
    const bool digits = !who.empty() && who.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        if (!boardRead) {
            err << "velmir-board: history: slot " << who << " cannot be looked up: the board file "
                << BoardFolder::shown(folder.boardPath()) << " cannot be read\n";
            return std::nullopt;
        }
        // Only the registered slots, the first numReg, are searched.
        std::vector<StaffRecord> people(board.slots.begin(), board.slots.begin() + board.numReg());
        const PersonLookup found = findPerson(who, people);
        if (found.outcome != PersonLookup::Outcome::Found) {
            err << "velmir-board: history: " << lookupProblem(found, who, board.numReg()) << '\n';
            return std::nullopt;
        }
        return journalName(board.slot(found.slot));
    }
    // Journal names are added only for a name lookup, never for a slot. Repeated names do no harm,
    // because the exact match uses std::find and the near matches go into a set.
    for (const JournalEntry& e : entries)
        names.push_back(e.name);
    if (std::find(names.begin(), names.end(), who) != names.end())
        return who;
    // Case is ignored by lowering both sides in Windows-1252. Because near is a set, "anna"
    // against "Anna" on the board and "Anna" in the journal is one match. With both "Anna" and
    // "ANNA" present it is two matches, and that is an error.
    const std::string lowered = cp1252Lower(utf8ToCp1252(who));
    std::set<std::string> near;
    for (const std::string& name : names)
        if (cp1252Lower(utf8ToCp1252(name)) == lowered)
            near.insert(name);
    if (near.size() == 1)
        return *near.begin();
    err << "velmir-board: history: ";
    if (near.empty()) {
        err << "nobody called \"" << terminalTextUtf8(who)
            << "\" is on the board or in the journal\n";
    } else {
        err << "\"" << terminalTextUtf8(who) << "\" matches";
        const char* sep = " ";
        for (const std::string& name : near) {
            err << sep << '"' << terminalTextUtf8(name) << '"';
            sep = ", ";
        }
        err << "; give the name as written\n";
    }
    return std::nullopt;
}

std::string tsvLine(const JournalEntry& e) {
    // The journal's own line, written anew: whatever the file held, no byte
    // of it reaches the terminal unescaped.
    return encodeJournalLine(e);
}

// The time is written as ISO UTC and the text fields are CSV-quoted as needed. Each row ends in
// CRLF, like the header row.
std::string csvLine(const JournalEntry& e) {
    return isoUtc(e.time) + "," + csvFieldUtf8(e.computer) + "," + csvFieldUtf8(e.login) + "," +
           csvFieldUtf8(e.program) + "," + csvFieldUtf8(e.cause) + "," + std::to_string(e.slot) +
           "," + csvFieldUtf8(e.name) + "," + csvFieldUtf8(e.field) + "," +
           csvFieldUtf8(e.oldValue) + "," + csvFieldUtf8(e.newValue) + "\r\n";
}

// The slot is a bare JSON number; all other values except the time go through jsonStringUtf8.
std::string jsonObject(const JournalEntry& e) {
    return "{\"time\": \"" + isoUtc(e.time) + "\", \"computer\": " + jsonStringUtf8(e.computer) +
           ", \"login\": " + jsonStringUtf8(e.login) +
           ", \"program\": " + jsonStringUtf8(e.program) +
           ", \"cause\": " + jsonStringUtf8(e.cause) + ", \"slot\": " + std::to_string(e.slot) +
           ", \"name\": " + jsonStringUtf8(e.name) + ", \"field\": " + jsonStringUtf8(e.field) +
           ", \"old\": " + jsonStringUtf8(e.oldValue) + ", \"new\": " + jsonStringUtf8(e.newValue) +
           "}";
}

} // namespace

int boardHistory(const HistoryRequest& req, std::ostream& out, std::ostream& err) {
    const BoardFolder folder(req.folder);
    int error = 0;
    const std::optional<std::vector<JournalEntry>> entries = readJournal(folder, &error);
    // A journal that cannot be read stops the command before WHO is looked up.
    if (!entries) {
        err << "velmir-board: cannot read the change journal "
            << BoardFolder::failureText(folder.journalPath(), error) << '\n';
        return ExitUnreadable;
    }
    std::optional<std::string> name;
    if (req.who) {
        name = nameOf(*req.who, folder, *entries, err);
        // nameOf has already printed why WHO names nobody.
        if (!name)
            return ExitUsage;
    }
    std::string text;
    if (req.format == HistoryFormat::Csv) {
        // A comma goes before every column but the first.
        for (const char* column : Columns)
            text += std::string(text.empty() ? "" : ",") + column;
        text += "\r\n";
    }
    bool first = true;
    for (const JournalEntry& e : *entries) {
        // The name must match exactly, and since is inclusive: an entry stamped exactly at since
        // is kept.
        if ((name && e.name != *name) || (req.since && e.time < *req.since))
            continue;
        switch (req.format) {
        case HistoryFormat::Tsv:
            text += tsvLine(e);
            break;
        case HistoryFormat::Csv:
            text += csvLine(e);
            break;
        case HistoryFormat::Json:
            // first is still true until an entry is rendered; the JSON array opens with the first
            // object, and each later object is preceded by a comma.
            text += first ? "[\n  " : ",\n  ";
            text += jsonObject(e);
            break;
        }
        first = false;
    }
    // With no matching entry, JSON gives "[]", CSV gives only the header and TSV gives nothing.
    if (req.format == HistoryFormat::Json)
        text += first ? "[]\n" : "\n]\n";
    // Output is written only after every entry has been rendered.
    out << text;
    return ExitOk;
}

} // namespace velmir
