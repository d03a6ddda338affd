/*
 * Reads a folder's board for the name list, and decides whether the setup dialog may accept. load
 * fills every page from the source and records three things: the folder in use, its names and the
 * folder shown. firstShown then loads the schedule. After that, folderSettled, chooseOwner and
 * pageShown keep the name list, the own name and the schedule in step with the folder typed.
 * acceptAll checks the widths, the form of the typed folder and, for another folder, that its
 * board reads, and only then saves the schedule; refusedPage_ names the page to return to.
 */
#include "setup/setup_form.h"

#include <cerrno>

#include "board/board_codec.h"
#include "board/board_folder.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

// Notebook page indexes handed out through refusedPage(): 1 is Columns and 4 is File Locations.
constexpr int ColumnsPageIndex = 1;
constexpr int LocationsPageIndex = 4;

// Two spellings of one folder ("/srv/board/", "\srv\board").
bool sameFolder(const std::string& a, const std::string& b) {
    // Each side is compared in its native form where nativePath gives one, else as held, with
    // trailing slashes cut but a lone "/" kept.
    auto native = [](const std::string& held) {
        std::string path = nativePath(held).value_or(held);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    };
    // The plain text comparison comes first, so two identical spellings match even when neither
    // has a native form.
    return a == b || native(a) == native(b);
}

} // namespace

FolderBoard boardInFolder(const std::string& heldFolder) {
    FolderBoard found;
    const BoardFolder folder(heldFolder);
    const std::string shownFolder = BoardFolder::shown(heldFolder);
    // An unnamed folder is reported before any file is touched.
    if (!folder.named()) {
        found.problem = "No board folder is given.\r\rType the folder of your office's board, or "
                        "pick it with Search.";
        return found;
    }
    int error = 0;
    std::string file = folder.boardPath();
    std::optional<FileHead> head = folder.readBoard(&error);
    // Only ENOENT on the board file leads to the backup; any other error on the board file skips
    // the backup and is reported below.
    if (!head && error == ENOENT) {
        // No board file: a copy would restore it from the backup.
        file = folder.backupPath();
        head = folder.readBackup(&error);
        if (!head && error == ENOENT) {
            found.problem = "There is no board in " + shownFolder +
                            ".\r\rMake one there with velmir-board init, or choose the folder "
                            "of your office's board.";
            return found;
        }
    }
    // Here head is empty only for an error other than ENOENT, and file names whichever of board or
    // backup failed, so the message points at it.
    if (!head) {
        found.problem = "The board in " + shownFolder + " cannot be read:\r" +
                        BoardFolder::failureText(file, error) + ".";
        return found;
    }
    BoardFile board;
    // A true result from decodeBoardFile is taken as damage.
    if (decodeBoardFile(head->text, board)) {
        found.problem =
            "The board file " + BoardFolder::shown(file) + " is damaged and cannot be read.";
        return found;
    }
    found.readable = true;
    // names gets exactly MaxStaff entries, record 1 at index 0, so an index plus one is the
    // 1-based ownIndex the options page uses.
    found.names.reserve(MaxStaff);
    for (int n = 1; n <= MaxStaff; ++n)
        found.names.push_back(board.slot(n).Name);
    return found;
}

std::string unusableFolderMessage(const std::string& problem) {
    std::string text = problem;
    // Only an ASCII lowercase first letter is raised: "no board folder" becomes "No board
    // folder.".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

void SetupForm::load(const SetupSource& source) {
    for (SetupPage* p : {static_cast<SetupPage*>(&colours), static_cast<SetupPage*>(&columns),
                         static_cast<SetupPage*>(&notes), static_cast<SetupPage*>(&options),
                         static_cast<SetupPage*>(&locations)})
        p->load(source);
    // The pages are loaded first because the lines after them read locations.staffFolder and
    // options; the schedule itself is not loaded until firstShown.
    page_ = 0;
    folderInUse_ = locations.staffFolder;
    namesInUse_ = options.names;
    shownFolder_ = locations.staffFolder;
    schedule.pageShown(options.ownIndex, options.ownName());
}

void SetupForm::firstShown() {
    schedule.load(options.ownIndex, options.ownName(), shownFolder_);
}

void SetupForm::chooseOwner(int index) {
    options.choose(index);
    schedule.switchOwner(options.ownIndex, options.ownName(), shownFolder_);
    schedule.pageShown(options.ownIndex, options.ownName());
}

bool SetupForm::folderSettled() {
    const std::string& typed = locations.staffFolder;
    // Unchanged since last settled: nothing is reread, so switching pages repeatedly reads the
    // board at most once per new folder.
    if (typed == shownFolder_)
        return false;
    shownFolder_ = typed;
    std::string problem;
    // Three sources for the list: the remembered names for the folder in use; the board read now
    // for a usable folder, whose names come back empty when unreadable; otherwise an empty list.
    // showNames keeps the own name text either way.
    if (sameFolder(typed, folderInUse_))
        options.showNames(namesInUse_);
    else if (typedFolderIsUsable(typed, problem))
        options.showNames(boardInFolder(typed).names);
    else
        options.showNames({}); // a name with "\\" is read elsewhere than it says
    // switchOwner moves the schedule to the shown folder before pageShown refreshes it.
    schedule.switchOwner(options.ownIndex, options.ownName(), shownFolder_);
    schedule.pageShown(options.ownIndex, options.ownName());
    return true;
}

void SetupForm::clearName() {
    chooseOwner(0);
}

bool SetupForm::pageShown(int page) {
    // The page is recorded before settling, so page() is already the new page while the list
    // changes.
    page_ = page;
    const bool names = folderSettled();
    schedule.pageShown(options.ownIndex, options.ownName());
    return names;
}

bool SetupForm::acceptAll() {
    refusedPage_ = -1;
    // The order fixes which page a refusal returns to: widths first, then the folder's form, then
    // its board.
    if (!columns.check(dialogs_)) {
        refusedPage_ = ColumnsPageIndex;
        return false;
    }
    // A folder typed with "/" and "\\" would be read and written elsewhere
    // than the folder meant.
    if (std::string problem; !typedFolderIsUsable(locations.staffFolder, problem)) {
        dialogs_.warning(unusableFolderMessage(problem));
        refusedPage_ = LocationsPageIndex;
        return false;
    }
    // Settled before the board test so the name list and the schedule follow the folder that the
    // save below writes into.
    folderSettled();
    // Another folder is taken only with a board that can be read: the board
    // shown and the own name stay as they are until one can.
    if (!sameFolder(locations.staffFolder, folderInUse_)) {
        // The folder in use is accepted without reading its board; only a different folder must
        // hold a readable one.
        const FolderBoard board = boardInFolder(locations.staffFolder);
        if (!board.readable) {
            dialogs_.warning(board.problem);
            refusedPage_ = LocationsPageIndex;
            return false;
        }
    }
    // The schedule is written only after every check has passed, so a refused Accept writes
    // nothing.
    schedule.save(options.ownIndex, options.ownName(), locations.staffFolder);
    return true;
}

SetupDraft SetupForm::draft(const LocalSettings& base) const {
    // Each page's apply overwrites only its own fields of base; ownIndex starts at 0 and is set by
    // options.apply.
    SetupDraft d{base, 0};
    colours.apply(d);
    columns.apply(d);
    notes.apply(d);
    options.apply(d);
    locations.apply(d);
    return d;
}

} // namespace velmir
