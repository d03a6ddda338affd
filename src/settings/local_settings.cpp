#include "settings/local_settings.h"

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

constexpr std::size_t MaxText = 255;
constexpr std::size_t MaxVersion = 6;
constexpr int LastCountedStart = 46;

std::string shownPath(const std::string& held) {
    return nativePath(held).value_or(held);
}

std::string cut(std::string s, std::size_t max) {
    if (s.size() > max)
        s.resize(max);
    return s;
}

std::uint8_t low8(long v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

Rgb readColor(const ProfileFile& file, const char* key, const char* def) {
    return colorFromCodeText(file.getString("Personal", key, def)).value_or(InvalidCodeColor);
}

std::string missingFileQuestion(const std::string& iniPath) {
    return "The program's main setup file " + shownPath(iniPath) +
           " was not accessable.\r\rIf it has been deleted, you will need to copy it from "
           "another computer or the installation disk.\r\rDo you want to continue anyway?";
}

void readKeys(const ProfileFile& file, LocalSettings& s) {
    s.StaffPath = file.getString("Locations", "StaffPath", "\\");
    s.INI_Version = cut(file.getString("Personal", "INI_Version", "1"), MaxVersion);
    s.BackgroundStyle = file.getString("Personal", "BackgroundStyle", "0");
    s.DefaultOutNote = file.getString("Personal", "DefaultOutNote", "");
    s.BackByText = file.getString("Personal", "BackByText", "Back by");
    s.NoteMakesOut = file.getBool("Personal", "NoteMakesOut", false);
    s.CheckForMessages = file.getBool("Personal", "CheckForMessages", false);
    s.Col1Width = low8(file.getInt("Personal", "Col1Width", 20));
    s.Col2Width = low8(file.getInt("Personal", "Col2Width", 6));
    s.Col3Width = low8(file.getInt("Personal", "Col3Width", 40));
    s.InTextColor = readColor(file, "InTextColor", "0");
    s.InFillColor = readColor(file, "InFillColor", "10");
    s.OutTextColor = readColor(file, "OutTextColor", "0");
    s.OutFillColor = readColor(file, "OutFillColor", "11");
    s.SelectionBoxColor = readColor(file, "SelectionBoxColor", "9");
    // The file may hold the name with its leading blank; reading drops it
    // and the blank is put back here.
    s.DefaultStaffName =
        cut(" " + file.getString("Personal", "DefaultStaffName", "Not Set"), MaxText);
    s.StartNum = static_cast<std::int8_t>(low8(file.getInt("Personal", "StartNum", 5)));
}

} // namespace

void readLocalSettings(const std::string& iniPath, LocalSettings& settings, UserDialogs& dialogs,
                       const DebugLog& log, bool& abortFlag) {
    LocalSettings& s = settings;
    s = LocalSettings{};
    s.iniPath = iniPath;
    log.trace("Start ReadINIfile");
    s.tipsFlag = true;

    if (fileExists(iniPath)) {
        s.iniFound = true;
        log.trace("  Reading INI file");
        // A file that exists but cannot be read gives every key its default.
        const ProfileFile file = ProfileFile::load(iniPath).value_or(ProfileFile{});
        readKeys(file, s);

        if (s.StartNum < LastCountedStart) {
            ++s.StartNum;
            if (!writeProfileString(iniPath, "Personal", "StartNum", std::to_string(s.StartNum)))
                dialogs.generalError("Unable to write to " + shownPath(iniPath));
        }

        for (int k = 1; k <= 10; ++k) {
            std::string note = file.getString("Notes", "Note" + std::to_string(k), "");
            if (!note.empty())
                s.presetNotes.push_back(std::move(note));
        }

        s.HasDefaultOutNote = s.DefaultOutNote.size() >= 2;
        s.staffFile = s.StaffPath + "\\staffx.dat";
        s.backupFile = s.StaffPath + "\\staffx.bak";
    } else {
        log.trace("Error -  INI file not found");
        s.tipsFlag = false;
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
            abortFlag = true;
        }
    }

    log.trace("  Staff File Path = " + s.StaffPath);
    log.trace("  Staff File =      " + s.staffFile);
    log.trace("End ReadINIfile");
}

bool writeLocalSettings(const std::string& iniPath, const LocalSettings& s, UserDialogs& dialogs) {
    struct Entry {
        const char* section;
        std::string key;
        std::string value;
    };
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    std::vector<Entry> entries = {
        {"Locations", "StaffPath", s.StaffPath},
        {"Personal", "INI_Version", s.INI_Version},
        {"Personal", "BackgroundStyle", s.BackgroundStyle},
        {"Personal", "DefaultOutNote", s.DefaultOutNote},
        {"Personal", "BackByText", s.BackByText},
        {"Personal", "Col1Width", std::to_string(s.Col1Width)},
        {"Personal", "Col2Width", std::to_string(s.Col2Width)},
        {"Personal", "Col3Width", std::to_string(s.Col3Width)},
        {"Personal", "InTextColor", codeTextFromColor(s.InTextColor)},
        {"Personal", "InFillColor", codeTextFromColor(s.InFillColor)},
        {"Personal", "OutTextColor", codeTextFromColor(s.OutTextColor)},
        {"Personal", "OutFillColor", codeTextFromColor(s.OutFillColor)},
        {"Personal", "SelectionBoxColor", codeTextFromColor(s.SelectionBoxColor)},
        {"Personal", "DefaultStaffName", s.DefaultStaffName},
        {"Personal", "NoteMakesOut", flag(s.NoteMakesOut)},
        {"Personal", "CheckForMessages", flag(s.CheckForMessages)},
        {"Personal", "StartNum", std::to_string(s.StartNum)},
    };
    for (std::size_t k = 1; k <= 10; ++k)
        entries.push_back({"Notes", "Note" + std::to_string(k),
                           k <= s.presetNotes.size() ? s.presetNotes[k - 1] : std::string()});

    for (const auto& e : entries) {
        if (!writeProfileString(iniPath, e.section, e.key, e.value)) {
            dialogs.generalError("Unable to write to " + shownPath(iniPath));
            return false;
        }
    }
    return true;
}

} // namespace velmir
