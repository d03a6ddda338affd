#pragma once
// VELMIR.INI, the settings of one copy of the program.
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_folder.h"
#include "settings/palette.h"

namespace velmir {

class UserDialogs;
class DebugLog;

struct LocalSettings {
    // [Locations]
    std::string StaffPath; // held form, no trailing "\"
    // [Personal]
    std::string INI_Version;     // first 6 characters
    std::string BackgroundStyle; // "0".."13"
    std::string DefaultOutNote;
    std::string BackByText;
    bool NoteMakesOut = false;
    bool CheckForMessages = false;
    std::uint8_t Col1Width = 0;
    std::uint8_t Col2Width = 0;
    std::uint8_t Col3Width = 0;
    Rgb InTextColor = Black;
    Rgb InFillColor = Black;
    Rgb OutTextColor = Black;
    Rgb OutFillColor = Black;
    Rgb SelectionBoxColor = Black;
    std::string DefaultStaffName; // held with one leading blank
    std::int8_t StartNum = 0;
    // [Notes]: the non-empty Note1..Note10, in order
    std::vector<std::string> presetNotes;

    // Derived when read
    bool HasDefaultOutNote = false;
    BoardFolder boardFolder() const { return BoardFolder{StaffPath}; }
    bool iniFound = false; // the settings file existed at start-up
    bool tipsFlag = false; // offer the tip of the day
    std::string iniPath;   // held path the settings were read from
};

// The start counter StartNum (the tip of the day) as a start leaves it: below
// 46 it goes up by one and is written back to the settings file at once, when
// the settings are read; from 46 on it stays.
inline constexpr int LastCountedStart = 46;
struct StartCount {
    std::int8_t value = 0;
    bool writeBack = false;
};
StartCount countStart(std::int8_t read);

// Reads the whole settings file. When it is missing, asks whether to go on;
// No sets abortFlag, Yes goes on with the built-in values. Writes StartNum back
// while it is below 46. Messages go through dialogs, trace lines to log.
void readLocalSettings(const std::string& iniPath, LocalSettings& settings, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag);

// Writes every key in the setup dialog's order, in one replace of the file.
// A file that cannot be written is reported with "Unable to write to %s" and
// left as it was; returns false then.
// The settings a missing key gives: the setup dialog's defaults.
LocalSettings defaultLocalSettings();

bool writeLocalSettings(const std::string& iniPath, const LocalSettings& settings,
                        UserDialogs& dialogs);

// The background number in a BackgroundStyle value, as decimal text: an
// optional minus sign, then the digits up to the first character that is not
// a digit, without leading zeros; no digit at all gives "0" ("00" is "0",
// "4a" is "4", "-3" is "-3", "-0" and "x" are "0"). Held as text, so that no
// length of digits can overflow.
std::string backgroundNumber(std::string_view backgroundStyle);

} // namespace velmir
