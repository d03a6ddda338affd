/*
 * Reads and writes VELMIR.INI through one table, SettingKeys, which pairs each section and key
 * with a key type, a default text and a LocalSettings member. readKey and keyText convert between
 * text and member in the two directions, so a new key is one row in the table. readLocalSettings
 * clears the settings, reads every key, counts the start and writes StartNum back, and gathers the
 * preset notes. A missing file asks the user, then either takes built-in colours or sets the abort
 * flag. writeLocalSettings writes every table key and ten note slots in a single call.
 */
#include "settings/local_settings.h"

#include "platform/debug_log.h"
#include <string_view>
#include <variant>

#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

constexpr std::size_t MaxText = 255;
constexpr std::size_t MaxVersion = 6;

// The path as the user sees it: its native form when one can be made, otherwise the held form.
std::string shownPath(const std::string& held) {
    return nativePath(held).value_or(held);
}

std::string cut(std::string s, std::size_t max) {
    if (s.size() > max)
        s.resize(max);
    return s;
}

// Keeps the low 8 bits: 300 gives 44, and as a signed Count 200 becomes -56.
std::uint8_t low8(long v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// A text that is not exactly "0".."15" gives InvalidCodeColor, so "16" or " 9" read as black.
Rgb readColor(const ProfileFile& file, const char* key, const char* def) {
    return colorFromCodeText(file.getString("Personal", key, def)).value_or(InvalidCodeColor);
}

std::string missingFileQuestion(const std::string& iniPath) {
    return "The program's main setup file " + shownPath(iniPath) +
           " was not accessable.\r\rIf it has been deleted, you will need to copy it from "
           "another computer or the installation disk.\r\rDo you want to continue anyway?";
}

// How a key's text becomes a member and back.
enum class KeyType {
    Text,    // as it stands
    Version, // the first 6 characters
    Name,    // held with one leading blank (the file may hold it with or without)
    Flag,    // "1" / "0"
    Byte,    // the low 8 bits of an integer
    Count,   // the low 8 bits of an integer, signed
    Color    // a colour code text
};

using Member =
    std::variant<std::string LocalSettings::*, bool LocalSettings::*, std::uint8_t LocalSettings::*,
                 std::int8_t LocalSettings::*, Rgb LocalSettings::*>;

// One row of the table; member must hold the alternative that matches type, or std::get throws.
struct SettingKey {
    const char* section;
    const char* key;
    KeyType type;
    // Byte and Count defaults go through std::stol, so they must be number texts.
    const char* def; // the value of a missing key, as text
    Member member;
};

// Every key of the settings file, in the setup dialog's order (the order of
// writing). The preset notes ([Notes] Note1..Note10) follow them.
const SettingKey SettingKeys[] = {
    {"Locations", "StaffPath", KeyType::Text, "\\", &LocalSettings::StaffPath},
    {"Personal", "INI_Version", KeyType::Version, "1", &LocalSettings::INI_Version},
    {"Personal", "BackgroundStyle", KeyType::Text, "0", &LocalSettings::BackgroundStyle},
    {"Personal", "DefaultOutNote", KeyType::Text, "", &LocalSettings::DefaultOutNote},
    {"Personal", "BackByText", KeyType::Text, "Back by", &LocalSettings::BackByText},
    {"Personal", "Col1Width", KeyType::Byte, "20", &LocalSettings::Col1Width},
    {"Personal", "Col2Width", KeyType::Byte, "6", &LocalSettings::Col2Width},
    {"Personal", "Col3Width", KeyType::Byte, "40", &LocalSettings::Col3Width},
    {"Personal", "InTextColor", KeyType::Color, "0", &LocalSettings::InTextColor},
    {"Personal", "InFillColor", KeyType::Color, "10", &LocalSettings::InFillColor},
    {"Personal", "OutTextColor", KeyType::Color, "0", &LocalSettings::OutTextColor},
    {"Personal", "OutFillColor", KeyType::Color, "11", &LocalSettings::OutFillColor},
    {"Personal", "SelectionBoxColor", KeyType::Color, "9", &LocalSettings::SelectionBoxColor},
    {"Personal", "DefaultStaffName", KeyType::Name, "Not Set", &LocalSettings::DefaultStaffName},
    {"Personal", "NoteMakesOut", KeyType::Flag, "0", &LocalSettings::NoteMakesOut},
    {"Personal", "CheckForMessages", KeyType::Flag, "0", &LocalSettings::CheckForMessages},
    {"Personal", "StartNum", KeyType::Count, "5", &LocalSettings::StartNum},
};
constexpr int PresetNoteCount = 10;

// Missing keys take def converted the same way as a value from the file.
void readKey(const ProfileFile& file, const SettingKey& k, LocalSettings& s) {
    switch (k.type) {
    case KeyType::Text:
        s.*std::get<std::string LocalSettings::*>(k.member) =
            file.getString(k.section, k.key, k.def);
        break;
    case KeyType::Version:
        s.*std::get<std::string LocalSettings::*>(k.member) =
            cut(file.getString(k.section, k.key, k.def), MaxVersion);
        break;
    case KeyType::Name:
        // Reading drops the name's leading blank; it is put back here.
        s.*std::get<std::string LocalSettings::*>(k.member) =
            cut(" " + file.getString(k.section, k.key, k.def), MaxText);
        break;
    case KeyType::Flag:
        s.*std::get<bool LocalSettings::*>(k.member) =
            file.getBool(k.section, k.key, std::string_view(k.def) == "1");
        break;
    case KeyType::Byte:
        s.*std::get<std::uint8_t LocalSettings::*>(k.member) =
            low8(file.getInt(k.section, k.key, std::stol(k.def)));
        break;
    case KeyType::Count:
        s.*std::get<std::int8_t LocalSettings::*>(k.member) =
            static_cast<std::int8_t>(low8(file.getInt(k.section, k.key, std::stol(k.def))));
        break;
    case KeyType::Color:
        s.*std::get<Rgb LocalSettings::*>(k.member) = readColor(file, k.key, k.def);
        break;
    }
}

// Writes the member back as text: a Name keeps its leading blank, and a Color outside the palette
// becomes "0".
std::string keyText(const SettingKey& k, const LocalSettings& s) {
    switch (k.type) {
    case KeyType::Text:
    case KeyType::Version:
    case KeyType::Name:
        return s.*std::get<std::string LocalSettings::*>(k.member);
    case KeyType::Flag:
        return s.*std::get<bool LocalSettings::*>(k.member) ? "1" : "0";
    case KeyType::Byte:
        return std::to_string(s.*std::get<std::uint8_t LocalSettings::*>(k.member));
    case KeyType::Count:
        return std::to_string(s.*std::get<std::int8_t LocalSettings::*>(k.member));
    case KeyType::Color:
        return codeTextFromColor(s.*std::get<Rgb LocalSettings::*>(k.member));
    }
    // Reached only for a value outside KeyType.
    return {};
}

void readKeys(const ProfileFile& file, LocalSettings& s) {
    for (const SettingKey& k : SettingKeys)
        readKey(file, k, s);
}

} // namespace

// 5 gives 6 with a write-back, -1 gives 0, and 46 or more stays as it is with no write; adding
// only below 46 keeps the int8 from overflowing.
StartCount countStart(std::int8_t read) {
    if (read < LastCountedStart)
        return {static_cast<std::int8_t>(read + 1), true};
    return {read, false};
}

void readLocalSettings(const std::string& iniPath, LocalSettings& settings, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag) {
    LocalSettings& s = settings;
    // A fresh struct, so no earlier value or preset note survives a second read.
    s = LocalSettings{};
    s.iniPath = iniPath;
    log.trace("Start ReadINIfile");
    // The tip of the day is offered unless the file turns out to be missing.
    s.tipsFlag = true;

    if (fileExists(iniPath)) {
        s.iniFound = true;
        log.trace("  Reading INI file");
        // A file that exists but cannot be read gives every key its default.
        const ProfileFile file = ProfileFile::load(iniPath).value_or(ProfileFile{});
        readKeys(file, s);

        const StartCount count = countStart(s.StartNum);
        s.StartNum = count.value;
        // A failed write is reported and reading goes on; the counted value stays in memory.
        if (count.writeBack &&
            !writeProfileString(iniPath, "Personal", "StartNum", std::to_string(s.StartNum)))
            dialogs.generalError("Unable to write to " + shownPath(iniPath));

        // Empty notes are skipped, so Note1 and Note3 alone give a list of two with no gap.
        for (int k = 1; k <= PresetNoteCount; ++k) {
            std::string note = file.getString("Notes", "Note" + std::to_string(k), "");
            if (!note.empty())
                s.presetNotes.push_back(std::move(note));
        }

        s.HasDefaultOutNote = s.DefaultOutNote.size() >= 2;
    } else {
        log.trace("Error -  INI file not found");
        s.tipsFlag = false;
        // Yes keeps StaffPath, DefaultStaffName and the column widths empty or zero, as the fresh
        // struct left them.
        if (dialogs.warningYesNo(missingFileQuestion(iniPath))) {
            // Built-in values; everything else stays empty or zero.
            s.NoteMakesOut = false;
            s.DefaultOutNote.clear();
            s.InTextColor = Black;
            s.InFillColor = Green;
            s.OutTextColor = Black;
            s.OutFillColor = Yellow;
            s.SelectionBoxColor = Red;
            s.BackgroundStyle = "0";
        } else {
            // No sets the flag; the fields keep the fresh struct's values.
            abortFlag = true;
        }
    }

    log.trace("  Staff File Path = " + s.StaffPath);
    // No board path is traced when the file was missing.
    log.trace("  Staff File =      " + (s.iniFound ? s.boardFolder().boardPath() : std::string()));
    log.trace("End ReadINIfile");
}

// Reading an empty profile gives each table default; the preset notes stay empty and the derived
// fields are not set.
LocalSettings defaultLocalSettings() {
    LocalSettings s;
    readKeys(ProfileFile{}, s);
    return s;
}

bool writeLocalSettings(const std::string& iniPath, const LocalSettings& s, UserDialogs& dialogs) {
    std::vector<ProfileEntry> entries;
    for (const SettingKey& k : SettingKeys)
        entries.push_back({k.section, k.key, keyText(k, s)});
    // All ten slots are written, unused ones as empty text, so a removed note cannot survive from
    // the old file.
    for (std::size_t k = 1; k <= PresetNoteCount; ++k)
        entries.push_back({"Notes", "Note" + std::to_string(k),
                           k <= s.presetNotes.size() ? s.presetNotes[k - 1] : std::string()});
    // The per-user settings folder is missing on a new account.
    makeFolderForSettingsFile(iniPath);
    // One write of the whole file: a failure leaves the old file as it was.
    if (!writeProfileStrings(iniPath, entries)) {
        // The message shows the native path where one can be made.
        dialogs.generalError("Unable to write to " + shownPath(iniPath));
        return false;
    }
    return true;
}

// Traced: "-007x" sets negative, skips the zeros, keeps "7" and stops at "x", giving "-7"; "-0"
// keeps no digit and gives "0".
std::string backgroundNumber(std::string_view style) {
    std::size_t i = 0;
    const bool negative = !style.empty() && style[0] == '-';
    if (negative)
        ++i;
    std::string digits;
    for (; i < style.size() && style[i] >= '0' && style[i] <= '9'; ++i)
        if (!digits.empty() || style[i] != '0')
            digits += style[i];
    if (digits.empty())
        return "0";
    return negative ? "-" + digits : digits;
}

} // namespace velmir
