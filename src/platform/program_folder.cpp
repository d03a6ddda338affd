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
    const fs::path installed = (here / ".." / "share" / "velmir").lexically_normal();
    if (!exeFolder.empty() && fs::is_directory(installed, ec)) {
        std::string out = installed.string();
        if (out.size() > 1 && out.back() == '/')
            out.pop_back();
        return out;
    }
    return exeFolder;
}

std::string programFolder() {
    return programFolderFor(executableFolder());
}

} // namespace velmir
