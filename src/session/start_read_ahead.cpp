#include "session/start_read_ahead.h"

#include <optional>

#include "board/board_folder.h"
#include "board/change_journal.h"
#include "platform/profile_file.h"
#include "settings/command_line.h"
#include "settings/local_settings.h"

namespace velmir {

void startReadAhead(const std::vector<std::string>& args, const std::string& defaultIniPath) {
    const CommandLine commandLine = parseCommandLine(args, defaultIniPath);
    const std::optional<ProfileFile> file = ProfileFile::load(commandLine.iniPath);
    if (!file)
        return;
    // The folder as the start-up will take it from the same file.
    const std::optional<std::string> staffPath = file->value("Locations", "StaffPath");
    if (!staffPath || staffPath->empty())
        return;
    LocalSettings settings;
    settings.StaffPath = file->getString("Locations", "StaffPath", "\\");
    settings.boardFolder().readAhead();
    // The change journal beside it, on a thread of its own: the list's
    // first look at it need not stand after the board's read.
    JournalFollower::readAhead(settings.boardFolder());
}

} // namespace velmir
