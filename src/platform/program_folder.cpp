/*
 * Finds the folder that holds the program's shipped files: the executable's own folder when a
 * shipped file lies there, else a share/velmir folder above or beside it, else the executable's
 * folder. programFolder feeds executableFolder into programFolderFor; filesystem errors land in an
 * error_code and count as an absent file or folder.
 */
#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

namespace velmir {

namespace fs = std::filesystem;

std::string executableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return {};
    return exe.parent_path().string();
}

std::string programFolderFor(const std::string& exeFolder) {
    std::error_code ec;
    const fs::path here(exeFolder);
    for (const char* shipped : {"velmtips.dat", "VELMIR.HLP", "1.JPG"})
        if (fs::is_regular_file(here / shipped, ec))
            return exeFolder;
    // An empty folder stops here, so the share paths are never tried relative to the working
    // directory.
    if (exeFolder.empty())
        return exeFolder;
    for (const fs::path& data : {here / ".." / "share" / "velmir", here / "share" / "velmir"}) {
        std::string folder = data.lexically_normal().string();
        if (!fs::is_directory(folder, ec))
            continue;
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return exeFolder;
}

std::string programFolder() {
    return programFolderFor(executableFolder());
}

} // namespace velmir
