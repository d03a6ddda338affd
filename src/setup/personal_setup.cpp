#include "setup/personal_setup.h"

#include "board/staff_record.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "session/session.h"
#include "setup/setup_form.h"

namespace velmir {

PersonalSetup::PersonalSetup(Session& session, SetupChooserLauncher& chooser,
                             SetupDialogLauncher& dialog, std::string programFolder)
    : session_(session), chooser_(chooser), dialog_(dialog),
      programFolder_(std::move(programFolder)) {}

void PersonalSetup::setupButtonClick() {
    session_.log().trace("SETUP button clicked.");
    switch (chooser_.run()) {
    case SetupChoice::Personal:
        runPersonalSetup();
        break;
    case SetupChoice::Administration:
        if (administrationSetup)
            administrationSetup();
        break;
    case SetupChoice::Cancel:
        break;
    }
}

void PersonalSetup::runPersonalSetup() {
    const DebugLog& log = session_.log();
    log.trace("SetupDB - Start.");
    SetupSource source;
    source.settings = session_.settings();
    source.messagesEnabled = session_.officeOptions().MessagesEnabled;
    const BoardStore& store = session_.store();
    source.names.reserve(MaxStaff);
    for (int n = 1; n <= MaxStaff; ++n)
        source.names.push_back(store.board().slot(n).Name);
    source.ownIndex = store.ownIndex();
    source.programFolder = programFolder_;

    SetupForm form(session_.dialogs());
    form.load(source);
    if (dialog_.run(form))
        takeOver(form);
    log.trace("SetupDB - End.");
}

void PersonalSetup::takeOver(const SetupForm& form) {
    const DebugLog& log = session_.log();
    log.trace("SetupDB - closed and setting new variables.");
    SetupDraft draft = form.draft(session_.settings());
    const std::string oldFolder = session_.settings().StaffPath;

    log.trace("SetupDB - Updating VELMIR.INI.");
    // The file first: when it cannot be written the settings in use, the
    // window and the file all keep the old values.
    if (!session_.applySettings(draft.settings)) {
        session_.dialogs().warning("Your changes to the setup could not be saved and have not "
                                   "been applied.");
        return;
    }
    log.trace("SetupDB - Finished updating VELMIR.INI.");

    // The settings took the new folder and own name to the store (another
    // folder is another board: nothing of the old one is merged into it).
    BoardStore& store = session_.store();
    const BoardFolder& folder = store.folder();
    if (draft.settings.StaffPath != oldFolder)
        store.readBoard(); // all of the new board (Accept found it readable), or its backup's
    else if (folder.boardExists())
        store.update();
    else if (folder.backupExists())
        store.readBoard(); // the board restored from its backup
    else if (folder.named())
        store.update(); // says that the board cannot be read; the board shown stays
}

} // namespace velmir
