#pragma once
// The program folder: where the files shipped with the program lie (the
// background pictures, the tips file, the help file). It is the folder of the
// executable; an installed program in bin/ finds them in ../share/velmir/, and
// a program in the build tree in share/velmir/ beside it.
#include <string>

namespace velmir {

// The native folder of the running executable (from /proc/self/exe, links
// resolved), without a trailing slash; empty when it cannot be told.
std::string executableFolder();

// The program folder for an executable in exeFolder: exeFolder itself when it
// holds one of the shipped files (velmtips.dat, VELMIR.HLP, 1.JPG); otherwise
// exeFolder/../share/velmir when that is a folder (installed), or else
// exeFolder/share/velmir (the build tree); otherwise exeFolder. Native, without
// a trailing slash.
std::string programFolderFor(const std::string& exeFolder);

// programFolderFor(executableFolder()).
std::string programFolder();

} // namespace velmir
