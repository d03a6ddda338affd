/*
 * Makes a new board in a folder, optionally filled with people read from a file of names. The
 * folder and the names file are checked first. Only the folder itself is created, never the
 * folders above it. Then, under the folder's hold, one makeBoard call writes the fresh board and
 * the office options. Each outcome of that call maps to its own message and exit code, and nothing
 * is written unless the board is made. Each line of a names file is Name<TAB>Phone in UTF-8, and
 * every person starts In.
 */
#include "app/board_tool_init.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "app/board_tool.h"
#include "app/board_tool_set.h"
#include "board/board_codec.h"
#include "board/board_folder.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "settings/admin_settings.h"

namespace velmir {

namespace {

constexpr const char* Prefix = "velmir-board: init: ";

// A file of names holds a line per person: far less than this.
constexpr std::size_t MaxNamesFileBytes = std::size_t{1} << 20;

// The length of the UTF-8 character that starts text, or 0 when text does
// not start with a well-formed one (overlong forms, surrogates and code
// points above U+10FFFF included).
std::size_t utf8CharLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must not be empty; characterProblem only calls this with at < size.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong two-byte forms, and leads from F5 up would pass
    // U+10FFFF, so all of them fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    // Each continuation byte must be 10xxxxxx and adds six bits: E2 82 AC gives 2, then 0x82, then
    // 0x20AC, the euro sign.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Two-byte overlongs are already excluded by the lead range; E0 80 80 decodes below 0x800 and
    // is caught here.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return length;
}

// What is wrong with the characters of a line, or nothing.
std::optional<std::string> characterProblem(std::string_view line) {
    // The scan steps by whole characters, so a byte in the middle of a sequence is never read as a
    // lead byte.
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = utf8CharLength(line.substr(at));
        if (length == 0)
            return std::string("is not UTF-8 text (save the file as UTF-8)");
        const std::string_view character = line.substr(at, length);
        const unsigned char first = static_cast<unsigned char>(character[0]);
        // C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F.
        const bool c1 =
            length == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
        // The tab is allowed because it separates the name from the phone number.
        if ((length == 1 && (first < 0x20 || first == 0x7F) && first != '\t') || c1)
            return std::string("holds a control character");
        // A character that does not come back unchanged from the round trip through the board's
        // code page is refused, so nothing is silently replaced.
        if (cp1252ToUtf8(utf8ToCp1252(character)) != character)
            return "holds \"" + std::string(character) +
                   "\", which the board cannot store (it keeps the letters of Western "
                   "European languages)";
        at += length;
    }
    return std::nullopt;
}

// Only spaces are trimmed; any tab has already been used as the separator.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The people of a names file, in stored form; std::nullopt after saying
// which line is wrong.
std::optional<std::vector<StaffRecord>> readNamesFile(const std::string& file, std::ostream& err) {
    int error = 0;
    std::optional<FileHead> head =
        readFileHead(FileAt{AT_FDCWD, file, true}, MaxNamesFileBytes, &error);
    if (!head) {
        err << Prefix << "cannot read " << file << ": " << systemErrorText(error) << '\n';
        return std::nullopt;
    }
    if (!head->whole) {
        err << Prefix << file << " is larger than a file of names can be ("
            << MaxNamesFileBytes / 1024 << " KiB)\n";
        return std::nullopt;
    }
    std::string_view text = head->text;
    if (text.starts_with("\xEF\xBB\xBF")) // a byte order mark, as some editors write
        text.remove_prefix(3);

    std::vector<StaffRecord> people;
    std::vector<int> lineOf; // each person's line, for a name given twice
    int number = 0;
    // number is the 1-based line being read, blank lines included, so messages match what an
    // editor shows.
    auto refuse = [&](const std::string& problem) {
        err << Prefix << file << ": line " << number << " " << problem << '\n';
        return std::nullopt;
    };
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // When the last line has no newline, end is npos and the whole rest of the text is taken
        // and consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines of a CRLF file lose their carriage return here.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue; // a blank line
        if (auto problem = characterProblem(line))
            return refuse(*problem);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return refuse("has no tab between the name and the phone number");
        if (line.find('\t', tab + 1) != std::string_view::npos)
            return refuse("has more than one tab (Name<TAB>Phone)");
        // Lengths are measured after conversion, where every character is one byte: "é" is two
        // UTF-8 bytes but one stored character.
        const std::string name = utf8ToCp1252(trimmed(line.substr(0, tab)));
        const std::string phone = utf8ToCp1252(trimmed(line.substr(tab + 1)));
        if (name.empty())
            return refuse("has no name before the tab");
        // The stored forms begin with a blank.
        if (name.size() > NameLimit - 1)
            return refuse("has a name of more than " + std::to_string(NameLimit - 1) +
                          " characters");
        if (phone.size() > PhoneLimit - 1)
            return refuse("has a phone number of more than " + std::to_string(PhoneLimit - 1) +
                          " characters");
        // The limit is checked before a person is added, so the line after the MaxStaff-th person
        // is refused; people therefore never exceed MaxStaff.
        if (people.size() == static_cast<std::size_t>(MaxStaff))
            return refuse("is one person more than a board holds (" + std::to_string(MaxStaff) +
                          ")");
        StaffRecord person;
        person.Name = storedForm(name, NameLimit);
        person.Phone = storedForm(phone, PhoneLimit);
        person.InOut = "IN";
        // Two people of one name could not be told apart: their files, the
        // own name of each copy.
        const auto same = std::find_if(people.begin(), people.end(),
                                       [&](const StaffRecord& p) { return p.Name == person.Name; });
        if (same != people.end())
            return refuse("gives the name of line " +
                          std::to_string(lineOf[static_cast<std::size_t>(same - people.begin())]) +
                          " again");
        people.push_back(std::move(person));
        // lineOf runs parallel to people, so the same index finds the line of the first
        // occurrence.
        lineOf.push_back(number);
    }
    return people;
}

std::string fileList(const std::vector<std::string>& names) {
    // Seven names give "a, b, c, d, e and 2 more".
    constexpr std::size_t Shown = 5;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < Shown; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > Shown)
        out += " and " + std::to_string(names.size() - Shown) + " more";
    return out;
}

} // namespace

int boardInit(const InitRequest& req, std::ostream& out, std::ostream& err) {
    std::string problem;
    if (!folderIsUsable(req.folder, problem)) {
        err << "velmir-board: " << problem << '\n';
        return ExitUnreadable;
    }
    std::vector<StaffRecord> people;
    // Without a names file the board starts with no people.
    if (req.namesFile) {
        std::optional<std::vector<StaffRecord>> read = readNamesFile(*req.namesFile, err);
        if (!read)
            return ExitUsage;
        people = std::move(*read);
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    // A relative folder is made absolute against the current directory, and dot segments are
    // removed.
    const fs::path folder = fs::absolute(req.folder, ec).lexically_normal();
    if (ec) {
        err << Prefix << "cannot use the folder " << req.folder << ": " << ec.message() << '\n';
        return ExitUnreadable;
    }
    // The folder itself, not the folders above it: a path mistyped higher up
    // makes nothing.
    if (!fs::exists(fs::symlink_status(folder, ec)) && !fs::create_directory(folder, ec) && ec) {
        err << Prefix << "cannot make the folder " << folder.string() << ": " << ec.message()
            << '\n';
        return ExitUnreadable;
    }
    std::string held = heldPath(folder.string());
    // Trailing backslashes are dropped, but a path of one character is kept as it is.
    while (held.size() > 1 && held.back() == '\\')
        held.pop_back();
    const BoardFolder board(held);

    Board fresh;
    fresh.FileTag.clear();
    fresh.LastResetDate = NoResetDate;
    fresh.OldVerID = "1";
    // NumReg equals the number of people copied into the first slots.
    fresh.NumReg = static_cast<int>(people.size());
    std::copy(people.begin(), people.end(), fresh.slots.begin());
    AdminSettings office;
    office.DailyReset = "NoReset"; // what a missing value does, said as the dialog shows it

    // The wait in seconds is converted to milliseconds; any fraction of a millisecond is dropped.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(DefaultWaitSeconds));
    // The board is made only while this hold is kept, so another copy cannot write the folder at
    // the same time.
    BoardFolder::Hold hold = board.hold(wait);
    if (hold.busy()) {
        err << "velmir-board: the board folder stayed busy for " << DefaultWaitSeconds
            << " seconds; nothing was written\n";
        return ExitBusy;
    }
    const NewBoardOutcome made = hold.makeBoard(encodeBoard(fresh), adminSettingsEntries(office));
    const std::string shown = BoardFolder::shown(held);
    // Every case except Made returns, so the report below is printed only for a board actually
    // written.
    switch (made.result) {
    case NewBoardOutcome::Result::Made:
        break;
    case NewBoardOutcome::Result::HoldsBoard:
        err << Prefix << shown << " holds a board already (" << BoardFolder::BoardName << " or "
            << BoardFolder::BackupName << "); nothing was written\n";
        return ExitHoldsBoard;
    case NewBoardOutcome::Result::PeoplesFiles:
        err << Prefix << shown << " holds files of the people of an earlier board ("
            << fileList(made.leftFiles)
            << "), which the new board's people would take over; move them away first. "
               "Nothing was written\n";
        return ExitHoldsBoard;
    case NewBoardOutcome::Result::Failed:
        err << Prefix << made.failure << "; nothing was written\n";
        return ExitUnreadable;
    }
    // One person is reported in the singular, and any other count, zero included, in the plural.
    out << "made the board in " << shown << ": " << people.size()
        << (people.size() == 1 ? " person" : " people") << ", all In";
    // makeBoard tells whether an office options file already in the folder was kept instead of the
    // fresh defaults.
    if (made.officeOptionsKept)
        out << "; the office options there are kept";
    out << '\n';
    return ExitOk;
}

} // namespace velmir
