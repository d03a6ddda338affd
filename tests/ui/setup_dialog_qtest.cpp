// The setup dialog shows the settings in use, copies what the user does into
// its form, writes the settings file on Accept and nothing on Cancel; its
// colour pickers paint colour cells, and the folder picker hands back the
// folder chosen.
#include <filesystem>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "board/board_codec.h"
#include "help/help_viewer.h"
#include "main_window_harness.h"
#include "modal_helper.h"
#include "pictures/ui/jpeg_image.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "session/session.h"
#include "setup/color_cell_delegate.h"
#include "setup/folder_picker.h"
#include "setup/personal_setup.h"
#include "setup/setup_chooser.h"
#include "setup/setup_dialog.h"
#include "setup/setup_form.h"
#include "support/board_text.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

// Records every keyword passed to showTopic, in call order, so a test can compare the list of help
// topics the dialog asked for with the pages it was on.
class RecordingHelp : public HelpViewer {
  public:
    std::vector<std::string> topics;
    // emplace_back builds a std::string from the string_view, so each recorded keyword outlives
    // the caller's buffer.
    void showTopic(std::string_view keyword) override { topics.emplace_back(keyword); }
};

// A small office: settings, office options and a board of three people, the
// user being Ben.
struct Office {
    // Members are built in declaration order, so dir, dialogs and clock exist before session,
    // which is constructed from dialogs and clock.
    TempFolder dir;
    RecordingDialogs dialogs;
    FixedClock clock{LocalTime{2024, 3, 5, 14, 5, 0}};
    Session session{dialogs, clock};

    Office() {
        // The board subfolder must exist before any file is written into it.
        std::filesystem::create_directory(dir.file("board"));
        // MessagesEnabled=0 here is why the messages check box shows disabled in
        // opensWithTheSettingsInUse, even though the personal settings have it on.
        dir.write("board/adminx.cfg",
                  "[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=0\r\nConfirmChanges=0\r\n");
        // A first line followed by three staff lines. Ben is the second staff line, and the tests
        // write his schedule as 2.SCH.
        std::string board = "|1|219901230|31|43|5 |6 |7 |8 |9\r\n"
                            "|1 Ann Able|2 201|3 |4IN|532|6 |7 |8 |9\r\n"
                            "|1 Ben Best|2 202|3 |4IN|532|6 |7 |8 |9\r\n"
                            "|1 Cat Cole|2 203|3 |4OUT|532|6 |7 |8 |9\r\n";
        // Starts at 3 because three people are already written, so the board holds exactly
        // MaxStaff entries; the name list is expected to have MaxStaff items.
        for (int i = 3; i < MaxStaff; ++i)
            board += std::string(FreeSlotLine) + "\r\n";
        dir.write("board/staffx.dat", board);
        // StaffPath is stored in the held form from heldPath, not the native path. The personal
        // values are the ones the tests read back: column widths 25 and 8, out colour 9, an own
        // name with its leading space, and two notes, one holding an ampersand that must show as
        // typed.
        dir.write("VELMIR.INI", "[Locations]\r\nStaffPath=" + heldPath(dir.file("board")) +
                                    "\r\n[Personal]\r\nBackgroundStyle=2\r\nCol1Width=25\r\n"
                                    "Col2Width=8\r\nOutFillColor=9\r\nCheckForMessages=1\r\n"
                                    "DefaultStaffName= Ben Best\r\nDefaultOutNote=Gone home\r\n"
                                    "StartNum=50\r\n[Notes]\r\nNote1=Out to lunch\r\n"
                                    "Note2=Tea & cake\r\n");
    }
    // Starts the session with the office folder as its only argument; the default ini and debug
    // file paths also stay inside the temporary folder. The tests QVERIFY the returned bool.
    bool start() {
        return session.start({dir.path()}, dir.file("default.ini"), dir.file("velmir.dbg"));
    }
    // Returns the settings file as raw text, so tests can check that Cancel leaves it byte for
    // byte unchanged.
    std::string ini() const { return dir.read("VELMIR.INI"); }
};

// Answers Personal at once without showing a window, so PersonalSetup goes straight to the setup
// dialog.
class PersonalChooser : public SetupChooserLauncher {
  public:
    SetupChoice run() override { return SetupChoice::Personal; }
};

// Renders the widget with grab and reads one pixel, in the widget's own coordinates.
QColor pixel(QWidget* w, QPoint at) {
    return w->grab().toImage().pixelColor(at);
}

} // namespace

// QTest runs each private slot as one test case, in declaration order.
class SetupDialogTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void chooserAnswersWithTheButtonPressed();
    void setupButtonAndCtrlSOpenTheChooser();
    void opensWithTheSettingsInUse();
    void acceptWritesTheSettingsAndCancelNothing();
    void widthBoxIsCheckedWhenTheFocusLeavesIt();
    void hintsHelpAndNames();
    void scheduleAndNotesThroughTheControls();
    void colourCellsArePainted();
    void folderPickerReturnsTheChosenFolder();
    void folderPickerOpensAtTheBoxsFolderAndRefusesABackslash();
    void theNameListFollowsTheFolderTyped();
    void enterPressesTheFocusedButton();
    void nothingIsClippedOrOverlaps();
};

// Each case arms a callback for the chooser's modal, then blocks in run() until the chooser
// closes. The last case closes the window without pressing any button, and that must map to
// Cancel.
void SetupDialogTest::chooserAnswersWithTheButtonPressed() {
    QtSetupChooserLauncher launcher;
    const struct {
        const char* button;
        SetupChoice choice;
    } cases[] = {{"PersonalBtn", SetupChoice::Personal},
                 {"AdminBtn", SetupChoice::Administration},
                 {"CancelBtn", SetupChoice::Cancel},
                 {nullptr, SetupChoice::Cancel}}; // the window closed
    for (const auto& c : cases) {
        // The callback must be armed before run(), because run() shows the chooser modally and
        // does not return until it closes. c stays alive until run() returns.
        whenModalShows<SetupChooser>([&c](SetupChooser* chooser) {
            QCOMPARE(chooser->objectName(), QStringLiteral("TAdminSetupDB"));
            QCOMPARE(chooser->windowTitle(), QStringLiteral("What setup do you want to edit?"));
            QCOMPARE(chooser->PersonalBtn->text(), QStringLiteral("Personal Setup"));
            QCOMPARE(chooser->AdminBtn->text(), QStringLiteral("Administration Setup"));
            QCOMPARE(chooser->CancelBtn->text(), QStringLiteral("Cancel"));
            if (c.button)
                chooser->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
            else
                chooser->close();
        });
        QCOMPARE(launcher.run(), c.choice);
    }
}

// Checks both ways into setup from the main window. opened counts each modal that appears, and the
// nested callback is armed only once the chooser has shown. BitBtn16 is the dialog's Cancel.
void SetupDialogTest::setupButtonAndCtrlSOpenTheChooser() {
    MainWindowHarness h;
    QVERIFY(h.start());
    QtSetupChooserLauncher chooser(&h.form);
    QtSetupDialogLauncher dialog(h.dialogs, nullptr, &h.form);
    PersonalSetup setup(h.session, chooser, dialog, h.office.dir.path());
    // Routes the main form's Setup action to PersonalSetup, the same entry point the key press
    // below reaches.
    h.form.setSetupAction([&setup] { setup.setupButtonClick(); });

    int opened = 0;
    whenModalShows<SetupChooser>([&](SetupChooser* c) {
        ++opened;
        c->PersonalBtn->click();
        whenModalShows<SetupDialog>([&](SetupDialog* d) {
            ++opened;
            d->BitBtn16->click();
        });
    });
    // One click must show the chooser, and then the setup dialog after Personal, so two modals are
    // counted.
    h.form.SetupBtn->click();
    QCOMPARE(opened, 2);

    whenModalShows<SetupChooser>([&](SetupChooser* c) {
        ++opened;
        c->CancelBtn->click();
    });
    // The key goes through the main logic rather than a widget. Cancel in the chooser must end
    // setup without any message dialog.
    h.logic.pressKey(KeyPress{'S', true});
    QCOMPARE(opened, 3);
    QVERIFY(h.dialogs.shown.empty());
}

// The schedule file is written after the session starts but before the dialog opens, so the dialog
// reads it itself. Its stored date 20300101 must show as 01/01/2030, day first.
void SetupDialogTest::opensWithTheSettingsInUse() {
    Office office;
    QVERIFY(office.start());
    office.dir.write("board/2.SCH", "20300101   Planned\r\n");
    QtSetupDialogLauncher launcher(office.dialogs, nullptr);
    SetupDialog* seen = nullptr;
    whenModalShows<SetupDialog>([&](SetupDialog* d) {
        seen = d;
        QCOMPARE(d->objectName(), QStringLiteral("TSetupFormDB"));
        QCOMPARE(d->windowTitle(), QStringLiteral("VELMIR?   Setup"));
        // The dialog has a fixed size of 427 by 293.
        QCOMPARE(d->size(), QSize(427, 293));
        QCOMPARE(d->TabbedNotebook1->count(), 6);
        QCOMPARE(d->TabbedNotebook1->tabText(4), QStringLiteral("File Locations"));
        QCOMPARE(d->Col1Box->text(), QStringLiteral("25"));
        QCOMPARE(d->Col2Box->text(), QStringLiteral("8"));
        // OutFillColor=9 selects index 9 directly. The ini has no in colour, yet index 10 is
        // expected for it.
        QCOMPARE(d->OutBgColorCombo->currentIndex(), 9);
        QCOMPARE(d->InBgColorCombo->currentIndex(), 10);
        // BackgroundStyle=2 from the ini shows as this style name.
        QCOMPARE(d->BackgroundCombobox->currentText(), QStringLiteral("Green Garnet"));
        QCOMPARE(d->InfoListBox->count(), 2);
        QCOMPARE(d->InfoListBox->item(1)->text(), QStringLiteral("Tea & cake"));
        QCOMPARE(d->TempOutNote->text(), QStringLiteral("Gone home"));
        QCOMPARE(d->BackbyComboBox1->currentText(), QStringLiteral("Back by"));
        QCOMPARE(d->NameListComboBox->count(), MaxStaff);
        // The own name keeps the leading space it has on the board.
        QCOMPARE(d->NameListComboBox->currentText(), QStringLiteral(" Ben Best"));
        // Disabled because the office options turn messages off; still checked because the
        // personal CheckForMessages=1 is kept.
        QVERIFY(!d->CheckBox2->isEnabled()); // messages are off in this office
        QVERIFY(d->CheckBox2->isChecked());
        // The folder box shows the held form, as stored, not the native path.
        QCOMPARE(d->StaffFileBox->text(),
                 QString::fromStdString(heldPath(office.dir.file("board"))));
        // Accept is the default button, which is why Return in a text box accepts in
        // acceptWritesTheSettingsAndCancelNothing.
        QVERIFY(d->AcceptAllButton->isDefault());
        // The schedule is loaded once the dialog shows.
        QTRY_COMPARE(d->ListBox1->count(), 1);
        QCOMPARE(d->ListBox1->item(0)->text(), QStringLiteral("01/01/2030   Planned"));
        // The schedule title is refreshed when its tab is opened; note the two spaces after the
        // colon.
        d->TabbedNotebook1->setCurrentIndex(5);
        QCOMPARE(d->ScheduleTitle->text(), QStringLiteral("Schedule for:  Ben Best"));
        d->BitBtn16->click();
    });
    PersonalChooser chooser;
    PersonalSetup setup(office.session, chooser, launcher, office.dir.path());
    // A snapshot taken before the dialog runs; Cancel must leave the file identical to it.
    const std::string before = office.ini();
    setup.runPersonalSetup();
    QVERIFY(seen);
    QCOMPARE(office.ini(), before);
}

void SetupDialogTest::acceptWritesTheSettingsAndCancelNothing() {
    Office office;
    QVERIFY(office.start());
    QtSetupDialogLauncher launcher(office.dialogs, nullptr);
    PersonalChooser chooser;
    PersonalSetup setup(office.session, chooser, launcher, office.dir.path());

    const std::string before = office.ini();
    // First round: changes made and then cancelled must write nothing.
    whenModalShows<SetupDialog>([](SetupDialog* d) {
        d->OutBgColorCombo->setCurrentIndex(4);
        QTest::keyClicks(d->TempOutNote, "x");
        d->BitBtn16->click();
    });
    setup.setupButtonClick();
    QCOMPARE(office.ini(), before);

    // Second round: Col1 becomes 12 by typing over the selection, CheckBox1 toggles the setting
    // written as NoteMakesOut, and Button1 clears the own name. Return in the box then triggers
    // the default Accept, once the width check passes.
    whenModalShows<SetupDialog>([](SetupDialog* d) {
        d->OutBgColorCombo->setCurrentIndex(4);
        d->Col1Box->setFocus();
        d->Col1Box->selectAll();
        QTest::keyClicks(d->Col1Box, "12");
        d->CheckBox1->click();
        d->Button1->click(); // "Clear the name"
        QCOMPARE(d->NameListComboBox->currentIndex(), -1);
        QTest::keyClick(d->Col1Box, Qt::Key_Return); // the default button
    });
    setup.setupButtonClick();
    const std::string after = office.ini();
    QVERIFY(after != before);
    QVERIFY(after.find("OutFillColor=4\r\n") != std::string::npos);
    QVERIFY(after.find("Col1Width=12\r\n") != std::string::npos);
    // The original ini had no Col3Width, yet Accept writes it with the value the form holds.
    QVERIFY(after.find("Col3Width=80\r\n") != std::string::npos);
    QVERIFY(after.find("NoteMakesOut=1\r\n") != std::string::npos);
    QVERIFY(after.find("DefaultStaffName=\r\n") != std::string::npos);
    // The running session's settings change too, and hold the palette RGB value for index 4, not
    // the index itself.
    QCOMPARE(office.session.settings().OutFillColor, PaletteRgb[4]);

    // A width typed but never checked (Enter in the box) refuses the Accept.
    bool stayedOpen = false;
    // Third round: 25 is over this column's limit of 20, so Return shows the message, puts 10 in
    // the box and leaves the dialog open; Cancel then closes it.
    whenModalShows<SetupDialog>([&](SetupDialog* d) {
        d->Col2Box->setFocus();
        d->Col2Box->selectAll();
        QTest::keyClicks(d->Col2Box, "25");
        QTest::keyClick(d->Col2Box, Qt::Key_Return);
        stayedOpen = d->isVisible();
        QCOMPARE(d->Col2Box->text(), QStringLiteral("10"));
        d->BitBtn16->click();
    });
    // Clears earlier messages so that texts() holds only this round's.
    office.dialogs.shown.clear();
    const std::string accepted = office.ini();
    setup.setupButtonClick();
    QVERIFY(stayedOpen);
    QCOMPARE(office.dialogs.texts(),
             std::vector<std::string>{"The number of characters must be between 1 and 20."});
    // Compared with the file left by the second round's Accept, not with the original.
    QCOMPARE(office.ini(), accepted);
}

// Builds the dialog straight from a SetupForm with defaults, without a session. Column 1 allows 1
// to 30, so typing 31 and pressing Tab gives the message and resets both the box and
// form.columns.col1 to 20.
void SetupDialogTest::widthBoxIsCheckedWhenTheFocusLeavesIt() {
    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.Col1Width = 25;
    form.load(source);
    SetupDialog d(form, dialogs, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Activating the window lets setFocus and Tab move real keyboard focus, so the box gets the
    // focus-out that runs the check.
    d.activateWindow();
    d.TabbedNotebook1->setCurrentIndex(1);
    d.Col1Box->setFocus();
    d.Col1Box->selectAll();
    QTest::keyClicks(d.Col1Box, "31");
    QTest::keyClick(d.Col1Box, Qt::Key_Tab);
    QCOMPARE(dialogs.texts(),
             std::vector<std::string>{"The number of characters must be between 1 and 30."});
    QCOMPARE(d.Col1Box->text(), QStringLiteral("20"));
    QCOMPARE(form.columns.col1, std::string("20"));
}

// Three names, each a single space, and no own index, so the dialog has no own name. The hint
// strip text is driven by Enter events sent straight to each widget.
void SetupDialogTest::hintsHelpAndNames() {
    RecordingDialogs dialogs;
    RecordingHelp help;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.names.assign(3, " ");
    form.load(source);
    SetupDialog d(form, dialogs, &help);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(d.Col2Box, &enter);
    QCOMPARE(d.SetupHelpWindow->text(),
             QStringLiteral("Enter the number of characters the Phone column is to have."));
    QApplication::sendEvent(d.InSample, &enter);
    // The expected hint ends in a trailing space, which the comparison requires.
    QCOMPARE(d.SetupHelpWindow->text(),
             QStringLiteral("Change the colors with the Text and Background lists. "));

    // The help button asks for one topic per page, in tab order.
    for (int page = 0; page < 6; ++page) {
        d.TabbedNotebook1->setCurrentIndex(page);
        d.BitBtn17->click();
    }
    QCOMPARE(help.topics, (std::vector<std::string>{
                              "change_the_colours", "change_the_column_widths", "edit_your_list",
                              "default_name", "setting_the_file_locations", "edit_the_schedule"}));
    // No own name: the schedule cannot be edited.
    QCOMPARE(d.ScheduleTitle->text(),
             QStringLiteral("The Default User Name must be set first on the Options tab."));
    QVERIFY(!d.AddButton->isEnabled());

    // Every focusable control visible in the dialog must have an accessible name. Tab bars, combo
    // box internals, scroll-area children, tree views and the tab widget are left out. On failure
    // the message gives the object name.
    for (QWidget* w : d.findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(&d) && !w->inherits("QTabBar") &&
            w->parent() && !w->parent()->inherits("QComboBox") &&
            !w->parent()->inherits("QAbstractScrollArea") && !w->inherits("QTreeView") &&
            !w->inherits("QTabWidget"))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
}

// ownIndex counts from 1: 2 picks " Ben", and the schedule folder is a fresh temporary folder with
// no schedule files.
void SetupDialogTest::scheduleAndNotesThroughTheControls() {
    RecordingDialogs dialogs;
    TempFolder dir;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.StaffPath = heldPath(dir.path());
    source.settings.presetNotes = {"One", "Two"};
    source.names = {" Ann", " Ben"};
    source.ownIndex = 2;
    form.load(source);
    SetupDialog d(form, dialogs, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    d.TabbedNotebook1->setCurrentIndex(5);
    QVERIFY(d.AddButton->isEnabled());
    // Day 5 and month 3 are padded to 05 and 03 when added, and the item reads day/month/year,
    // then three spaces and the note.
    QTest::keyClicks(d.DDbox, "5");
    QTest::keyClicks(d.MMbox, "3");
    QTest::keyClicks(d.YYYYbox, "2001");
    QTest::keyClicks(d.NOTEbox, "Dentist");
    d.AddButton->click();
    QCOMPARE(d.DDbox->text(), QStringLiteral("05"));
    QCOMPARE(d.MMbox->text(), QStringLiteral("03"));
    QCOMPARE(d.ListBox1->count(), 1);
    QCOMPARE(d.ListBox1->item(0)->text(), QStringLiteral("05/03/2001   Dentist"));
    // Delete acts on the selected row, so a row must be selected first.
    d.ListBox1->setCurrentRow(0);
    d.DeleteButton->click();
    QCOMPARE(d.ListBox1->count(), 0);

    // Another own name: its file (none here) replaces the items not saved.
    QTest::keyClicks(d.NOTEbox, "!");
    d.AddButton->click();
    QCOMPARE(d.ListBox1->count(), 1);
    d.TabbedNotebook1->setCurrentIndex(3);
    d.NameListComboBox->setCurrentIndex(0);
    d.TabbedNotebook1->setCurrentIndex(5);
    QCOMPARE(d.ListBox1->count(), 0);
    QCOMPARE(d.ScheduleTitle->text(), QStringLiteral("Schedule for:  Ann"));

    d.TabbedNotebook1->setCurrentIndex(2);
    // Moving row 1 up puts "Two" first and keeps it selected. DefaultBtn copies the selected note
    // into TempOutNote, ClearNoteBtn empties the form's out note, and DeleteBtn removes the
    // selected note, leaving one.
    d.InfoListBox->setCurrentRow(1);
    d.MoveUpBtn->click();
    QCOMPARE(d.InfoListBox->item(0)->text(), QStringLiteral("Two"));
    QCOMPARE(d.InfoListBox->currentRow(), 0);
    d.DefaultBtn->click();
    QCOMPARE(d.TempOutNote->text(), QStringLiteral("Two"));
    d.ClearNoteBtn->click();
    QCOMPARE(form.notes.tempOutNote, std::string());
    d.DeleteBtn->click();
    QCOMPARE(d.InfoListBox->count(), 1);

    // The background preview, and a picture that is not there.
    d.TabbedNotebook1->setCurrentIndex(0);
    // No program folder is set, so style 13 has no picture: the combo returns to index 0, says
    // File not found and hides the preview.
    d.BackgroundCombobox->setCurrentIndex(13);
    QCOMPARE(d.BackgroundCombobox->currentIndex(), 0);
    QCOMPARE(d.BitmapText->text(), QStringLiteral("File not found"));
    QVERIFY(d.SampleJPG->isHidden());
    QCOMPARE(d.SampleJPG->objectName(), QStringLiteral("SampleJPG"));
}

// The picker has 16 colours, and item 9 has the text "255". The delegate must draw a 2-pixel white
// frame around a filled cell: in a 40 by 16 rect the fill covers x 2 to 37 and y 2 to 13, which
// the pixel checks below trace.
void SetupDialogTest::colourCellsArePainted() {
    ColorCellDelegate delegate;
    ColorComboBox combo;
    QCOMPARE(combo.count(), 16);
    QCOMPARE(combo.itemText(9), QStringLiteral("255"));
    QCOMPARE(combo.maxVisibleItems(), 9);
    // Starting from black proves that the white frame is painted, not left over from the
    // background.
    QImage image(40, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter is scoped so it ends before the image is read.
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 40, 16);
        delegate.paint(&p, option, combo.model()->index(9, 0)); // red
    }
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::red));
    QCOMPARE(image.pixelColor(20, 8), QColor(Qt::red));
    QCOMPARE(image.pixelColor(37, 13), QColor(Qt::red));
    QCOMPARE(image.pixelColor(38, 14), QColor(Qt::white));

    // The closed picker shows its colour, and no text.
    combo.resize(66, 24);
    combo.setCurrentIndex(12); // blue
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    const QColor middle = pixel(&combo, QPoint(20, 12));
    QCOMPARE(middle, QColor(Qt::blue));

    // Dropped down: 9 rows of the 16 at a time.
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    QTRY_VERIFY(list->isVisible());
    const int row = list->sizeHintForRow(0);
    QVERIFY(row > 0);
    QCOMPARE(list->viewport()->height() / row, 9);
    combo.hidePopup();
}

// The file list shows .dat files in either case of extension and leaves out notes.txt. The picker
// starts at the home folder. heldFolder turns slashes into backslashes and drops a trailing one:
// "/srv/board/" becomes "\srv\board", and "/" becomes a single backslash.
void SetupDialogTest::folderPickerReturnsTheChosenFolder() {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/STAFFX.DAT", "");
    dir.write("sub/old.dat", "");
    dir.write("sub/notes.txt", "");
    {
        RecordingDialogs dialogs;
        FolderPicker picker(dialogs);
        QCOMPARE(picker.objectName(), QStringLiteral("TFileCtrls"));
        QCOMPARE(picker.windowTitle(), QStringLiteral("Directory/Folder Browser"));
        QCOMPARE(picker.currentFolder(), QDir::homePath());
        QVERIFY(picker.DriveComboBox1->count() >= 1);
        picker.setCurrentFolder(QString::fromStdString(dir.file("sub")));
        QCOMPARE(picker.currentFolder(), QString::fromStdString(dir.file("sub")));
        QStringList files;
        for (int i = 0; i < picker.FileListBox1->count(); ++i)
            files << picker.FileListBox1->item(i)->text();
        QCOMPARE(files, (QStringList{"STAFFX.DAT", "old.dat"}));
        QCOMPARE(picker.DirLabel->text(), QString::fromStdString(dir.file("sub")));
        QCOMPARE(FolderPicker::heldFolder(QStringLiteral("/")), QStringLiteral("\\"));
        QCOMPARE(FolderPicker::heldFolder(QStringLiteral("/srv/board/")),
                 QStringLiteral("\\srv\\board"));
    }

    // Through the dialog: OK puts the folder into StaffFileBox, Cancel
    // changes nothing.
    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.StaffPath = "\\old";
    form.load(source);
    SetupDialog d(form, dialogs, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.TabbedNotebook1->setCurrentIndex(4);
    // Cancel in the picker leaves the box holding "\old".
    whenModalShows<FolderPicker>([](FolderPicker* p) { p->CancelBtn->click(); });
    d.Browse1->click();
    QCOMPARE(d.StaffFileBox->text(), QStringLiteral("\\old"));
    const std::string sub = dir.file("sub");
    // OK puts the held form of the chosen folder into both the box and form.locations.staffFolder.
    whenModalShows<FolderPicker>([sub](FolderPicker* p) {
        p->setCurrentFolder(QString::fromStdString(sub));
        p->OKBtn->click();
    });
    d.Browse1->click();
    QCOMPARE(d.StaffFileBox->text(), QString::fromStdString(heldPath(sub)));
    QCOMPARE(form.locations.staffFolder, heldPath(sub));
}

// startFolder opens at the typed folder when it exists: in held form, with a trailing slash, or
// through "..". A missing, empty, relative or drive-letter entry falls back to home. The folder
// with a backslash in its name is created as a real directory.
void SetupDialogTest::folderPickerOpensAtTheBoxsFolderAndRefusesABackslash() {
    TempFolder dir;
    std::filesystem::create_directories(dir.file("office/board"));
    std::filesystem::create_directory(dir.file("back\\slash"));
    const QString board = QString::fromStdString(dir.file("office/board"));
    const QString home = QDir::homePath();
    const struct {
        std::string typed;
        QString opens;
    } cases[] = {
        {heldPath(dir.file("office/board")), board}, // the held form of the settings
        {dir.file("office/board") + "/", board},
        {dir.file("office/missing"), home},
        {dir.file("office/board/../board"), board},
        {"", home},
        {"board", home},     // relative: it would depend on where the program started
        {"Q:\\BOARD", home}, // a drive letter without its folder
    };
    for (const auto& c : cases)
        QCOMPARE(FolderPicker::startFolder(QString::fromStdString(c.typed)), c.opens);

    // Search opens the picker at the folder in the box; OK on a folder whose
    // name holds "\\" is refused with the command-line tool's words, and the
    // picker stays open.
    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.StaffPath = heldPath(dir.file("office/board"));
    form.load(source);
    SetupDialog d(form, dialogs, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.TabbedNotebook1->setCurrentIndex(4);
    const QString slash = QString::fromStdString(dir.file("back\\slash"));
    bool stayedOpen = false;
    whenModalShows<FolderPicker>([&](FolderPicker* p) {
        QCOMPARE(p->currentFolder(), board);
        // Minimum and maximum sizes differ, so the picker can be resized.
        QVERIFY(p->minimumSize() != p->maximumSize()); // it can be enlarged
        p->setCurrentFolder(slash);
        p->OKBtn->click();
        // Read right after OK: the refusal keeps the picker shown. Cancel then closes it so that
        // Browse1's click returns.
        stayedOpen = p->isVisible();
        p->CancelBtn->click();
    });
    d.Browse1->click();
    QVERIFY(stayedOpen);
    QCOMPARE(dialogs.texts(), std::vector<std::string>{"The folder " + dir.file("back\\slash") +
                                                       " has \"\\\" in its path, which a "
                                                       "board folder cannot have."});
    QCOMPARE(d.StaffFileBox->text(), QString::fromStdString(heldPath(dir.file("office/board"))));

    // Typed into the box, the same folder is refused at Accept, on its page.
    d.TabbedNotebook1->setCurrentIndex(0);
    d.StaffFileBox->setText(slash);
    dialogs.shown.clear();
    d.AcceptAllButton->click();
    QVERIFY(d.isVisible());
    QCOMPARE(d.TabbedNotebook1->currentIndex(), 4);
    QCOMPARE(dialogs.shown.size(), std::size_t(1));
}

// Enter on a focused button presses that button; the default button takes
// Enter only from a box.
void SetupDialogTest::enterPressesTheFocusedButton() {
    // Focus starts on PersonalBtn, and Tab is pressed up to three times until the named button has
    // focus, so a wrong tab order fails at the compare instead of looping. If Return leaves the
    // chooser open, reject() closes it and run() answers Cancel.
    QtSetupChooserLauncher chooser;
    for (const char* name : {"AdminBtn", "CancelBtn", "PersonalBtn"}) {
        whenModalShows<SetupChooser>([name](SetupChooser* c) {
            c->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(c));
            c->PersonalBtn->setFocus();
            for (int tabs = 0; tabs < 3 && QApplication::focusWidget()->objectName() != name;
                 ++tabs)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (c->isVisible())
                c->reject(); // the key did nothing
        });
        const SetupChoice expected = std::string(name) == "AdminBtn" ? SetupChoice::Administration
                                     : std::string(name) == "CancelBtn" ? SetupChoice::Cancel
                                                                        : SetupChoice::Personal;
        QCOMPARE(chooser.run(), expected);
    }

    Office office;
    QVERIFY(office.start());
    QtSetupDialogLauncher launcher(office.dialogs, nullptr);
    PersonalChooser personal;
    PersonalSetup setup(office.session, personal, launcher, office.dir.path());
    const std::string before = office.ini();
    bool reachedCancel = false;
    // The colour is changed, then Tab moves focus from Accept to Cancel (BitBtn16). Return there
    // must cancel, so the file and the in-memory colour stay as loaded.
    whenModalShows<SetupDialog>([&](SetupDialog* d) {
        d->OutBgColorCombo->setCurrentIndex(4);
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        d->AcceptAllButton->setFocus();
        QTest::keyClick(d->AcceptAllButton, Qt::Key_Tab);
        reachedCancel = QApplication::focusWidget() == d->BitBtn16;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    setup.setupButtonClick();
    QVERIFY(reachedCancel);
    QCOMPARE(office.ini(), before);
    QCOMPARE(office.session.settings().OutFillColor, PaletteRgb[9]);

    // Return on the picker's focused Cancel must reject it.
    RecordingDialogs dialogs;
    FolderPicker picker(dialogs);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    picker.CancelBtn->setFocus();
    QTest::keyClick(picker.CancelBtn, Qt::Key_Return);
    QCOMPARE(picker.result(), int(QDialog::Rejected));
}

namespace {

// Does nothing unless VELMIR_SCREENSHOT_DIR is set. A failed save fails the test and returns from
// this helper only.
void saveScreenshot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("VELMIR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
}

// Every control of container lies inside it, shows its whole caption, and
// overlaps none of its siblings.
void checkLayout(QWidget* container) {
    // Takes only direct child widgets that are not separate windows and are visible within the
    // container.
    QList<QWidget*> controls;
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(container))
            controls << w;
    for (QWidget* a : controls) {
        const QString name =
            a->objectName().isEmpty() ? a->metaObject()->className() : a->objectName();
        // Child geometry is in the container's coordinates, so it is compared with the container's
        // own rect.
        QVERIFY2(container->rect().contains(a->geometry()), qPrintable(name));
        QString caption;
        // Captions come from labels that do not wrap and from buttons. Wrapping labels are checked
        // by height below instead.
        if (auto* l = qobject_cast<QLabel*>(a); l && !l->wordWrap())
            caption = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(a))
            caption = b->text();
        // A button's own minimum width is a style's wish; its caption must
        // fit with a little room either side.
        const int needed = qobject_cast<QPushButton*>(a)
                               ? a->fontMetrics().horizontalAdvance(caption) + 8
                               : a->sizeHint().width();
        // Controls without a caption skip the width check.
        if (!caption.isEmpty())
            QVERIFY2(needed <= a->width(), qPrintable(name + ": " + caption));
        if (auto* l = qobject_cast<QLabel*>(a); l && l->wordWrap())
            QVERIFY2(l->heightForWidth(l->width()) <= l->height(), qPrintable(name));
        // Every pair is compared, each pair twice; the message adds the label text when the first
        // widget is a label.
        for (QWidget* b : controls)
            if (a != b)
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(name + " / " + b->objectName() + " " +
                                    (qobject_cast<QLabel*>(a) ? qobject_cast<QLabel*>(a)->text()
                                                              : QString())));
    }
}

} // namespace

// Fills every page: three notes, background style 11, pictures looked for beside the program, a
// full name list, messages on, and a schedule of two entries. The wait for both entries ensures
// the schedule page is filled before the layout is measured.
void SetupDialogTest::nothingIsClippedOrOverlaps() {
    RecordingDialogs dialogs;
    TempFolder dir;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.StaffPath = heldPath(dir.path());
    source.settings.DefaultOutNote = "Gone home";
    source.settings.presetNotes = {"Out to lunch", "In a meeting", "At the bank"};
    source.settings.BackgroundStyle = "11";
    source.programFolder = QDir(QCoreApplication::applicationDirPath() + "/../share/velmir")
                               .absolutePath()
                               .toStdString();
    source.names = {" Ann Able", " Ben Best", " Cat Cole"};
    source.names.resize(MaxStaff, " ");
    source.ownIndex = 2;
    source.messagesEnabled = true;
    dir.write("staffx.dat", boardWithNames({" Ann Able", " Ben Best", " Cat Cole"}));
    dir.write("2.SCH", "20300101   Holiday\r\n20300315 > Training course\r\n");
    form.load(source);
    SetupDialog d(form, dialogs, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(d.ListBox1->count(), 2);

    // All six tabs on one row, none cut.
    QTabBar* tabs = d.TabbedNotebook1->tabBar();
    // Every tab must lie inside the bar and be at least its text width plus 8.
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(tabs->rect().contains(tabs->tabRect(i)),
                 qPrintable(QStringLiteral("%1: %2 in %3")
                                .arg(i)
                                .arg(tabs->tabRect(i).right())
                                .arg(tabs->width())));
        const QString text = tabs->tabText(i);
        QVERIFY2(tabs->tabRect(i).width() >= tabs->fontMetrics().horizontalAdvance(text) + 8,
                 qPrintable(text));
    }
    checkLayout(&d);
    const char* names[] = {"colours", "columns", "notes", "options", "file_locations", "schedule"};
    for (int page = 0; page < 6; ++page) {
        d.TabbedNotebook1->setCurrentIndex(page);
        QWidget* w = d.TabbedNotebook1->widget(page);
        QEvent enter(QEvent::Enter);
        // On page 0 the background combo's hint is shown, so the hint strip holds text while that
        // page is checked and captured.
        if (page == 0)
            QApplication::sendEvent(d.BackgroundCombobox, &enter);
        checkLayout(w);
        saveScreenshot(&d, QStringLiteral("setup_%1.png").arg(QLatin1String(names[page])));
    }
    // This passes only when the pictures can be found beside the program.
    QVERIFY(!d.SampleJPG->isHidden()); // the preview of "Blue Drops" when the pictures are built

    // Every hint shows whole in the hint strip, on at most two lines.
    QVERIFY(d.SetupHelpWindow->wordWrap());
    const int lines2 = 2 * d.SetupHelpWindow->fontMetrics().lineSpacing();
    int hints = 0;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        const QString hint = d.hintOf(w);
        if (hint.isEmpty())
            continue;
        ++hints;
        d.SetupHelpWindow->setText(hint);
        QVERIFY2(d.SetupHelpWindow->heightForWidth(d.SetupHelpWindow->width()) <=
                     d.SetupHelpWindow->height(),
                 qPrintable(hint));
        const QRect text = d.SetupHelpWindow->fontMetrics().boundingRect(
            d.SetupHelpWindow->contentsRect().adjusted(3, 0, 0, 0), Qt::TextWordWrap, hint);
        QVERIFY2(text.height() <= lines2, qPrintable(hint));
    }
    QVERIFY(hints >= 30);
    // Clears the last hint so it does not carry into the next screenshot.
    d.SetupHelpWindow->clear();

    // Without an own name the schedule's title is the longest; it shows whole.
    d.TabbedNotebook1->setCurrentIndex(3);
    d.Button1->click();
    d.TabbedNotebook1->setCurrentIndex(5);
    QCOMPARE(d.ScheduleTitle->text(),
             QStringLiteral("The Default User Name must be set first on the Options tab."));
    checkLayout(d.TabbedNotebook1->widget(5));
    saveScreenshot(&d, QStringLiteral("setup_schedule_no_name.png"));

    // The folder is set twice with staffx.dat written in between, so the second call re-reads the
    // folder. The picker must then scroll its current folder into view once shown, which QTRY
    // waits for.
    FolderPicker picker(dialogs);
    picker.setCurrentFolder(QString::fromStdString(dir.path()));
    dir.write("staffx.dat", "");
    picker.setCurrentFolder(QString::fromStdString(dir.path()));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    const QModelIndex current = picker.DirectoryListBox1->currentIndex();
    QTRY_VERIFY(picker.DirectoryListBox1->viewport()->rect().contains(
        picker.DirectoryListBox1->visualRect(picker.DirectoryListBox1->currentIndex()).center()));
    // The current folder index was read before show and must already be valid.
    QVERIFY(current.isValid());
    checkLayout(&picker);
    saveScreenshot(&picker, QStringLiteral("setup_folder_picker.png"));
    // Enlarged, the lists take the room and nothing else moves apart.
    const QSize listSize = picker.DirectoryListBox1->size();
    picker.resize(760, 520);
    QTRY_VERIFY(picker.DirectoryListBox1->width() > listSize.width() + 100);
    QVERIFY(picker.DirectoryListBox1->height() > listSize.height() + 100);
    QVERIFY(picker.FileListBox1->height() > listSize.height() + 100);
    checkLayout(&picker);
}

// Options shows the board of the folder typed on File Locations once the box
// is left (or a folder picked), with the own name selected where that board
// holds it, and kept (shown greyed) where it does not; Accept refuses a
// folder without a board and stays open on File Locations.
void SetupDialogTest::theNameListFollowsTheFolderTyped() {
    // Reloads the name list from folders: "other" holds a board of two names, "empty" holds none.
    // The own name has 30 characters.
    Office office;
    std::filesystem::create_directory(office.dir.file("other"));
    std::filesystem::create_directory(office.dir.file("empty"));
    office.dir.write("other/staffx.dat", boardWithNames({" Zed Zane", " Ann Able"}));
    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.StaffPath = heldPath(office.dir.file("board"));
    // The longest name the board holds, in the board in memory.
    const std::string own = " Abcdefghijklmnopqrstuvwxyzabc";
    source.settings.DefaultStaffName = own;
    source.names = {" Ann Able", own, " Cat Cole"};
    source.ownIndex = 2;
    form.load(source);
    SetupDialog d(form, dialogs, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.NameListComboBox->currentText(), QString::fromStdString(own));
    // The note stays empty while the own name is on the board.
    QCOMPARE(d.OwnNameNote->text(), QString());

    // Selecting all before typing replaces the box's text. Tab leaves the box, and leaving it is
    // what reloads the names.
    auto typeFolder = [&](const std::string& folder) {
        d.TabbedNotebook1->setCurrentIndex(4);
        d.StaffFileBox->setFocus();
        d.StaffFileBox->selectAll();
        QTest::keyClicks(d.StaffFileBox, QString::fromStdString(folder));
        QTest::keyClick(d.StaffFileBox, Qt::Key_Tab); // leaves the box
    };
    // The names of "other" are padded to MaxStaff. The own name is not among them, so nothing is
    // selected and it shows as greyed placeholder text with the note.
    typeFolder(office.dir.file("other"));
    d.TabbedNotebook1->setCurrentIndex(3);
    QCOMPARE(d.NameListComboBox->count(), MaxStaff);
    QCOMPARE(d.NameListComboBox->itemText(0), QStringLiteral(" Zed Zane"));
    QCOMPARE(d.NameListComboBox->currentIndex(), -1);
    QCOMPARE(d.NameListComboBox->placeholderText(), QString::fromStdString(own));
    QCOMPARE(d.OwnNameNote->text(),
             QStringLiteral("Not on this folder's board: kept until you choose."));
    // Both show whole.
    checkLayout(d.TabbedNotebook1->widget(3));
    // The combo must be at least 24 pixels wider than the own name.
    QVERIFY(d.NameListComboBox->fontMetrics().horizontalAdvance(QString::fromStdString(own)) + 24 <=
            d.NameListComboBox->width());
    saveScreenshot(&d, QStringLiteral("setup_options_not_on_board.png"));
    // While the own name is not on this board, the schedule cannot be edited.
    d.TabbedNotebook1->setCurrentIndex(5);
    QCOMPARE(d.ScheduleTitle->text(),
             QStringLiteral("The Default User Name is not on the board of this folder."));
    QVERIFY(!d.AddButton->isEnabled());
    checkLayout(d.TabbedNotebook1->widget(5));
    d.TabbedNotebook1->setCurrentIndex(3);
    // Choosing Ann makes her the own name, so the placeholder and note clear.
    d.NameListComboBox->setCurrentIndex(1);
    QCOMPARE(form.options.ownName(), std::string(" Ann Able"));
    QCOMPARE(d.NameListComboBox->placeholderText(), QString());
    QCOMPARE(d.OwnNameNote->text(), QString());

    // A folder picked with Search: at once.
    d.pickFolder = [&] { return QString::fromStdString(heldPath(office.dir.file("board"))); };
    d.TabbedNotebook1->setCurrentIndex(4);
    d.Browse1->click();
    QCOMPARE(d.NameListComboBox->itemText(2), QStringLiteral(" Cat Cole"));
    QCOMPARE(d.NameListComboBox->currentIndex(), 0); // Ann Able, chosen, is in slot 1 here

    // No board: no names, and Accept says why and stays open on the page.
    typeFolder(office.dir.file("empty"));
    QCOMPARE(d.NameListComboBox->count(), 0);
    QCOMPARE(d.NameListComboBox->placeholderText(), QStringLiteral(" Ann Able"));
    QCOMPARE(d.OwnNameNote->text(), QStringLiteral("No board can be read in this folder."));
    d.TabbedNotebook1->setCurrentIndex(0);
    d.AcceptAllButton->click();
    QVERIFY(d.isVisible());
    QCOMPARE(d.TabbedNotebook1->currentIndex(), 4);
    QCOMPARE(dialogs.shown.size(), std::size_t{1});
    QVERIFY(dialogs.shown[0].text.rfind("There is no board in " + office.dir.file("empty"), 0) ==
            0);
    d.TabbedNotebook1->setCurrentIndex(3);
    // Clearing the name also empties the placeholder and the form's own name.
    d.Button1->click(); // "Clear the name"
    QCOMPARE(d.NameListComboBox->placeholderText(), QString());
    QCOMPARE(form.options.ownName(), std::string());
}

// QTEST_MAIN supplies main() with a QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(SetupDialogTest)
#include "setup_dialog_qtest.moc"
