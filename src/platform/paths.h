#pragma once
// Paths are held as the program builds them, joined with "\" (StaffPath +
// "\staffx.dat"), and turned into native paths only at the moment of file
// access.
#include <optional>
#include <string>
#include <string_view>

namespace velmir {

// The native form of a held path: "\" becomes "/". A held path that starts
// with a drive letter ("F:\BOARD") resolves only through the environment
// variable VELMIR_DRIVE_F (the folder that stands for that drive); without
// it the path has no native form and std::nullopt is returned, so that it
// never resolves silently against the current folder.
std::optional<std::string> nativePath(std::string_view held);

// The held form of a native path ("/" becomes "\"), for paths the user gives
// on a Linux command line.
std::string heldPath(std::string_view native);

// In native folder dir, the existing entry whose name equals name without
// regard to letter case (an exact match wins). Returns its full native path,
// or std::nullopt when there is none.
std::optional<std::string> findFileNoCase(const std::string& dir, std::string_view name);

// The per-user settings folder: $XDG_CONFIG_HOME/velmir, else ~/.config/velmir.
std::string userConfigFolder();

// The held path of the default settings file (the user's settings folder +
// "/VELMIR.INI", in held form).
std::string defaultIniPath();

// The held path of the debug log, velmir.dbg in the user's settings folder.
std::string debugLogPath();

bool fileExists(std::string_view held);

} // namespace velmir
