#include "board/board_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "board/board_codec.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/text_lines.h"
#include "platform/whole_number.h"

namespace velmir {

const char* const BoardFolder::BoardName = "staffx.dat";
const char* const BoardFolder::BackupName = "staffx.bak";
const char* const BoardFolder::OfficeOptionsName = "adminx.cfg";
const char* const BoardFolder::LockName = "staffx.lck";
const char* const BoardFolder::PlanName = "staffx.mov";

const char* const BackupNotFoundError = "The backup file \\staffx.bak was not found.\r\r"
                                        "The main staff file cannot be restored";
const char* const BackupDamagedError = "The backup file \\staffx.bak has an error.\r\r"
                                       "The main staff file cannot be restored";
const char* const OfficeOptionsMissingQuestion =
    "The setup file: \\adminx.cfg was not accessible.\r\r"
    "If you are on a network, try logging on again.\r"
    "If the problem persists, please see your VELMIR? Administrator.\r\r"
    "Do you want to continue?";

std::string folderFileLabel(std::string_view fileName) {
    return "\\" + std::string(fileName);
}

namespace {

std::string shownName(std::string_view storedName) {
    if (!storedName.empty() && storedName.front() == ' ')
        storedName.remove_prefix(1);
    return std::string(storedName);
}

} // namespace

std::string personMovedText(std::string_view storedName, int slot) {
    return "The list of names has changed: " + shownName(storedName) + " is now number " +
           std::to_string(slot) + " in the list.";
}

std::string personGoneText(std::string_view storedName) {
    return shownName(storedName) + " is no longer on the board: the list of names has changed.";
}

std::string personAmbiguousText(std::string_view storedName) {
    return shownName(storedName) +
           " is on the board more than once, so their files cannot be told apart.";
}

namespace {

std::string lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

const char* extensionOf(PersonFile kind) {
    switch (kind) {
    case PersonFile::Messages:
        return ".msg";
    case PersonFile::Flag:
        return ".flg";
    case PersonFile::Schedule:
        return ".SCH";
    }
    return "";
}

std::string nativeFolderOf(const std::string& native) {
    const auto slash = native.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

int openFolder(const std::string& native) {
    return ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The slot of a person's file name ("12.msg", "3.SCH" in any case), or 0.
int slotOfName(std::string_view name, PersonFile kind) {
    const std::string ext = lowered(extensionOf(kind));
    if (name.size() <= ext.size() || lowered(name.substr(name.size() - ext.size())) != ext)
        return 0;
    const std::string_view digits = name.substr(0, name.size() - ext.size());
    if (digits.empty() || digits[0] == '0')
        return 0;
    const long n = digitsNumber(digits).value_or(0);
    return n >= 1 && n <= MaxStaff ? static_cast<int>(n) : 0;
}

constexpr std::string_view PlanTag = "VELMIR file moves 1";

// A plan's names hold no line break or tab: they are the folder's names and
// the board's stored names, which are made safe before they are stored.
std::string planField(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return out;
}

} // namespace

// ---- the plan of file moves --------------------------------------------

bool FileMovePlan::belongsTo(const BoardFile& board) const {
    if (board.header.VerID != version || board.numReg() != numReg)
        return false;
    for (int n = 1; n <= numReg; ++n)
        if (board.slot(n).Name != names[static_cast<std::size_t>(n - 1)])
            return false;
    return true;
}

std::string encodeFileMovePlan(const FileMovePlan& plan) {
    std::string out;
    out += PlanTag;
    out += "\nversion\t" + planField(plan.version) + "\n";
    out += "people\t" + std::to_string(plan.numReg) + "\n";
    for (int n = 1; n <= plan.numReg; ++n)
        out += "name\t" + planField(plan.names[static_cast<std::size_t>(n - 1)]) + "\n";
    for (const FileMovePlan::Step& step : plan.steps) {
        if (step.to.empty())
            out += "delete\t" + planField(step.from) + "\n";
        else
            out += "rename\t" + planField(step.from) + "\t" + planField(step.to) + "\n";
    }
    out += "steps\t" + std::to_string(plan.steps.size()) + "\n";
    for (std::size_t i = 0; i < plan.done; ++i)
        out += "done\n";
    return out;
}

std::optional<FileMovePlan> decodeFileMovePlan(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    if (lines.empty() || lines[0] != PlanTag)
        return std::nullopt;
    FileMovePlan plan;
    std::size_t names = 0;
    bool counted = false;
    auto number = [](std::string_view digits) { return digitsNumber(digits); };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto tab = line.find('\t');
        const std::string key = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (key == "version") {
            plan.version = rest;
        } else if (key == "people") {
            auto n = number(rest);
            if (!n || *n > MaxStaff)
                return std::nullopt;
            plan.numReg = static_cast<int>(*n);
        } else if (key == "name") {
            if (names >= MaxStaff)
                return std::nullopt;
            plan.names[names++] = rest;
        } else if (key == "delete" && !counted) {
            plan.steps.push_back({rest, {}});
        } else if (key == "rename" && !counted) {
            const auto second = rest.find('\t');
            if (second == std::string::npos)
                return std::nullopt;
            plan.steps.push_back({rest.substr(0, second), rest.substr(second + 1)});
        } else if (key == "steps") {
            auto n = number(rest);
            if (!n || static_cast<std::size_t>(*n) != plan.steps.size())
                return std::nullopt;
            counted = true;
        } else if (key == "done" && counted) {
            plan.done = std::min(plan.done + 1, plan.steps.size());
        } else if (!line.empty()) {
            return std::nullopt;
        }
    }
    // A plan cut short before its count of steps is no plan: its writer was
    // stopped before it was flushed, so none of it was carried out.
    if (!counted || names != static_cast<std::size_t>(plan.numReg))
        return std::nullopt;
    return plan;
}

// ---- the folder ----------------------------------------------------------

BoardFolder::BoardFolder(std::string heldFolder) : folder_(std::move(heldFolder)) {}

std::string BoardFolder::boardPath() const {
    return folder_.empty() ? folder_ : folder_ + "\\" + BoardName;
}

std::string BoardFolder::backupPath() const {
    return folder_.empty() ? folder_ : folder_ + "\\" + BackupName;
}

std::string BoardFolder::officeOptionsPath() const {
    return folder_ + "\\" + OfficeOptionsName;
}

std::string BoardFolder::lockPath() const {
    const std::string real = realFileOf(boardPath());
    const auto sep = real.find_last_of('\\');
    return (sep == std::string::npos ? std::string() : real.substr(0, sep)) + "\\" + LockName;
}

std::string BoardFolder::personFileName(PersonFile kind, int slot) {
    return std::to_string(slot) + extensionOf(kind);
}

std::string BoardFolder::personFilePath(PersonFile kind, int slot) const {
    return folder_ + "\\" + personFileName(kind, slot);
}

std::string BoardFolder::shown(const std::string& heldPath) {
    return nativePath(heldPath).value_or(heldPath);
}

std::string BoardFolder::failureText(const std::string& heldPath, int error) {
    return shown(heldPath) + ": " + systemErrorText(error);
}

bool BoardFolder::boardExists() const {
    return !folder_.empty() && fileExists(boardPath());
}

bool BoardFolder::backupExists() const {
    return !folder_.empty() && fileExists(backupPath());
}

bool BoardFolder::officeOptionsExist() const {
    return fileExists(officeOptionsPath());
}

std::optional<FileHead> BoardFolder::readBoard(int* error) const {
    if (folder_.empty()) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(boardPath(), error);
}

std::optional<std::string> BoardFolder::readBoardHeaderLine(int* error) const {
    auto read = [&] {
        return readFileLines(boardPath(), 1, MaxLineLength, DefaultReadLimit, error);
    };
    std::optional<FileHead> head = read();
    if (!head)
        head = read();
    if (!head)
        return std::nullopt;
    return splitLines(head->text, 1, MaxLineLength).empty()
               ? std::string()
               : splitLines(head->text, 1, MaxLineLength)[0];
}

namespace {

// A file of the folder, not followed through a link, by its held folder.
std::optional<FileAt> fileInFolder(const std::string& heldFolder, const char* name) {
    auto native = nativePath(heldFolder + "\\" + name);
    if (!native)
        return std::nullopt;
    return FileAt{AT_FDCWD, std::move(*native), false};
}

} // namespace

std::optional<FileHead> BoardFolder::readBackup(int* error) const {
    std::optional<FileAt> file = fileInFolder(folder_, BackupName);
    if (!file || folder_.empty()) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(*file, error);
}

std::optional<std::string> BoardFolder::readOfficeOptions(int* error) const {
    std::optional<FileAt> file = fileInFolder(folder_, OfficeOptionsName);
    if (!file) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    // A settings file's keys fit in far less: a huge file costs no more.
    std::optional<FileHead> head = readFileHead(*file, MaxProfileFileBytes, error);
    if (!head)
        return std::nullopt;
    return std::move(head->text);
}

namespace {

struct ProcessWaiting {
    BoardFolder::Pause pause;
    std::function<void()> ended;
};

ProcessWaiting& processWaiting() {
    static ProcessWaiting waiting;
    return waiting;
}

} // namespace

void BoardFolder::setWaiting(Pause pause, std::function<void()> ended) {
    processWaiting() = {std::move(pause), std::move(ended)};
}

BoardFolder::Hold BoardFolder::hold(std::chrono::milliseconds wait, const Pause& ownPause) const {
    Hold held(*this);
    if (held.lock_ != LockResult::Busy || wait.count() <= 0)
        return held;
    const Pause& pause = ownPause ? ownPause : processWaiting().pause;
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + wait;
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> step(5, 20);
    while (held.lock_ == LockResult::Busy) {
        const auto now = Steady::now();
        if (now >= deadline)
            break;
        auto nap = std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(step(random)),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                std::chrono::milliseconds(1));
        if (pause)
            pause(nap);
        else
            std::this_thread::sleep_for(nap);
        held.lock_ = held.lockFile_.tryAgain();
    }
    if (!ownPause && processWaiting().ended)
        processWaiting().ended();
    if (held.lock_ == LockResult::Failed && held.lockFailure_.empty())
        held.lockFailure_ =
            failureText(held.boardFolderHeld() + "\\" + LockName, held.lockFile_.error());
    return held;
}

// ---- the hold ----------------------------------------------------------

BoardFolder::Hold::Hold(const BoardFolder& folder) : folder_(folder.held()) {
    std::optional<std::string> native = folder_.empty() ? std::nullopt : nativePath(folder_);
    if (!native) {
        lockFailure_ = failureText(folder_.empty() ? std::string("\\") : folder_, ENOENT);
        return;
    }
    if (native->empty())
        *native = "/";
    dir_ = openFolder(*native);
    if (dir_ < 0) {
        lockFailure_ = failureText(folder_, errno);
        return;
    }
    boardDir_ = dir_;
    boardName_ = BoardName;
    boardFile_ = folder_ + "\\" + BoardName;
    // A board file that is a link is read, written and locked in the folder
    // of the file it names, with the copies there: followed once per hold.
    struct stat st {};
    if (::fstatat(dir_, BoardName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        const std::string viaFd = "/proc/self/fd/" + std::to_string(dir_) + "/" + BoardName;
        if (char* real = ::realpath(viaFd.c_str(), nullptr)) {
            const std::string realPath(real);
            std::free(real);
            const int other = openFolder(nativeFolderOf(realPath));
            if (other >= 0) {
                boardDir_ = other;
                boardName_ = realPath.substr(realPath.rfind('/') + 1);
                boardFile_ = heldPath(realPath);
            }
        }
    }
    lockFile_ =
        FolderLock(FileAt{boardDir_, LockName, false}, FileAt{boardDir_, boardName_, false});
    lock_ = lockFile_.result();
    if (lock_ == LockResult::Failed)
        lockFailure_ = failureText(boardFolderHeld() + "\\" + LockName, lockFile_.error());
}

std::string BoardFolder::Hold::boardFolderHeld() const {
    const auto sep = boardFile_.find_last_of('\\');
    return sep == std::string::npos ? folder_ : boardFile_.substr(0, sep);
}

BoardFolder::Hold::Hold(Hold&& other) noexcept
    : folder_(std::move(other.folder_)), dir_(other.dir_), boardDir_(other.boardDir_),
      boardName_(std::move(other.boardName_)), boardFile_(std::move(other.boardFile_)),
      lockFile_(std::move(other.lockFile_)), lock_(other.lock_),
      lockFailure_(std::move(other.lockFailure_)), listing_(std::move(other.listing_)),
      boardKnown_(other.boardKnown_), boardError_(other.boardError_), numReg_(other.numReg_),
      names_(std::move(other.names_)) {
    other.dir_ = -1;
    other.boardDir_ = -1;
    other.lock_ = LockResult::Failed;
}

BoardFolder::Hold& BoardFolder::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        close();
        folder_ = std::move(other.folder_);
        dir_ = other.dir_;
        boardDir_ = other.boardDir_;
        boardName_ = std::move(other.boardName_);
        boardFile_ = std::move(other.boardFile_);
        lockFile_ = std::move(other.lockFile_);
        lock_ = other.lock_;
        lockFailure_ = std::move(other.lockFailure_);
        listing_ = std::move(other.listing_);
        boardKnown_ = other.boardKnown_;
        boardError_ = other.boardError_;
        numReg_ = other.numReg_;
        names_ = std::move(other.names_);
        other.dir_ = -1;
        other.boardDir_ = -1;
        other.lock_ = LockResult::Failed;
    }
    return *this;
}

BoardFolder::Hold::~Hold() {
    close();
}

void BoardFolder::Hold::close() {
    // The lock first, then the folders it lives in.
    lockFile_ = FolderLock();
    if (boardDir_ >= 0 && boardDir_ != dir_)
        ::close(boardDir_);
    if (dir_ >= 0)
        ::close(dir_);
    dir_ = boardDir_ = -1;
}

FileAt BoardFolder::Hold::at(const std::string& name, bool followLink) const {
    return FileAt{dir_, name, followLink};
}

std::string BoardFolder::Hold::heldName(const std::string& name) const {
    return folder_ + "\\" + name;
}

std::optional<FileHead> BoardFolder::Hold::readBoard(int* error) {
    if (boardDir_ < 0) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(FileAt{boardDir_, boardName_, true}, error);
}

WriteOutcome BoardFolder::Hold::writeBoard(std::string_view content, const FileAttributes* read) {
    if (boardDir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    return writeSharedFile(FileAt{boardDir_, boardName_, true}, content, read);
}

WriteOutcome BoardFolder::Hold::writeBackup(std::string_view content) {
    if (dir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    return writeSharedFile(at(BackupName), content);
}

std::optional<FileHead> BoardFolder::Hold::readBackup(int* error) {
    if (dir_ < 0) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(at(BackupName), error);
}

bool BoardFolder::Hold::updateOfficeOptions(const std::vector<ProfileEntry>& entries, int& error) {
    if (dir_ < 0) {
        error = ENOENT;
        return false;
    }
    ProfileFile file;
    int readError = 0;
    if (std::optional<FileHead> head =
            readFileHead(at(OfficeOptionsName), MaxProfileFileBytes, &readError)) {
        // A file too long to be read back whole is not replaced by its
        // beginning.
        if (!head->whole) {
            error = EFBIG;
            return false;
        }
        file = ProfileFile::parse(head->text);
    } else if (readError != ENOENT) {
        error = readError;
        return false;
    }
    for (const ProfileEntry& e : entries)
        file.set(e.section, e.key, e.value);
    WriteRules rules;
    rules.respectReadOnly = true;
    const WriteOutcome written =
        writeSharedFile(at(OfficeOptionsName), file.text(), nullptr, rules);
    error = written.error;
    return written.ok;
}

void BoardFolder::Hold::restoreOfficeOptions(const std::optional<std::string>& before) {
    if (dir_ < 0)
        return;
    if (before)
        writeSharedFile(at(OfficeOptionsName), *before);
    else
        removeFileAt(at(OfficeOptionsName));
}

// ---- people ----------------------------------------------------------------

void BoardFolder::Hold::knowBoard(const BoardFile& board) {
    boardKnown_ = true;
    boardError_ = 0;
    numReg_ = board.numReg();
    for (int n = 1; n <= MaxStaff; ++n)
        names_[static_cast<std::size_t>(n - 1)] = n <= numReg_ ? board.slot(n).Name : std::string();
}

bool BoardFolder::Hold::decodeBoardNames() {
    if (boardKnown_)
        return boardError_ == 0;
    boardKnown_ = true;
    int error = 0;
    std::optional<FileHead> head = readBoard(&error);
    if (!head) {
        boardError_ = error ? error : ENOENT;
        return false;
    }
    BoardFile board;
    if (decodeBoardFile(head->text, board)) {
        boardError_ = DamagedBoard;
        return false;
    }
    knowBoard(board);
    return true;
}

PersonPlace BoardFolder::Hold::locatePerson(std::string_view storedName, int expected) {
    PersonPlace found;
    if (!decodeBoardNames()) {
        found.result = PersonPlace::Result::Unreadable;
        found.error = boardError_;
        return found;
    }
    std::vector<int> slots;
    for (int n = 1; n <= numReg_; ++n)
        if (names_[static_cast<std::size_t>(n - 1)] == storedName)
            slots.push_back(n);
    if (slots.empty()) {
        found.result = PersonPlace::Result::Gone;
    } else if (slots.size() > 1) {
        found.result = PersonPlace::Result::Ambiguous;
    } else {
        found.result = expected == 0 || slots[0] == expected ? PersonPlace::Result::Found
                                                             : PersonPlace::Result::Moved;
        found.person = Person(slots[0], std::string(storedName));
    }
    return found;
}

std::optional<BoardFolder::Person> BoardFolder::Hold::personAt(int n) {
    if (!decodeBoardNames() || n < 1 || n > numReg_)
        return std::nullopt;
    return Person(n, names_[static_cast<std::size_t>(n - 1)]);
}

std::optional<std::vector<std::string>> BoardFolder::Hold::namesOnBoard() {
    if (!decodeBoardNames())
        return std::nullopt;
    return std::vector<std::string>(names_.begin(), names_.begin() + numReg_);
}

void BoardFolder::Hold::listFolder() {
    listing_.emplace();
    if (dir_ < 0)
        return;
    // A listing of its own: the descriptor of the folder stays for the rest.
    const int fd = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (dirent* e = ::readdir(d))
        (*listing_)[lowered(e->d_name)].push_back(e->d_name);
    ::closedir(d);
}

std::optional<std::string> BoardFolder::Hold::existingName(const std::string& usual) {
    if (!listing_) {
        // The usual spelling first: one look, and no listing of a network
        // folder, in the usual case.
        struct stat st {};
        if (dir_ >= 0 && ::fstatat(dir_, usual.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return usual;
        listFolder();
    }
    auto it = listing_->find(lowered(usual));
    if (it == listing_->end() || it->second.empty())
        return std::nullopt;
    for (const std::string& spelling : it->second)
        if (spelling == usual)
            return spelling;
    return it->second.front();
}

std::string BoardFolder::Hold::personFilePath(const Person& person, PersonFile kind) {
    const std::string usual = personFileName(kind, person.slot());
    return heldName(existingName(usual).value_or(usual));
}

PersonFileRead BoardFolder::Hold::readPersonFile(const Person& person, PersonFile kind,
                                                 std::size_t maxBytes) {
    PersonFileRead read;
    const std::string usual = personFileName(kind, person.slot());
    const std::optional<std::string> name = existingName(usual);
    read.file = heldName(name.value_or(usual));
    if (!name)
        return read; // absent
    int error = 0;
    std::optional<FileHead> head = readFileHead(at(*name), maxBytes, &error);
    if (!head) {
        if (error == ENOENT)
            return read;
        read.result = PersonFileRead::Result::Unreadable;
        read.error = error;
        return read;
    }
    if (!head->whole) {
        read.result = PersonFileRead::Result::Unreadable;
        read.error = EFBIG;
        return read;
    }
    read.result = PersonFileRead::Result::Read;
    read.content = std::move(head->text);
    return read;
}

WriteOutcome BoardFolder::Hold::writePersonFile(const Person& person, PersonFile kind,
                                                std::string_view content) {
    const std::string usual = personFileName(kind, person.slot());
    const std::optional<std::string> existing = existingName(usual);
    const std::string name = existing.value_or(usual);
    if (dir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    WriteRules rules;
    rules.respectReadOnly = true;
    WriteOutcome outcome = writeSharedFile(at(name), content, nullptr, rules);
    if (outcome.ok && !existing && listing_)
        (*listing_)[lowered(name)].push_back(name);
    return outcome;
}

bool BoardFolder::Hold::mayReplacePersonFile(const Person& person, PersonFile kind) {
    const std::optional<std::string> name = existingName(personFileName(kind, person.slot()));
    if (!name || dir_ < 0)
        return true;
    struct stat st {};
    if (::fstatat(dir_, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
        return false;
    return ::faccessat(dir_, name->c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

int BoardFolder::Hold::removePersonFile(const Person& person, PersonFile kind) {
    const std::string usual = personFileName(kind, person.slot());
    const std::optional<std::string> existing = existingName(usual);
    if (!existing)
        return 0;
    const std::string name = *existing;
    const int error = removeFileAt(at(name));
    if (error == 0 || error == ENOENT) {
        if (listing_) {
            auto& spellings = (*listing_)[lowered(name)];
            spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
        }
        return 0;
    }
    return error;
}

std::vector<int> BoardFolder::Hold::slotsWithFile(PersonFile kind) {
    if (!listing_)
        listFolder();
    std::vector<int> slots;
    for (const auto& [key, spellings] : *listing_)
        if (!spellings.empty())
            if (int n = slotOfName(key, kind))
                slots.push_back(n);
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

// ---- the plan ------------------------------------------------------------

FileMovePlan BoardFolder::Hold::planMoves(const std::vector<PersonMove>& moves,
                                          const std::string& version,
                                          const std::array<std::string, MaxStaff>& names,
                                          int numReg) {
    FileMovePlan plan;
    plan.version = version;
    plan.names = names;
    plan.numReg = numReg;
    listFolder(); // afresh: the plan names the files as they are
    // Names taken by the plan, so that no two steps park on one name.
    std::vector<std::string> taken;
    auto exists = [&](const std::string& name) {
        auto it = listing_->find(lowered(name));
        return (it != listing_->end() && !it->second.empty()) ||
               std::find(taken.begin(), taken.end(), lowered(name)) != taken.end();
    };
    auto found = [&](const std::string& usual) { return existingName(usual); };
    auto parkName = [&](const std::string& file, const char* why) {
        std::string base = "." + file + "." + why + "." + version;
        std::string name = base;
        for (int i = 2; exists(name); ++i)
            name = base + "." + std::to_string(i);
        taken.push_back(lowered(name));
        return name;
    };

    std::vector<FileMovePlan::Step> deletes, parks, places;
    std::vector<bool> leaving(MaxStaff + 1, false), arriving(MaxStaff + 1, false);
    for (const PersonMove& m : moves) {
        if (m.from >= 1 && m.from <= MaxStaff && m.from != m.to)
            leaving[static_cast<std::size_t>(m.from)] = true;
        if (m.to >= 1 && m.to <= MaxStaff && m.from != m.to && m.from != 0)
            arriving[static_cast<std::size_t>(m.to)] = true;
    }
    for (PersonFile kind : {PersonFile::Messages, PersonFile::Flag, PersonFile::Schedule}) {
        for (const PersonMove& m : moves) {
            if (m.from < 1 || m.from > MaxStaff || m.from == m.to)
                continue;
            std::optional<std::string> source = found(personFileName(kind, m.from));
            if (!source)
                continue;
            if (m.to == 0) {
                deletes.push_back({*source, {}});
                continue;
            }
            const std::string parked = parkName(*source, "moving");
            parks.push_back({*source, parked});
            places.push_back({parked, personFileName(kind, m.to)});
        }
        // A file of a slot that receives someone's files and whose own file
        // goes nowhere (a slot that was free): parked, never overwritten or
        // deleted.
        for (int n = 1; n <= MaxStaff; ++n) {
            if (!arriving[static_cast<std::size_t>(n)] || leaving[static_cast<std::size_t>(n)])
                continue;
            if (std::optional<std::string> stale = found(personFileName(kind, n)))
                parks.push_back({*stale, parkName(*stale, "left")});
        }
    }
    for (auto* steps : {&deletes, &parks, &places})
        plan.steps.insert(plan.steps.end(), steps->begin(), steps->end());
    return plan;
}

bool BoardFolder::Hold::writePlan(const FileMovePlan& plan, int& error) {
    if (dir_ < 0) {
        error = ENOENT;
        return false;
    }
    const WriteOutcome written = writeSharedFile(at(PlanName), encodeFileMovePlan(plan));
    error = written.error;
    return written.ok;
}

namespace {

bool existsAt(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames without replacing what is there.
bool renameNoReplace(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse to replace: the look stands.
    return !existsAt(dir, to) && ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

} // namespace

namespace {
std::function<void(std::size_t, bool)>& planStepHook() {
    static std::function<void(std::size_t, bool)> hook;
    return hook;
}
} // namespace

void setPlanStepHookForTesting(std::function<void(std::size_t, bool)> hook) {
    planStepHook() = std::move(hook);
}

bool BoardFolder::Hold::carryOut(FileMovePlan& plan) {
    if (dir_ < 0)
        return false;
    const int marks =
        ::openat(dir_, PlanName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (marks < 0)
        return false;
    bool ok = true;
    for (; plan.done < plan.steps.size(); ++plan.done) {
        const FileMovePlan::Step& step = plan.steps[plan.done];
        // Each step may have been done already by a writer stopped before it
        // marked it: a source that is gone was moved, and a target that is
        // there is never replaced.
        if (existsAt(dir_, step.from)) {
            if (step.to.empty())
                ::unlinkat(dir_, step.from.c_str(), 0);
            else
                renameNoReplace(dir_, step.from, step.to);
        }
        if (planStepHook())
            planStepHook()(plan.done, false);
        if (::write(marks, "done\n", 5) != 5) {
            ok = false;
            break;
        }
        if (planStepHook())
            planStepHook()(plan.done, true);
    }
    ::close(marks);
    listing_.reset(); // the names have changed
    if (!ok)
        return false;
    ::fsync(dir_);
    removeFileAt(at(PlanName));
    return true;
}

bool BoardFolder::Hold::finishLeftPlan(const BoardFile& board) {
    if (dir_ < 0 || !existsAt(dir_, PlanName))
        return false;
    std::optional<FileHead> head = readFileHead(at(PlanName), std::size_t{1} << 20);
    if (!head || !head->whole)
        return false;
    std::optional<FileMovePlan> plan = decodeFileMovePlan(head->text);
    if (!plan || !plan->belongsTo(board))
        return false;
    return carryOut(*plan);
}

void BoardFolder::Hold::dropStalePlan() {
    // Called once a plan that belongs to the board file has been finished:
    // one still there belongs to a list that was never written (or was
    // written over since), and must not be carried out when a later list
    // happens to match it. Files it parked keep their names.
    if (dir_ >= 0 && existsAt(dir_, PlanName))
        removeFileAt(at(PlanName));
}

int BoardFolder::Hold::removeStaleTemporaryFiles() {
    auto native = nativePath(boardFile_);
    if (!native)
        return 0;
    return velmir::removeStaleTemporaryFiles(nativeFolderOf(*native));
}

// ---- a new board -------------------------------------------------------

NewBoardOutcome BoardFolder::Hold::makeBoard(std::string_view board,
                                             const std::vector<ProfileEntry>& options) {
    NewBoardOutcome outcome;
    auto failed = [&](const std::string& name, int error) {
        outcome.result = NewBoardOutcome::Result::Failed;
        outcome.failure = failureText(heldName(name), error);
        return outcome;
    };
    if (dir_ < 0 || !mayWrite()) {
        outcome.failure = lockFailure_.empty() ? failureText(folder_, ENOENT) : lockFailure_;
        return outcome;
    }
    for (const char* name : {BoardName, BackupName}) {
        struct stat st {};
        if (::fstatat(dir_, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            outcome.result = NewBoardOutcome::Result::HoldsBoard;
            return outcome;
        }
        if (errno != ENOENT)
            return failed(name, errno);
    }
    listFolder();
    for (const auto& entry : *listing_)
        for (const std::string& name : entry.second)
            for (PersonFile kind : {PersonFile::Messages, PersonFile::Flag, PersonFile::Schedule})
                if (slotOfName(name, kind) != 0)
                    outcome.leftFiles.push_back(name);
    if (!outcome.leftFiles.empty()) {
        outcome.result = NewBoardOutcome::Result::PeoplesFiles;
        return outcome;
    }

    // A new file is made as if it replaced one of the folder's owner, group
    // and read/write bits.
    FileAttributes likeFolder;
    if (struct stat folder{}; ::fstat(dir_, &folder) == 0) {
        likeFolder.known = true;
        likeFolder.mode = S_IFREG | (folder.st_mode & 0666) | 0600;
        likeFolder.uid = folder.st_uid;
        likeFolder.gid = folder.st_gid;
    }
    const FileAttributes* newFile = likeFolder.known ? &likeFolder : nullptr;

    std::optional<std::string> optionsBefore;
    bool optionsMade = false;
    int error = 0;
    if (std::optional<FileHead> head =
            readFileHead(at(OfficeOptionsName), MaxProfileFileBytes, &error)) {
        if (!head->whole)
            return failed(OfficeOptionsName, EFBIG);
        const ProfileFile file = ProfileFile::parse(head->text);
        std::vector<ProfileEntry> missing;
        for (const ProfileEntry& e : options)
            if (!file.value(e.section, e.key))
                missing.push_back(e);
        outcome.officeOptionsKept = true;
        if (!missing.empty()) {
            optionsBefore = std::move(head->text);
            if (!updateOfficeOptions(missing, error))
                return failed(OfficeOptionsName, error);
        }
    } else if (error == ENOENT) {
        ProfileFile file;
        for (const ProfileEntry& e : options)
            file.set(e.section, e.key, e.value);
        const WriteOutcome written = writeSharedFile(at(OfficeOptionsName), file.text(), newFile);
        if (!written.ok)
            return failed(OfficeOptionsName, written.error);
        optionsMade = true;
    } else {
        return failed(OfficeOptionsName, error);
    }

    const WriteOutcome written = writeSharedFile(at(BoardName), board, newFile);
    if (!written.ok) {
        if (optionsMade)
            restoreOfficeOptions(std::nullopt);
        else if (optionsBefore)
            restoreOfficeOptions(optionsBefore);
        return failed(BoardName, written.error);
    }
    outcome.result = NewBoardOutcome::Result::Made;
    return outcome;
}

} // namespace velmir
