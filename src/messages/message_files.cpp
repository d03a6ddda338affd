#include "messages/message_files.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir {

namespace {

// Person n's file with the given usual name: the existing entry that matches
// it without regard to case, or the usual name itself.
std::string personFile(const std::string& folder, const std::string& usualName) {
    const std::string usual = folder + "\\" + usualName;
    auto nativeFolder = nativePath(folder);
    if (!nativeFolder)
        return usual;
    auto found = findFileNoCase(*nativeFolder, usualName);
    if (!found)
        return usual;
    auto slash = found->rfind('/');
    return folder + "\\" + found->substr(slash + 1);
}

std::string folderOf(const std::string& native) {
    auto slash = native.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

// Why a file could not be replaced, in plain words; savedErrno is errno
// right after the failed write.
std::string writeFailureReason(const std::string& held, int savedErrno) {
    auto native = nativePath(held);
    if (!native)
        return "The folder cannot be reached.";
    struct stat st {};
    const std::string folder = folderOf(*native);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "The folder does not exist or cannot be reached.";
    if (::stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "A folder has the file's name.";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "The folder cannot be written to.";
    if (savedErrno != 0)
        return std::string(std::strerror(savedErrno)) + ".";
    return "The file could not be replaced.";
}

bool writeFile(const std::string& held, std::string_view content, std::string& reason) {
    errno = 0;
    if (atomicWriteFile(held, content))
        return true;
    reason = writeFailureReason(held, errno);
    return false;
}

} // namespace

std::string messageFilePath(const std::string& folder, int n) {
    return personFile(folder, std::to_string(n) + ".msg");
}

std::string flagFilePath(const std::string& folder, int n) {
    return personFile(folder, std::to_string(n) + ".flg");
}

std::string boardLockFile(const std::string& folder) {
    return folder + "\\staffx.lck";
}

std::string shownPath(const std::string& held) {
    return nativePath(held).value_or(held);
}

std::optional<std::string> readMessageFile(const std::string& folder, int n) {
    const std::string file = messageFilePath(folder, n);
    if (!fileExists(file))
        return std::nullopt;
    return readWholeFile(file);
}

bool flagFileExists(const std::string& folder, int n) {
    return fileExists(flagFilePath(folder, n));
}

bool removeFlagFile(const std::string& folder, int n) {
    const std::string file = flagFilePath(folder, n);
    if (!fileExists(file))
        return true;
    return removeFile(file) || !fileExists(file);
}

std::vector<std::string> splitMessageLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\r' && content[i] != '\n')
            continue;
        lines.emplace_back(content.substr(start, i - start));
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < content.size())
        lines.emplace_back(content.substr(start));
    return lines;
}

std::string joinMessageLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

MessageWrite writeMessageFile(const std::string& folder, int n, const MessageEdit& edit,
                              std::chrono::milliseconds lockWait) {
    MessageWrite result;
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + lockWait;
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pause(5, 20);
    for (;;) {
        FolderLock lock(boardLockFile(folder));
        if (lock.result() == LockResult::Busy) {
            if (Steady::now() >= deadline) {
                result.outcome = MessageWrite::Outcome::Busy;
                result.file = messageFilePath(folder, n);
                result.reason = "Other copies of the program kept the board folder busy.";
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            continue;
        }
        // Acquired, or a folder that cannot lock at all (the write is still
        // atomic), or a lock file that cannot be made (the write then fails
        // and says why).
        const std::string messageFile = messageFilePath(folder, n);
        if (fileExists(messageFile)) {
            result.current = readWholeFile(messageFile);
            if (!result.current) {
                // A file that is there but cannot be read is never replaced
                // unseen.
                result.outcome = MessageWrite::Outcome::MessageFailed;
                result.file = messageFile;
                result.reason = "The file cannot be read.";
                return result;
            }
        }
        std::optional<std::string> content = edit(result.current);
        if (!content) {
            result.outcome = MessageWrite::Outcome::Changed;
            return result;
        }
        if (!writeFile(messageFile, *content, result.reason)) {
            result.outcome = MessageWrite::Outcome::MessageFailed;
            result.file = messageFile;
            return result;
        }
        const std::string flagFile = flagFilePath(folder, n);
        if (!writeFile(flagFile, FlagFileText, result.reason)) {
            result.outcome = MessageWrite::Outcome::FlagFailed;
            result.file = flagFile;
            return result;
        }
        result.outcome = MessageWrite::Outcome::Written;
        return result;
    }
}

} // namespace velmir
