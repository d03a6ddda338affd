/*
 * Turns held paths, written with "\" and perhaps a drive letter, into native ones, and makes and
 * checks the folders and files they name. fileExists and makeFolderForSettingsFile go through
 * nativePath before any stat. The per-user folder is read from the environment each time it is
 * asked for, so defaultIniPath, debugLogPath and makeFolderForSettingsFile agree on it.
 */
#include "platform/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace velmir {

namespace {

bool hasDriveLetter(std::string_view held) {
    return held.size() >= 2 && std::isalpha(static_cast<unsigned char>(held[0])) && held[1] == ':';
}

std::string slashes(std::string_view held) {
    std::string out(held);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

} // namespace

std::optional<std::string> nativePath(std::string_view held) {
    if (held.empty())
        return std::nullopt;
    // Example: with VELMIR_DRIVE_F=/srv/board/, "f:\DATA\X" gives "/srv/board/DATA/X", "F:" alone
    // gives "/srv/board", and "F:X" gains a slash to become "/srv/board/X".
    if (hasDriveLetter(held)) {
        std::string var = "VELMIR_DRIVE_";
        var += static_cast<char>(std::toupper(static_cast<unsigned char>(held[0])));
        const char* root = std::getenv(var.c_str());
        if (!root || !*root)
            return std::nullopt;
        std::string rest = slashes(held.substr(2));
        std::string base = root;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        if (rest.empty())
            return base;
        if (rest.front() != '/')
            rest.insert(rest.begin(), '/');
        // A root of "/" keeps only rest, so the result never starts with "//".
        return base == "/" ? rest : base + rest;
    }
    return slashes(held);
}

std::string heldPath(std::string_view native) {
    std::string out(native);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

std::optional<std::string> findFileNoCase(const std::string& dir, std::string_view name) {
    std::string exact = dir + "/" + std::string(name);
    struct stat st {};
    // Any stat failure, not only a missing name, falls back to the scan, and the first
    // case-insensitive match in readdir's order wins.
    if (::stat(exact.c_str(), &st) == 0)
        return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> found;
    std::string wanted(name);
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string userConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is absolute; an unset or empty HOME falls back to /tmp.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/velmir";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/velmir";
}

bool makePrivateFolder(const std::string& nativeFolder) {
    struct stat st {};
    if (nativeFolder.empty())
        return false;
    if (::stat(nativeFolder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Each missing folder from the top down.
    for (std::size_t at = nativeFolder.find('/', 1);; at = nativeFolder.find('/', at + 1)) {
        const std::string part = nativeFolder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    return ::stat(nativeFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolderForSettingsFile(const std::string& heldFile) {
    const std::optional<std::string> native = nativePath(heldFile);
    if (!native)
        return false;
    const std::size_t slash = native->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native->substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Only the per-user folder is made: a folder named on the command line
    // that is not there stays an error the user sees.
    const std::filesystem::path own = std::filesystem::path(userConfigFolder()).lexically_normal();
    // The comparison is only lexical, so symbolic links are not resolved on either side.
    if (std::filesystem::path(folder).lexically_normal() != own)
        return false;
    return makePrivateFolder(own.string());
}

std::string defaultIniPath() {
    return userConfigFolder() + "/VELMIR.INI";
}

std::string debugLogPath() {
    return userConfigFolder() + "/velmir.dbg";
}

bool folderIsUsable(const std::string& folder, std::string& problem) {
    if (folder.find('\\') == std::string::npos)
        return true;
    problem = "the folder " + folder + " has \"\\\" in its path, which a board folder cannot have";
    return false;
}

bool typedFolderIsUsable(const std::string& typed, std::string& problem) {
    // A drive letter, or no "/", means held form, where "\" separates folders, so the text passes.
    if (hasDriveLetter(typed) || typed.find('/') == std::string::npos)
        return true;
    return folderIsUsable(typed, problem);
}

bool fileExists(std::string_view held) {
    auto native = nativePath(held);
    struct stat st {};
    return native && ::stat(native->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace velmir
