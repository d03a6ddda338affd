#pragma once
// The files of one board folder, as held paths: no one spells them again.
#include <string>

namespace velmir {

struct BoardFiles {
    std::string folder; // held path, no trailing "\"

    // No folder at all (no settings file was found) names no board and no
    // backup file.
    std::string board() const { return folder.empty() ? folder : folder + "\\staffx.dat"; }
    std::string backup() const { return folder.empty() ? folder : folder + "\\staffx.bak"; }
    std::string officeOptions() const { return folder + "\\adminx.cfg"; }
    std::string lock() const { return folder + "\\staffx.lck"; }
    // The per-person files of slot n, under their usual spelling (the
    // existing file is found without regard to case).
    std::string messages(int n) const { return folder + "\\" + std::to_string(n) + ".msg"; }
    std::string flag(int n) const { return folder + "\\" + std::to_string(n) + ".flg"; }
    std::string schedule(int n) const { return folder + "\\" + std::to_string(n) + ".SCH"; }
};

} // namespace velmir
