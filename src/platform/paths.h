#pragma once
// Paths are held as the program builds them, joined with "\" (StaffPath +
// "\" + a file's name), and turned into native paths only at the moment of file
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

// Makes the native folder and every missing folder above it, each with mode
// 0700 (a folder that is there keeps its mode). True when the folder is there
// afterwards.
bool makePrivateFolder(const std::string& nativeFolder);

// Before the first write of a file into the per-user settings folder: makes
// that folder (mode 0700) when heldFile lies in it and it is missing. True
// when the file's folder is there afterwards.
bool makeFolderForSettingsFile(const std::string& heldFile);

// The held path of the default settings file (the user's settings folder +
// "/VELMIR.INI", in held form).
std::string defaultIniPath();

// The held path of the debug log, velmir.dbg in the user's settings folder.
std::string debugLogPath();

bool fileExists(std::string_view held);

// Whether the native folder can be a board folder. One with "\" in its path
// cannot: the board's paths are held with "\" between folders, so a folder
// whose own name holds one would be read here and written elsewhere. False,
// with problem saying so ("the folder ... has "\" in its path, ...").
bool folderIsUsable(const std::string& folder, std::string& problem);

// The same rule for a folder as the user types it into the settings: text
// written with "/" is a native path and must not hold "\"; text without "/"
// (or after a drive letter) is in the held form, where "\" separates
// folders. False, with problem, for a folder that cannot be a board folder.
bool typedFolderIsUsable(const std::string& typed, std::string& problem);

} // namespace velmir
