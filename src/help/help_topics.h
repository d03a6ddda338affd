#pragma once
// The topic keywords of the help file VELMIR.HLP, and which Help button opens
// which. Each keyword is an anchor name in the help file.
#include <array>
#include <string_view>

namespace velmir::help {

inline constexpr std::string_view Contents = "contents";         // quick help: "More Help ..."
inline constexpr std::string_view InsertANote = "insert_a_note"; // note dialog
inline constexpr std::string_view MessageOverview = "message_overview";    // message window
inline constexpr std::string_view ChangeTheColours = "change_the_colours"; // setup: Colours
inline constexpr std::string_view ChangeTheColumnWidths = "change_the_column_widths"; // Columns
inline constexpr std::string_view EditYourList = "edit_your_list"; // setup: Notes
inline constexpr std::string_view DefaultName = "default_name";    // setup: Options
inline constexpr std::string_view SettingTheFileLocations = "setting_the_file_locations";
inline constexpr std::string_view EditTheSchedule = "edit_the_schedule"; // setup: Schedule
inline constexpr std::string_view SettingUpTheUserNames = "setting_up_the_user_names";
inline constexpr std::string_view SettingUpTheResetOption = "setting_up_the_reset_option";
inline constexpr std::string_view FileMaintenance = "file_maintenance";

// Every keyword a Help button of the program opens.
inline constexpr std::array<std::string_view, 12> AllTopics = {Contents,
                                                               InsertANote,
                                                               MessageOverview,
                                                               ChangeTheColours,
                                                               ChangeTheColumnWidths,
                                                               EditYourList,
                                                               DefaultName,
                                                               SettingTheFileLocations,
                                                               EditTheSchedule,
                                                               SettingUpTheUserNames,
                                                               SettingUpTheResetOption,
                                                               FileMaintenance};

// Help of the setup dialog, by the page shown (0 Colours, 1 Columns, 2 Notes,
// 3 Options, 4 File Locations, 5 Schedule). A page outside 0..5 gives the
// contents.
constexpr std::string_view setupDialogTopic(int page) {
    constexpr std::array<std::string_view, 6> topics = {
        ChangeTheColours, ChangeTheColumnWidths,   EditYourList,
        DefaultName,      SettingTheFileLocations, EditTheSchedule};
    return page >= 0 && page < 6 ? topics[static_cast<std::size_t>(page)] : Contents;
}

// Help of the administration dialog, by the page shown (0 Name Editor,
// 1 Options, 2 File Maintenance). The staff entry dialog's Help opens
// SettingUpTheUserNames. A page outside 0..2 gives the contents.
constexpr std::string_view adminDialogTopic(int page) {
    constexpr std::array<std::string_view, 3> topics = {SettingUpTheUserNames,
                                                        SettingUpTheResetOption, FileMaintenance};
    return page >= 0 && page < 3 ? topics[static_cast<std::size_t>(page)] : Contents;
}

} // namespace velmir::help
