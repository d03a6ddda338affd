#include "app/board_tool.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>

#include "board/board_codec.h"
#include "board/board_export.h"
#include "board/board_folder.h"
#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir {

namespace {

std::string quoted(std::string_view ansi) {
    return '"' + terminalText(ansi) + '"';
}

struct LoadedBoard {
    std::string file; // native path of the board file
    BoardFile board;
};

enum class Load { Ok, NoBoard, Unreadable, Corrupt };

// Reads the folder's board file without locking or writing. problem says
// what went wrong when the result is not Ok; for a corrupt file, on which
// line.
Load loadBoard(const std::string& folder, LoadedBoard& loaded, std::string& problem) {
    // (From the root: a relative "F:x" is no drive letter.)
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    const std::string boardFile =
        BoardFolder(heldPath((ec ? std::filesystem::path(folder) : absolute).string())).boardPath();
    const std::filesystem::path file = std::filesystem::path(folder) / BoardFolder::BoardName;
    loaded.file = file.string();
    if (!folderIsUsable(folder, problem))
        return Load::Unreadable;
    // The board's lines and one more, to tell a longer file: a huge file
    // costs no more memory than a board.
    int error = 0;
    std::optional<FileHead> head =
        readFileLines(boardFile, 2 + MaxStaff, MaxLineLength, DefaultReadLimit, &error);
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

// Loads the board of the folder argument. Returns 0 when it decoded,
// otherwise the exit code, after telling why (a damaged board through
// reportCorrupt).
int loadFolderArgument(const std::string& folder, LoadedBoard& loaded,
                       const std::function<void(const std::string&)>& reportCorrupt,
                       std::ostream& err) {
    std::string problem;
    switch (loadBoard(folder, loaded, problem)) {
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

int boardShow(const ShowRequest& req, std::ostream& out, std::ostream& err) {
    const ShowFormat format = req.format;
    LoadedBoard loaded;
    if (int rc = loadFolderArgument(
            req.folder, loaded,
            [&](const std::string& problem) {
                err << "velmir-board: " << loaded.file << " is corrupt: " << problem << '\n';
            },
            err))
        return rc;
    const BoardFile& board = loaded.board;
    // The tool has no user's settings to take other back-by words from.
    switch (format) {
    case ShowFormat::Csv:
        out << boardCsv(board);
        break;
    case ShowFormat::Json:
        out << boardJson(board);
        break;
    case ShowFormat::Tsv:
        out << boardTsv(board);
        break;
    }
    return ExitOk;
}

int boardCheck(const CheckRequest& req, std::ostream& out, std::ostream& err) {
    LoadedBoard loaded;
    if (int rc = loadFolderArgument(
            req.folder, loaded,
            [&](const std::string& problem) { out << "corrupt: " << problem << '\n'; }, err))
        return rc;
    const BoardFileHeader& header = loaded.board.header;
    const int numReg = loaded.board.numReg();
    out << "ok " << numReg << (numReg == 1 ? " person" : " people") << ", list version "
        << (header.VerID.empty() ? "\"\"" : terminalText(header.VerID)) << ", last reset "
        << terminalText(header.LastResetDate) << '\n';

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

} // namespace velmir
