#pragma once
// The personal setup dialog TSetupFormDB ("VELMIR?   Setup"): six pages over
// a SetupForm, which holds what the controls show and does every check and
// operation; the dialog copies between its widgets and the form. Below the
// pages lies the hint strip SetupHelpWindow, which shows the hint of the
// control under the pointer.
#include <functional>

#include <QDialog>
#include <QHash>

#include "setup/personal_setup.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace velmir {

class ColorComboBox;
class HelpViewer;
class JpegImage;
class SetupForm;
class UserDialogs;

class SetupDialog : public QDialog {
    Q_OBJECT
  public:
    // help may be null (Help then does nothing).
    SetupDialog(SetupForm& form, UserDialogs& dialogs, HelpViewer* help, QWidget* parent = nullptr);

    // The folder picker that Browse1 ("Search") opens; by default a new
    // FolderPicker, run modally. Returns the chosen folder in the held form,
    // or an empty string for Cancel.
    std::function<QString()> pickFolder;

    QTabWidget* TabbedNotebook1 = nullptr;
    QLabel* SetupHelpWindow = nullptr;
    QPushButton* AcceptAllButton = nullptr;
    QPushButton* BitBtn16 = nullptr; // Cancel
    QPushButton* BitBtn17 = nullptr; // Help
    // Colours
    ColorComboBox* InBgColorCombo = nullptr;
    ColorComboBox* InTextColorCombo = nullptr;
    ColorComboBox* OutBgColorCombo = nullptr;
    ColorComboBox* OutTextColorCombo = nullptr;
    ColorComboBox* SelectionColourCombo = nullptr;
    QLineEdit* InSample = nullptr;
    QLineEdit* OutSample = nullptr;
    QFrame* SelectionBox = nullptr;
    QComboBox* BackgroundCombobox = nullptr;
    JpegImage* SampleJPG = nullptr;
    QLabel* BitmapText = nullptr;
    // Columns
    QLineEdit* Col1Box = nullptr;
    QLineEdit* Col2Box = nullptr;
    // Notes
    QListWidget* InfoListBox = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* MoveUpBtn = nullptr;
    QPushButton* MoveDownBtn = nullptr;
    QLineEdit* TempOutNote = nullptr;
    QPushButton* DefaultBtn = nullptr;
    QPushButton* ClearNoteBtn = nullptr;
    QComboBox* BackbyComboBox1 = nullptr;
    // Options
    QComboBox* NameListComboBox = nullptr;
    QPushButton* Button1 = nullptr;
    // Under the name list: the own name kept although the list does not
    // show it, or no board to list.
    QLabel* OwnNameNote = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    // File Locations
    QLineEdit* StaffFileBox = nullptr;
    QPushButton* Browse1 = nullptr;
    // Schedule
    QLabel* ScheduleTitle = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* DeleteButton = nullptr;
    QLineEdit* DDbox = nullptr;
    QLineEdit* MMbox = nullptr;
    QLineEdit* YYYYbox = nullptr;
    QLineEdit* NOTEbox = nullptr;
    QCheckBox* LockCheckBox = nullptr;
    QPushButton* AddButton = nullptr;

    // The hint of a control ("" for none).
    QString hintOf(const QWidget* control) const { return hints_.value(control); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildColours(QWidget* page);
    void buildColumns(QWidget* page);
    void buildNotes(QWidget* page);
    void buildOptions(QWidget* page);
    void buildLocations(QWidget* page);
    void buildSchedule(QWidget* page);
    void setHint(QWidget* control, const char* hint);

    // Form to widgets.
    void showForm();
    void showSamples();
    void showPreview();
    void showNotes();
    void showNames();
    void showOwnName();
    void showSchedule();
    // The folder typed has been settled: the name list and the schedule
    // follow it.
    void settleFolder();
    void leaveWidthBox(QLineEdit* box);
    void acceptAll();

    SetupForm& form_;
    UserDialogs& dialogs_;
    HelpViewer* help_;
    QHash<const QWidget*, QString> hints_;
    bool shown_ = false;
    bool checking_ = false;
};

// Runs a new setup dialog for each use over parent.
class QtSetupDialogLauncher : public SetupDialogLauncher {
  public:
    QtSetupDialogLauncher(UserDialogs& dialogs, HelpViewer* help, QWidget* parent = nullptr)
        : dialogs_(dialogs), help_(help), parent_(parent) {}
    bool run(SetupForm& form) override;

  private:
    UserDialogs& dialogs_;
    HelpViewer* help_;
    QWidget* parent_;
};

} // namespace velmir
