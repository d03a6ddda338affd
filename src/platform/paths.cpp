#include "platform/paths.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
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
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/velmir";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/velmir";
}

std::string defaultIniPath() {
    return userConfigFolder() + "/VELMIR.INI";
}

std::string debugLogPath() {
    return userConfigFolder() + "/velmir.dbg";
}

bool fileExists(std::string_view held) {
    auto native = nativePath(held);
    struct stat st {};
    return native && ::stat(native->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace velmir
