#pragma once
// The Setup button (SetupButtonClick) and the personal setup (SetupDB): the
// chooser, the setup dialog, and Accept's taking over of the new settings
// through the session. Qt-free; the windows are launchers.
#include <functional>
#include <string>

namespace velmir {

class Session;
class SetupForm;

enum class SetupChoice { Personal, Administration, Cancel };

// The chooser TAdminSetupDB, shown modally.
class SetupChooserLauncher {
  public:
    virtual ~SetupChooserLauncher() = default;
    virtual SetupChoice run() = 0;
};

// The setup dialog TSetupFormDB, shown modally over a loaded form. True when
// it closed through "Accept all changes" (form.acceptAll() said so).
class SetupDialogLauncher {
  public:
    virtual ~SetupDialogLauncher() = default;
    virtual bool run(SetupForm& form) = 0;
};

class PersonalSetup {
  public:
    // programFolder: native, where the background pictures lie.
    PersonalSetup(Session& session, SetupChooserLauncher& chooser, SetupDialogLauncher& dialog,
                  std::string programFolder);

    // "Administration Setup" of the chooser.
    std::function<void()> administrationSetup;

    // The Setup button: the chooser, then the setup it names.
    void setupButtonClick();
    // The personal setup dialog from opening to its end.
    void runPersonalSetup();

  private:
    void takeOver(const SetupForm& form);

    Session& session_;
    SetupChooserLauncher& chooser_;
    SetupDialogLauncher& dialog_;
    std::string programFolder_;
};

} // namespace velmir
