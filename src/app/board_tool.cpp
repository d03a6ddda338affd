#include "app/board_tool.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>

#include "app/board_tool_doctor.h"
#include "app/board_tool_message.h"
#include "app/board_tool_set.h"
#include "board/back_by.h"
#include "board/board_codec.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir {

namespace {

using CommandFn = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

struct Command {
    const char* name;
    const char* arguments;
    CommandFn run;
};

// One line per command; the usage line is built from this table.
const Command Commands[] = {
    {"show", "FOLDER [--format tsv|csv|json]", boardShow},
    {"check", "FOLDER", boardCheck},
    {"set", "FOLDER WHO [--in|--out|--toggle] [--note TEXT] [--lock|--unlock] [--wait SECONDS]",
     boardSet},
    {"doctor", "FOLDER", boardDoctor},
    {"message", "FOLDER WHO [--append TEXT] [--wait SECONDS]", boardMessage},
};

void printUsage(std::ostream& err) {
    err << "usage: velmir-board";
    const char* sep = " ";
    for (const Command& c : Commands) {
        err << sep << c.name << ' ' << c.arguments;
        sep = " | ";
    }
    err << '\n';
}

// A stored text for the terminal: UTF-8, with every control character
// escaped, so that a note can neither drive the terminal (ESC, BEL) nor break
// the one line of tab-separated columns of a person: "\\" for a backslash,
// "\t", "\r", "\n", and "\xHH" for the other control codes (0x81, 0x8D,
// 0x8F, 0x90 and 0x9D, which hold no character, included).
std::string shown(std::string_view ansi) {
    std::string text;
    for (char c : ansi) {
        const auto b = static_cast<unsigned char>(c);
        const bool control =
            b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (control) {
            static const char Hex[] = "0123456789abcdef";
            text += "\\x";
            text += Hex[b >> 4];
            text += Hex[b & 15];
        } else {
            text += cp1252ToUtf8(std::string_view(&c, 1));
        }
    }
    return text;
}

// Names and phone numbers are stored with one leading blank.
std::string withoutLeadingBlank(std::string_view text) {
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return shown(text);
}

// A field that carries nothing holds one blank.
std::string withoutBlankField(std::string_view text) {
    return text == " " ? "" : shown(text);
}

std::string quoted(std::string_view ansi) {
    std::string out = shown(ansi);
    out.insert(out.begin(), '"');
    out.push_back('"');
    return out;
}

// A stored text in UTF-8 as it is, for the csv and json forms, which quote
// it themselves.
std::string plain(std::string_view ansi, bool dropLeadingBlank) {
    if (dropLeadingBlank && !ansi.empty() && ansi.front() == ' ')
        ansi.remove_prefix(1);
    else if (!dropLeadingBlank && ansi == " ")
        return {};
    return cp1252ToUtf8(ansi);
}

// A field of a CSV line: quoted, with its quotes doubled, when it holds a
// comma, a quote, a line break or a blank at either end.
std::string csvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// A JSON string: the quote, the backslash and every control character
// (C1 and DEL included, so that no output can drive a terminal) escaped.
std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        unsigned code = b;
        // C1 controls arrive as the two bytes C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < utf8.size() && (utf8[i + 1] & 0xE0) == 0x80)
            code = static_cast<unsigned char>(utf8[++i]);
        switch (code) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
                static const char Hex[] = "0123456789abcdef";
                out += "\\u00";
                out += Hex[code >> 4];
                out += Hex[code & 15];
            } else {
                out += static_cast<char>(b);
            }
        }
    }
    return out + '"';
}

enum class ShowFormat { Tsv, Csv, Json };

// The back-by words of the program's default settings: the tool has no
// user's settings to take other words from.
constexpr std::string_view ShowBackByText = "Back by";

struct LoadedBoard {
    std::string file; // native path of the board file
    BoardFile board;
};

enum class Load { Ok, NoBoard, Unreadable, Corrupt };

// Reads FOLDER/staffx.dat without locking or writing. problem says what went
// wrong when the result is not Ok; for a corrupt file, on which line.
Load loadBoard(const std::string& folder, LoadedBoard& loaded, std::string& problem) {
    const std::filesystem::path file = std::filesystem::path(folder) / "staffx.dat";
    loaded.file = file.string();
    if (!folderIsUsable(folder, problem))
        return Load::Unreadable;
    // The board's lines and one more, to tell a longer file: a huge file
    // costs no more memory than a board.
    int error = 0;
    // (From the root: a relative "F:x" is no drive letter.)
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    std::optional<FileHead> head =
        readFileLines(heldPath(ec ? file.string() : absolute.string()), 2 + MaxStaff, MaxLineLength,
                      DefaultReadLimit, &error);
    if (!head) {
        struct stat st {};
        if (error == ENOENT && ::lstat(file.c_str(), &st) != 0) {
            problem = "no board file " + file.string();
            return Load::NoBoard;
        }
        problem = "cannot read " + file.string() + ": " + systemErrorText(error);
        return Load::Unreadable;
    }
    const std::optional<CorruptBoardLine> corrupt = decodeBoardFile(head->text, loaded.board);
    if (!corrupt)
        return Load::Ok;
    problem = "line " + std::to_string(corrupt->line) + ": " +
              (corrupt->line == 1 ? "header lacks marker |" + std::to_string(corrupt->missingMarker)
                                  : "lock code " + quoted(std::string_view(corrupt->lockText)) +
                                        " is neither 187 nor 32");
    return Load::Corrupt;
}

// A NumReg text that reads as the number it shows.
bool numRegIsPlain(const std::string& text, int value) {
    return text == std::to_string(value);
}

// Loads the board of the one folder argument. Returns 0 when it decoded,
// otherwise the exit code, after telling why (a damaged board through
// reportCorrupt).
int loadFolderArgument(const std::vector<std::string>& args, LoadedBoard& loaded,
                       const std::function<void(const std::string&)>& reportCorrupt,
                       std::ostream& err) {
    if (args.size() != 1 || args[0].empty())
        return ExitUsage;
    std::string problem;
    switch (loadBoard(args[0], loaded, problem)) {
    case Load::Ok:
        return 0;
    case Load::NoBoard:
        err << "velmir-board: " << problem << '\n';
        return ExitNoBoard;
    case Load::Unreadable:
        err << "velmir-board: " << problem << '\n';
        return ExitUnreadable;
    case Load::Corrupt:
        reportCorrupt(problem);
        return ExitCorrupt;
    }
    return ExitCorrupt;
}

} // namespace

bool folderIsUsable(const std::string& folder, std::string& problem) {
    if (folder.find('\\') == std::string::npos)
        return true;
    // The board's paths are held with "\" between folders: a folder whose
    // own name holds one would be read here and written elsewhere.
    problem = "the folder " + folder + " has \"\\\" in its path, which a board folder cannot have";
    return false;
}

int boardShow(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    ShowFormat format = ShowFormat::Tsv;
    bool formatGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--format") {
            args.push_back(arguments[i]);
            continue;
        }
        const std::string value = i + 1 < arguments.size() ? arguments[++i] : std::string();
        if (formatGiven || (value != "tsv" && value != "csv" && value != "json")) {
            err << "velmir-board: --format takes tsv, csv or json\n";
            return ExitUsage;
        }
        formatGiven = true;
        format = value == "csv"    ? ShowFormat::Csv
                 : value == "json" ? ShowFormat::Json
                                   : ShowFormat::Tsv;
    }
    LoadedBoard loaded;
    if (int rc = loadFolderArgument(
            args, loaded,
            [&](const std::string& problem) {
                err << "velmir-board: " << loaded.file << " is corrupt: " << problem << '\n';
            },
            err))
        return rc;
    const BoardFile& board = loaded.board;
    if (format == ShowFormat::Csv) {
        out << "slot,name,phone,status,locked,note,backBy\r\n";
        for (int n = 1; n <= board.numReg(); ++n) {
            const StaffRecord& s = board.slot(n);
            out << n << ',' << csvField(plain(s.Name, true)) << ','
                << csvField(plain(s.Phone, true)) << ',' << csvField(plain(s.InOut, false)) << ','
                << (s.Lock == LockOn ? "true" : "false") << ',' << csvField(plain(s.Note, false))
                << ',' << csvField(cp1252ToUtf8(splitBackBy(s.Note, ShowBackByText).backBy))
                << "\r\n";
        }
        return ExitOk;
    }
    if (format == ShowFormat::Json) {
        out << '[';
        for (int n = 1; n <= board.numReg(); ++n) {
            const StaffRecord& s = board.slot(n);
            const std::string backBy = splitBackBy(s.Note, ShowBackByText).backBy;
            out << (n == 1 ? "\n" : ",\n") << "  {\"slot\": " << n
                << ", \"name\": " << jsonString(plain(s.Name, true))
                << ", \"phone\": " << jsonString(plain(s.Phone, true))
                << ", \"status\": " << jsonString(plain(s.InOut, false))
                << ", \"note\": " << jsonString(plain(s.Note, false));
            if (!backBy.empty())
                out << ", \"backBy\": " << jsonString(cp1252ToUtf8(backBy));
            out << ", \"locked\": " << (s.Lock == LockOn ? "true" : "false") << '}';
        }
        out << (board.numReg() > 0 ? "\n]\n" : "]\n");
        return ExitOk;
    }
    for (int n = 1; n <= board.numReg(); ++n) {
        const StaffRecord& s = board.slot(n);
        out << n << '\t' << withoutLeadingBlank(s.Name) << '\t' << withoutLeadingBlank(s.Phone)
            << '\t' << withoutBlankField(s.InOut) << '\t' << (s.Lock == LockOn ? "locked" : "-")
            << '\t' << withoutBlankField(s.Note) << '\n';
    }
    return ExitOk;
}

int boardCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    LoadedBoard loaded;
    if (int rc = loadFolderArgument(
            args, loaded,
            [&](const std::string& problem) { out << "corrupt: " << problem << '\n'; }, err))
        return rc;
    const BoardFileHeader& header = loaded.board.header;
    const int numReg = loaded.board.numReg();
    out << "ok " << numReg << (numReg == 1 ? " person" : " people") << ", list version "
        << (header.VerID.empty() ? "\"\"" : shown(header.VerID)) << ", last reset "
        << shown(header.LastResetDate) << '\n';

    if (!numRegIsPlain(header.NumRegText, numReg))
        err << "velmir-board: warning: line 1: number of people " << quoted(header.NumRegText)
            << " is read as " << numReg << '\n';
    const std::size_t expected = 1 + MaxStaff;
    const std::size_t lineCount = loaded.board.lineCount;
    if (lineCount != expected)
        err << "velmir-board: warning: the file has "
            << (lineCount > expected ? "more than " + std::to_string(expected)
                                     : std::to_string(lineCount))
            << " lines, not " << expected
            << (lineCount < expected
                    ? "; the missing slots read as free"
                    : "; lines after line " + std::to_string(expected) + " are ignored")
            << '\n';
    return ExitOk;
}

int runBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const Command& c : Commands) {
            if (args[0] != c.name)
                continue;
            int rc = c.run(rest, out, err);
            if (rc == ExitUsage)
                printUsage(err);
            return rc;
        }
    }
    printUsage(err);
    return ExitUsage;
}

} // namespace velmir
