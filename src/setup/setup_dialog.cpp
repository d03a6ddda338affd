/*
 * Builds the six-page modal setup dialog over a SetupForm, which holds the settings and their
 * checks while the widgets only mirror it. Each control's signal writes its value into the form,
 * and the show* methods copy the form back into the widgets. Most of them block the relevant
 * signals while copying, so that filling a control does not write back. Hints are registered per
 * control and shown in the strip under the pages on hover, and leaving a width box runs the form's
 * check for that column. Accept all asks the form to accept; if it refuses, the dialog shows what
 * the form left and turns to the page that refused.
 */
#include "setup/setup_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "help/help_topics.h"
#include "help/help_viewer.h"
#include "mainwindow/qt_user_dialogs.h"
#include "pictures/ui/jpeg_image.h"
#include "platform/ui/ansi_text.h"
#include "platform/user_dialogs.h"
#include "setup/color_cell_delegate.h"
#include "setup/folder_picker.h"
#include "setup/setup_form.h"

namespace velmir {

namespace {

// Returns the platform's fixed-pitch system font. It is used for the colour samples, the note
// list, the name list and the schedule list.
QFont fixedFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The pages use no layouts, so every control is placed at absolute pixel coordinates inside its
// parent, which owns it.
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h = 16) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// Same as label, but the button also gets an object name, and its default height is 24.
QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                    int h = 24) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    return b;
}

// Makes a line edit with an object name at fixed coordinates; the default height is 22.
QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int w, int h = 22) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, h);
    return e;
}

// Tabs with less room beside their captions than the style's own, so that
// all six pages sit on one row of the dialog's width.
class CompactTabStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    // Caps the horizontal space beside each tab caption at 8 pixels, keeping the style's own value
    // when it is already smaller. Every other metric passes through unchanged.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace)
            return std::min(QProxyStyle::pixelMetric(metric, option, widget), 8);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Gives the colour as #rrggbb, the form that the style sheets in showSamples accept for color,
// background and border.
QString rgbCss(const QColor& c) {
    return c.name(QColor::HexRgb);
}

} // namespace

// Every page is built before showForm fills them, because showForm touches widgets on all six
// pages. The accessible-name pass also runs after building, so that every hint registered by
// setHint is already in hints_.
SetupDialog::SetupDialog(SetupForm& form, UserDialogs& dialogs, HelpViewer* help, QWidget* parent)
    : QDialog(parent), form_(form), dialogs_(dialogs), help_(help) {
    setObjectName("TSetupFormDB");
    setWindowTitle(QStringLiteral("VELMIR?   Setup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setFixedSize(427, 293);

    TabbedNotebook1 = new QTabWidget(this);
    // The proxy style is given only to the tab bar, not to the whole dialog. It is parented to the
    // notebook so that it is deleted with it.
    auto* tabStyle = new CompactTabStyle(QApplication::style()->name());
    tabStyle->setParent(TabbedNotebook1);
    TabbedNotebook1->tabBar()->setStyle(tabStyle);
    TabbedNotebook1->setObjectName("TabbedNotebook1");
    // From the bottom up: the buttons, the hint strip (two lines of the
    // dialog's font, so that every hint shows whole), the pages above.
    constexpr int ButtonsTop = 264;
    // Worked example: with a line spacing of 16 the strip is 2*16+6 = 38 high and starts at
    // 264-4-38 = 222. The notebook then runs from y 4 and is 222-2-4 = 216 high, ending 2 pixels
    // above the strip.
    const int hintHeight = 2 * fontMetrics().lineSpacing() + 6;
    const int hintTop = ButtonsTop - 4 - hintHeight;
    TabbedNotebook1->setGeometry(4, 4, 419, hintTop - 2 - 4);
    TabbedNotebook1->setUsesScrollButtons(false);
    TabbedNotebook1->setDocumentMode(false);
    // The position of each name is the page index passed to build*, form_.pageShown and
    // help::setupDialogTopic, and taken from form_.refusedPage. Reordering the names changes what
    // all of these see.
    const char* pageNames[] = {"Colours", "Columns",        "Notes",
                               "Options", "File Locations", "Schedule"};
    QWidget* pages[6];
    for (int i = 0; i < 6; ++i) {
        pages[i] = new QWidget;
        // The object name is the caption with its spaces removed, e.g. "File Locations" becomes
        // FileLocations.
        pages[i]->setObjectName(QString::fromLatin1(pageNames[i]).remove(' '));
        TabbedNotebook1->addTab(pages[i], QString::fromLatin1(pageNames[i]));
    }

    // The hint strip shows plain text, so a hint is never read as markup. It takes no focus, so
    // tabbing skips it.
    SetupHelpWindow = new QLabel(this);
    SetupHelpWindow->setObjectName("SetupHelpWindow");
    SetupHelpWindow->setGeometry(4, hintTop, 419, hintHeight);
    SetupHelpWindow->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetupHelpWindow->setIndent(3);
    SetupHelpWindow->setTextFormat(Qt::PlainText);
    SetupHelpWindow->setWordWrap(true);
    SetupHelpWindow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetupHelpWindow->setAutoFillBackground(true);
    SetupHelpWindow->setBackgroundRole(QPalette::Base);
    SetupHelpWindow->setFocusPolicy(Qt::NoFocus);
    SetupHelpWindow->setAccessibleName(QStringLiteral("Hint"));

    AcceptAllButton = button(this, "AcceptAllButton", QStringLiteral("Accept all changes"), 109,
                             ButtonsTop, 130, 25);
    AcceptAllButton->setDefault(true);
    BitBtn16 = button(this, "BitBtn16", QStringLiteral("Cancel"), 245, ButtonsTop, 84, 25);
    BitBtn17 = button(this, "BitBtn17", QStringLiteral("Help"), 335, ButtonsTop, 84, 25);
    connect(AcceptAllButton, &QPushButton::clicked, this, [this] { acceptAll(); });
    connect(BitBtn16, &QPushButton::clicked, this, &QDialog::reject);
    // Without a help viewer the Help button does nothing. Otherwise it opens the topic for the
    // page that is current at the moment of the click.
    connect(BitBtn17, &QPushButton::clicked, this, [this] {
        if (help_)
            help_->showTopic(help::setupDialogTopic(TabbedNotebook1->currentIndex()));
    });

    buildColours(pages[0]);
    buildColumns(pages[1]);
    buildNotes(pages[2]);
    buildOptions(pages[3]);
    buildLocations(pages[4]);
    buildSchedule(pages[5]);

    // On every page change the form is told which page is now shown. The name list is rebuilt only
    // when pageShown returns true, while the schedule is redrawn each time.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this](int page) {
        if (form_.pageShown(page))
            showNames();
        showSchedule();
    });

    // The picker starts from a folder derived from whatever is typed in the staff box. A cancelled
    // picker yields an empty string, which the Search button treats as no change.
    pickFolder = [this]() -> QString {
        FolderPicker picker(dialogs_, this);
        picker.setCurrentFolder(FolderPicker::startFolder(StaffFileBox->text()));
        if (picker.exec() != QDialog::Accepted)
            return {};
        return FolderPicker::heldFolder(picker.currentFolder());
    };

    // Every control with a name a screen reader reads: its caption, or its
    // hint where it has no caption.
    for (QWidget* w : findChildren<QWidget*>()) {
        // Only controls still without a name are named, so the explicit names set while building
        // take precedence. Button captions lose their & mnemonic markers, e.g. "&Add" is read as
        // "Add".
        if (w->accessibleName().isEmpty()) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                w->setAccessibleName(b->text().remove('&'));
            else if (hints_.contains(w))
                w->setAccessibleName(hints_.value(w));
        }
    }
    TabbedNotebook1->setCurrentIndex(0);
    enterPressesFocusedButton(this);
    // showForm runs last, after every page and connection exists. It blocks the signals of the
    // controls it fills, so loading the form does not write back into it.
    showForm();
}

// Records the hint for the strip and gives it to screen readers as the description. It also routes
// the control's events through eventFilter, and WA_Hover makes the control send HoverEnter as well
// as Enter. Col1Box and Col2Box reach leaveWidthBox on FocusOut only because this filter is
// installed on them here.
void SetupDialog::setHint(QWidget* control, const char* hint) {
    const QString text = QString::fromLatin1(hint);
    hints_.insert(control, text);
    control->setAccessibleDescription(text);
    control->installEventFilter(this);
    control->setAttribute(Qt::WA_Hover);
}

// ---- building the pages ------------------------------------------------------

void SetupDialog::buildColours(QWidget* page) {
    label(page, QStringLiteral("Background: "), 10, 6, 84);
    label(page, QStringLiteral("Text: "), 98, 6, 66);
    auto combo = [&](const char* name, int x, int y) {
        auto* c = new ColorComboBox(page);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(x, y, 66, 24);
        return c;
    };
    InBgColorCombo = combo("InBgColorCombo", 10, 24);
    InTextColorCombo = combo("InTextColorCombo", 98, 24);
    OutBgColorCombo = combo("OutBgColorCombo", 10, 54);
    OutTextColorCombo = combo("OutTextColorCombo", 98, 54);
    auto sample = [&](const char* name, const char* text, int y) {
        QLineEdit* s = edit(page, name, 174, y, 110, 24);
        s->setText(QString::fromLatin1(text));
        s->setReadOnly(true);
        s->setFont(fixedFont());
        s->setAlignment(Qt::AlignCenter);
        return s;
    };
    InSample = sample("InSample", "IN Colour", 24);
    OutSample = sample("OutSample", "OUT Colour", 54);
    InSample->setAccessibleName(QStringLiteral("IN Colour"));
    OutSample->setAccessibleName(QStringLiteral("OUT Colour"));

    SelectionColourCombo = combo("SelectionColourCombo", 10, 90);
    SelectionBox = new QFrame(page);
    SelectionBox->setObjectName("SelectionBox");
    SelectionBox->setGeometry(98, 88, 186, 28);
    // The label sits inside SelectionBox, whose 2-pixel border showSamples paints in the selection
    // colour, so the frame itself is the sample.
    auto* selectionLabel = label(SelectionBox, QStringLiteral("Selection Box Colour:"), 6, 6, 174);
    selectionLabel->setBuddy(SelectionColourCombo);

    auto* backgroundLabel = label(page, QStringLiteral("Background Style:"), 10, 126, 150);
    BackgroundCombobox = new QComboBox(page);
    BackgroundCombobox->setObjectName("BackgroundCombobox");
    BackgroundCombobox->setGeometry(10, 144, 170, 24);
    // An item's index in this combo is the background index the form keeps, since showPreview sets
    // the current index straight from c.background.
    for (const char* name : BackgroundNames)
        BackgroundCombobox->addItem(QString::fromLatin1(name));
    backgroundLabel->setBuddy(BackgroundCombobox);
    // The label starts empty; showPreview fills it from the form's bitmapText.
    BitmapText = label(page, QString(), 10, 172, 170, 18);
    BitmapText->setObjectName("BitmapText");
    SampleJPG = new JpegImage(page);
    SampleJPG->setObjectName("SampleJPG");
    SampleJPG->setGeometry(210, 126, 185, 61);

    setHint(BackgroundCombobox, "Select a background from the drop-down list.");
    setHint(InTextColorCombo, "Select a color for the IN text.");
    setHint(InBgColorCombo, "Select a color for the IN background.");
    setHint(OutTextColorCombo, "Select a color for the OUT text.");
    setHint(OutBgColorCombo, "Select a color for the OUT background.");
    setHint(SelectionColourCombo, "Select a color for the selection border.");
    setHint(InSample, "Change the colors with the Text and Background lists. ");
    setHint(OutSample, "Change the colors with the Text and Background lists. ");
    InBgColorCombo->setAccessibleName(QStringLiteral("IN Background"));
    InTextColorCombo->setAccessibleName(QStringLiteral("IN Text"));
    OutBgColorCombo->setAccessibleName(QStringLiteral("OUT Background"));
    OutTextColorCombo->setAccessibleName(QStringLiteral("OUT Text"));
    SelectionColourCombo->setAccessibleName(QStringLiteral("Selection Box Colour"));
    BackgroundCombobox->setAccessibleName(QStringLiteral("Background Style"));
    SampleJPG->setAccessibleName(QStringLiteral("Background preview"));

    // Binds one colour combo to one int member of ColoursPage through a member pointer. An index
    // of -1 (no item) leaves the form unchanged, but the samples are still repainted.
    auto pick = [this](ColorComboBox* c, int ColoursPage::*code) {
        connect(c, &QComboBox::currentIndexChanged, this, [this, code](int i) {
            if (i >= 0)
                form_.colours.*code = i;
            showSamples();
        });
    };
    pick(InTextColorCombo, &ColoursPage::inText);
    pick(InBgColorCombo, &ColoursPage::inFill);
    pick(OutTextColorCombo, &ColoursPage::outText);
    pick(OutBgColorCombo, &ColoursPage::outFill);
    pick(SelectionColourCombo, &ColoursPage::selection);
    // The form chooses the background and may change the preview file and bitmap text, which
    // showPreview then displays. showPreview sets this combo's index under a blocker, so this
    // handler does not run a second time.
    connect(BackgroundCombobox, &QComboBox::currentIndexChanged, this, [this](int i) {
        SelectionColourCombo->setFocus();
        form_.colours.chooseBackground(i);
        showPreview();
        update();
    });
}

void SetupDialog::buildColumns(QWidget* page) {
    label(page, QStringLiteral("Set the column width for: "), 10, 10, 300);
    auto* names = label(page, QStringLiteral("Names to be"), 30, 40, 140);
    Col1Box = edit(page, "Col1Box", 176, 37, 40);
    label(page, QStringLiteral("characters wide."), 224, 40, 150);
    auto* phones = label(page, QStringLiteral("Phone Numbers to be"), 30, 72, 140);
    Col2Box = edit(page, "Col2Box", 176, 69, 40);
    label(page, QStringLiteral("characters wide."), 224, 72, 150);
    names->setBuddy(Col1Box);
    phones->setBuddy(Col2Box);
    Col1Box->setAccessibleName(QStringLiteral("Names to be characters wide"));
    Col2Box->setAccessibleName(QStringLiteral("Phone Numbers to be characters wide"));
    auto* note = label(page,
                       QStringLiteral("Changing the width of a column will not affect the data but "
                                      "only how much is displayed.  The Notes column will use the "
                                      "remaining space."),
                       10, 110, 390, 54);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHint(Col1Box, "Enter the number of characters the Names column is to have.");
    setHint(Col2Box, "Enter the number of characters the Phone column is to have.");
    // textEdited fires only on typing, unlike textChanged, so the setText calls in showForm and
    // leaveWidthBox never write back through here. The number check waits for leaveWidthBox.
    connect(Col1Box, &QLineEdit::textEdited, this,
            [this](const QString& t) { form_.columns.col1 = t.toStdString(); });
    connect(Col2Box, &QLineEdit::textEdited, this,
            [this](const QString& t) { form_.columns.col2 = t.toStdString(); });
}

void SetupDialog::buildNotes(QWidget* page) {
    auto* listLabel = label(page, QStringLiteral("Your list of 10 preset notes: "), 8, 4, 230);
    InfoListBox = new QListWidget(page);
    InfoListBox->setObjectName("InfoListBox");
    InfoListBox->setGeometry(8, 22, 202, 114);
    InfoListBox->setFont(fixedFont());
    listLabel->setBuddy(InfoListBox);
    InfoListBox->setAccessibleName(QStringLiteral("Your list of 10 preset notes"));
    AddBtn = button(page, "AddBtn", QStringLiteral("Add"), 216, 22, 66);
    DeleteBtn = button(page, "DeleteBtn", QStringLiteral("Delete"), 216, 52, 66);
    MoveUpBtn = button(page, "MoveUpBtn", QStringLiteral("Move \u2191"), 216, 82, 66);
    MoveDownBtn = button(page, "MoveDownBtn", QStringLiteral("Move \u2193"), 216, 112, 66);
    MoveUpBtn->setAccessibleName(QStringLiteral("Move up"));
    MoveDownBtn->setAccessibleName(QStringLiteral("Move down"));

    auto* defaultLabel = label(page, QStringLiteral("Default OUT Note (optional): "), 8, 142, 280);
    TempOutNote = edit(page, "TempOutNote", 8, 160, 202);
    TempOutNote->setMaxLength(255);
    defaultLabel->setBuddy(TempOutNote);
    TempOutNote->setAccessibleName(QStringLiteral("Default OUT Note (optional)"));
    DefaultBtn = button(page, "DefaultBtn", QStringLiteral("Set"), 216, 159, 40);
    ClearNoteBtn = button(page, "ClearNoteBtn", QStringLiteral("Clear"), 260, 159, 50);
    DefaultBtn->setAccessibleName(QStringLiteral("Set the default OUT note"));
    ClearNoteBtn->setAccessibleName(QStringLiteral("Clear the default OUT note"));

    auto* backByLabel = label(page, QStringLiteral("\"Back by\" text: "), 292, 4, 116);
    BackbyComboBox1 = new QComboBox(page);
    BackbyComboBox1->setObjectName("BackbyComboBox1");
    BackbyComboBox1->setGeometry(292, 22, 116, 24);
    BackbyComboBox1->setEditable(true);
    // With NoInsert, typed text stays in the edit field only and is never added to the list of
    // choices.
    BackbyComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const char* w : {"Back by", "Back at", "until", "to", "->", "Returning at"})
        BackbyComboBox1->addItem(QString::fromLatin1(w));
    backByLabel->setBuddy(BackbyComboBox1);
    BackbyComboBox1->lineEdit()->setMaxLength(255);
    BackbyComboBox1->setAccessibleName(QStringLiteral("\"Back by\" text"));

    setHint(InfoListBox, "Click on a note then click Add..., Delete, move arrows or Set.");
    setHint(AddBtn, "Adds a new note to the list.");
    setHint(DeleteBtn, "Deletes the selected note.");
    setHint(MoveUpBtn, "Moves the selected note up.");
    setHint(MoveDownBtn, "Moves the selected note down.");
    setHint(TempOutNote, "This is the note (if any) that will appear automatically when the Out "
                         "status is chosen.");
    setHint(DefaultBtn,
            "Sets the selected note to appear automatically when the OUT status is chosen.");
    setHint(ClearNoteBtn, "Clears the default OUT note.");

    connect(InfoListBox, &QListWidget::currentRowChanged, this,
            [this](int row) { form_.notes.selected = row; });
    // The form decides whether another note may be added and reports through dialogs_ when it
    // refuses. A cancelled input box adds nothing, but the list is redrawn either way.
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        if (!form_.notes.mayAdd(dialogs_))
            return;
        bool ok = false;
        const QString answer = QInputDialog::getText(this, QStringLiteral("Add a note"),
                                                     QStringLiteral("Insert a new note:"),
                                                     QLineEdit::Normal, QString(), &ok);
        if (ok)
            form_.notes.add(toAnsi(answer));
        showNotes();
    });
    // Runs a parameterless NotesPage operation through a member pointer, then redraws the list and
    // gives it focus again.
    auto act = [this](QPushButton* b, void (NotesPage::*op)()) {
        connect(b, &QPushButton::clicked, this, [this, op] {
            (form_.notes.*op)();
            showNotes();
            InfoListBox->setFocus();
        });
    };
    act(DeleteBtn, &NotesPage::remove);
    act(MoveUpBtn, &NotesPage::moveUp);
    act(MoveDownBtn, &NotesPage::moveDown);
    // The form copies the selected note into tempOutNote and the box shows the result. Because
    // setText fires textChanged, that handler then stores the box's text into the form again.
    connect(DefaultBtn, &QPushButton::clicked, this, [this] {
        form_.notes.setDefault();
        TempOutNote->setText(fromAnsi(form_.notes.tempOutNote));
    });
    connect(ClearNoteBtn, &QPushButton::clicked, this, [this] {
        form_.notes.clearDefault();
        TempOutNote->clear();
    });
    // textChanged fires for both typing and setText, so any change to the box reaches the form.
    // showForm blocks this signal while it loads the box.
    connect(TempOutNote, &QLineEdit::textChanged, this,
            [this](const QString& t) { form_.notes.tempOutNote = toAnsi(t); });
    connect(BackbyComboBox1, &QComboBox::editTextChanged, this,
            [this](const QString& t) { form_.notes.backByText = toAnsi(t); });
}

void SetupDialog::buildOptions(QWidget* page) {
    auto* nameLabel = label(page, QStringLiteral("Default User Name: "), 10, 10, 200);
    NameListComboBox = new QComboBox(page);
    NameListComboBox->setObjectName("NameListComboBox");
    NameListComboBox->setGeometry(10, 28, 250, 24);
    NameListComboBox->setFont(fixedFont());
    nameLabel->setBuddy(NameListComboBox);
    NameListComboBox->setAccessibleName(QStringLiteral("Default User Name"));
    Button1 = button(page, "Button1", QStringLiteral("Clear the name"), 270, 28, 126);
    OwnNameNote = label(page, QString(), 10, 54, 386, 18);
    OwnNameNote->setObjectName("OwnNameNote");
    label(page, QStringLiteral("Other Options: "), 10, 74, 200);
    CheckBox1 = new QCheckBox(
        QStringLiteral("Inserting or clearing a note to change the status too."), page);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(10, 94, 396, 22);
    CheckBox2 = new QCheckBox(QStringLiteral("Check for new messages every 60 seconds."), page);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setGeometry(10, 120, 396, 22);

    setHint(CheckBox1,
            "Sets the status to OUT when a note is chosen and to IN when a note is cleared.");
    setHint(NameListComboBox, "Drop-down the list of names and select yours.");
    setHint(CheckBox2, "If the Messages facility has been enabled by the Administrator.");

    // Any change of the selection by the user, by mouse or keyboard.
    connect(NameListComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Combo row i is name i + 1 in the form's numbering, where 0 means no name chosen. For
        // example, choosing the third row (i = 2) sets ownIndex 3, and showOwnName maps it back to
        // row 2.
        form_.chooseOwner(i + 1);
        showOwnName();
        showSchedule();
    });
    // Clearing the name changes the form's owner, so the name list and the schedule, which depends
    // on the own name, are both redrawn.
    connect(Button1, &QPushButton::clicked, this, [this] {
        form_.clearName();
        showNames();
        showSchedule();
    });
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this](bool on) { form_.options.noteMakesOut = on; });
    connect(CheckBox2, &QCheckBox::toggled, this,
            [this](bool on) { form_.options.checkForMessages = on; });
}

void SetupDialog::buildLocations(QWidget* page) {
    auto* fileLabel = label(
        page, QStringLiteral("Location of the central staff file [STAFFx.DAT] "), 10, 20, 390);
    StaffFileBox = edit(page, "StaffFileBox", 10, 40, 300, 24);
    StaffFileBox->setMaxLength(255);
    fileLabel->setBuddy(StaffFileBox);
    StaffFileBox->setAccessibleName(QStringLiteral("Location of the central staff file"));
    Browse1 = button(page, "Browse1", QStringLiteral("Search"), 318, 40, 80);
    setHint(StaffFileBox,
            "Enter the location (drive and directory) for the main staff file STAFF.DAT");
    setHint(Browse1, "Helps you select the STAFF.DAT file to insert the path.");
    // Every keystroke stores the folder text; reloading names and schedule waits for
    // editingFinished or a picked folder.
    connect(StaffFileBox, &QLineEdit::textChanged, this,
            [this](const QString& t) { form_.locations.staffFolder = t.toStdString(); });
    // The name list and the schedule follow the folder once it is typed.
    connect(StaffFileBox, &QLineEdit::editingFinished, this, [this] { settleFolder(); });
    // An empty result, from a cancelled picker or no picker set, leaves the box and the form
    // untouched. Otherwise setText stores the folder through textChanged before settleFolder reads
    // it.
    connect(Browse1, &QPushButton::clicked, this, [this] {
        const QString folder = pickFolder ? pickFolder() : QString();
        if (!folder.isEmpty()) {
            StaffFileBox->setText(folder);
            settleFolder();
        }
    });
}

void SetupDialog::buildSchedule(QWidget* page) {
    // The title takes two lines where the bold text needs them ("The Default
    // User Name must be set first on the Options tab.").
    ScheduleTitle = label(page, QString(), 8, 2, 400, 18);
    ScheduleTitle->setObjectName("ScheduleTitle");
    QFont bold = ScheduleTitle->font();
    bold.setBold(true);
    ScheduleTitle->setFont(bold);
    ScheduleTitle->setWordWrap(true);
    ScheduleTitle->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Worked example: with a bold line spacing of 16 the title is 32 high, so the list starts at
    // 2+32+2 = 36 and is 114-36 = 78 high. The Delete button's top lines up with the list.
    const int titleHeight = 2 * QFontMetrics(bold).lineSpacing();
    ScheduleTitle->resize(400, titleHeight);
    const int listTop = 2 + titleHeight + 2;
    QPalette navy = ScheduleTitle->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    ScheduleTitle->setPalette(navy);
    ListBox1 = new QListWidget(page);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(8, listTop, 318, 114 - listTop);
    ListBox1->setFont(fixedFont());
    ScheduleTitle->setBuddy(ListBox1);
    ListBox1->setAccessibleName(QStringLiteral("Schedule"));
    DeleteButton = button(page, "DeleteButton", QStringLiteral("Delete"), 334, listTop, 70);

    label(page, QStringLiteral("New scheduled item: "), 8, 118, 200);
    auto* dateLabel = label(page, QStringLiteral("Date:"), 8, 138, 34);
    label(page, QStringLiteral("(dd mm yyyy)"), 46, 138, 84);
    DDbox = edit(page, "DDbox", 8, 156, 30);
    MMbox = edit(page, "MMbox", 42, 156, 30);
    YYYYbox = edit(page, "YYYYbox", 76, 156, 46);
    DDbox->setMaxLength(2);
    MMbox->setMaxLength(2);
    YYYYbox->setMaxLength(4);
    dateLabel->setBuddy(DDbox);
    DDbox->setAccessibleName(QStringLiteral("Day"));
    MMbox->setAccessibleName(QStringLiteral("Month"));
    YYYYbox->setAccessibleName(QStringLiteral("Year"));
    auto* noteLabel = label(page, QStringLiteral("Note:"), 142, 138, 60);
    NOTEbox = edit(page, "NOTEbox", 142, 156, 184);
    NOTEbox->setMaxLength(255 - 11); // the line holds 255 characters
    noteLabel->setBuddy(NOTEbox);
    NOTEbox->setAccessibleName(QStringLiteral("Note"));
    LockCheckBox = new QCheckBox(QStringLiteral("Lock"), page);
    LockCheckBox->setObjectName("LockCheckBox");
    LockCheckBox->setGeometry(334, 128, 70, 22);
    AddButton = button(page, "AddButton", QStringLiteral("Add"), 334, 155, 70);

    setHint(ListBox1, "Your scheduled items to appear in VELMIR? when you are away.");
    setHint(DDbox, "Day (01 .. 31) for the item to appear in VELMIR?");
    setHint(MMbox, "Month (01 .. 12) for the item to appear in VELMIR?");
    setHint(YYYYbox, "Year (eg 2000)");
    setHint(LockCheckBox, "Sets the item to be locked when it appears in VELMIR?");
    setHint(NOTEbox, "The note when the item appears in VELMIR?");
    setHint(AddButton, "Adds the new item to your schedule.");
    setHint(DeleteButton, "Deletes the selected item from your schedule.");

    connect(AddButton, &QPushButton::clicked, this, [this] {
        // Day and month are kept in named strings that add receives, and the boxes are refilled
        // from them afterwards, so whatever add leaves in them is shown. Year, note and the Lock
        // box are not refilled.
        std::string day = toAnsi(DDbox->text()), month = toAnsi(MMbox->text());
        form_.schedule.add(day, month, toAnsi(YYYYbox->text()), toAnsi(NOTEbox->text()),
                           LockCheckBox->isChecked());
        DDbox->setText(fromAnsi(day));
        MMbox->setText(fromAnsi(month));
        showSchedule();
    });
    connect(DeleteButton, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when nothing is selected, and that value is passed to the form as is.
        form_.schedule.remove(ListBox1->currentRow());
        showSchedule();
    });
}

// ---- form to widgets ---------------------------------------------------------

void SetupDialog::showForm() {
    // These blockers cover every control whose handler writes into the form on programmatic
    // change, for the whole method. Col1Box and Col2Box need none, because textEdited fires only
    // on typing; BackgroundCombobox is blocked inside showPreview.
    const QSignalBlocker blockers[] = {QSignalBlocker(InBgColorCombo),
                                       QSignalBlocker(InTextColorCombo),
                                       QSignalBlocker(OutBgColorCombo),
                                       QSignalBlocker(OutTextColorCombo),
                                       QSignalBlocker(SelectionColourCombo),
                                       QSignalBlocker(NameListComboBox),
                                       QSignalBlocker(CheckBox1),
                                       QSignalBlocker(CheckBox2),
                                       QSignalBlocker(StaffFileBox),
                                       QSignalBlocker(TempOutNote),
                                       QSignalBlocker(BackbyComboBox1)};
    const ColoursPage& c = form_.colours;
    InTextColorCombo->setCurrentIndex(c.inText);
    InBgColorCombo->setCurrentIndex(c.inFill);
    OutTextColorCombo->setCurrentIndex(c.outText);
    OutBgColorCombo->setCurrentIndex(c.outFill);
    SelectionColourCombo->setCurrentIndex(c.selection);
    showSamples();
    showPreview();

    Col1Box->setText(QString::fromStdString(form_.columns.col1));
    Col2Box->setText(QString::fromStdString(form_.columns.col2));

    showNotes();
    TempOutNote->setText(fromAnsi(form_.notes.tempOutNote));
    BackbyComboBox1->setEditText(fromAnsi(form_.notes.backByText));

    showNames();
    CheckBox1->setChecked(form_.options.noteMakesOut);
    // The messages box is greyed when the form's messagesEnabled is false, but it still shows the
    // stored choice.
    CheckBox2->setEnabled(form_.options.messagesEnabled);
    CheckBox2->setChecked(form_.options.checkForMessages);

    StaffFileBox->setText(QString::fromStdString(form_.locations.staffFolder));
    showSchedule();
}

// The list is rebuilt inside a block because clear and addItem change the current index, which
// would otherwise call chooseOwner. showOwnName then selects the own entry.
void SetupDialog::showNames() {
    {
        const QSignalBlocker block(NameListComboBox);
        NameListComboBox->clear();
        for (const std::string& name : form_.options.names)
            NameListComboBox->addItem(fromAnsi(name));
    }
    showOwnName();
}

void SetupDialog::showOwnName() {
    const QSignalBlocker block(NameListComboBox);
    // An ownIndex of 0 gives index -1, an empty selection, which is when the combo shows its
    // placeholder text.
    NameListComboBox->setCurrentIndex(form_.options.ownIndex - 1);
    // A name kept although this board does not show it: greyed in the box,
    // and said under it.
    const std::string& own = form_.options.ownName();
    // A name counts as kept only when ownIndex is 0 and the name has some non-space character. For
    // example, a name of all spaces with ownIndex 0 shows no placeholder and no note.
    const bool kept =
        form_.options.ownIndex == 0 && own.find_first_not_of(' ') != std::string::npos;
    NameListComboBox->setPlaceholderText(kept ? fromAnsi(own) : QString());
    QString note;
    // An empty name list takes precedence, so a kept name in a folder with no readable board gets
    // only the no-board note.
    if (form_.options.names.empty())
        note = QStringLiteral("No board can be read in this folder.");
    else if (kept)
        note = QStringLiteral("Not on this folder's board: kept until you choose.");
    OwnNameNote->setText(note);
    // Screen readers hear the hint, followed by the note when one is shown.
    NameListComboBox->setAccessibleDescription(
        note.isEmpty() ? hintOf(NameListComboBox) : hintOf(NameListComboBox) + u' ' + note);
}

// Asks the form to take the typed folder. The names are reloaded only when folderSettled returns
// true, while the schedule is redrawn on every call.
void SetupDialog::settleFolder() {
    if (form_.folderSettled())
        showNames();
    showSchedule();
}

void SetupDialog::showSamples() {
    // A colour code becomes the picker's item text, and the delegate turns that text into the
    // colour that the colour lists show.
    auto colour = [](int code) {
        return ColorCellDelegate::colorOfItem(QString::fromStdString(pickerItemText(code)));
    };
    const ColoursPage& c = form_.colours;
    InSample->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; }")
                                .arg(rgbCss(colour(c.inText)), rgbCss(colour(c.inFill))));
    OutSample->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; }")
                                 .arg(rgbCss(colour(c.outText)), rgbCss(colour(c.outFill))));
    SelectionBox->setStyleSheet(QStringLiteral("QFrame#SelectionBox { border: 2px solid %1; }")
                                    .arg(rgbCss(colour(c.selection))));
}

// The combo index is set under a blocker, so the background handler does not call chooseBackground
// again. An empty previewFile clears and hides the image instead of loading it.
void SetupDialog::showPreview() {
    const ColoursPage& c = form_.colours;
    {
        const QSignalBlocker block(BackgroundCombobox);
        BackgroundCombobox->setCurrentIndex(c.background);
    }
    BitmapText->setText(QString::fromStdString(c.bitmapText));
    if (c.previewFile.empty()) {
        SampleJPG->clear();
        SampleJPG->hide();
    } else {
        SampleJPG->setFileName(QString::fromStdString(c.previewFile));
        SampleJPG->show();
    }
}

void SetupDialog::showNotes() {
    InfoListBox->clear();
    for (const std::string& note : form_.notes.notes)
        InfoListBox->addItem(fromAnsi(note));
    const QSignalBlocker block(InfoListBox);
    InfoListBox->setCurrentRow(form_.notes.selected);
}

// ListBox1 has no handler that writes into the form, so it is cleared and refilled without a
// blocker. The form also decides the title text and whether Add is enabled.
void SetupDialog::showSchedule() {
    ScheduleTitle->setText(fromAnsi(form_.schedule.title()));
    AddButton->setEnabled(form_.schedule.addEnabled());
    ListBox1->clear();
    for (const std::string& line : form_.schedule.shownItems())
        ListBox1->addItem(fromAnsi(line));
}

// ---- events --------------------------------------------------------------------

void SetupDialog::leaveWidthBox(QLineEdit* box) {
    // Re-entry is refused while a check runs, so a focus change during the form's check cannot
    // start a second one.
    if (checking_)
        return;
    checking_ = true;
    if (box == Col1Box) {
        // The box's current text is stored first, then the form's check may rewrite it, and the
        // box shows what the check left. setText does not fire textEdited, so this does not loop.
        form_.columns.col1 = box->text().toStdString();
        form_.columns.leaveCol1(dialogs_);
        box->setText(QString::fromStdString(form_.columns.col1));
    } else {
        form_.columns.col2 = box->text().toStdString();
        form_.columns.leaveCol2(dialogs_);
        box->setText(QString::fromStdString(form_.columns.col2));
    }
    checking_ = false;
}

void SetupDialog::acceptAll() {
    if (form_.acceptAll()) {
        accept();
        return;
    }
    // Refused: the widths are shown as the check left them, the names of the
    // folder the check looked at, and the page whose check refused.
    Col1Box->setText(QString::fromStdString(form_.columns.col1));
    Col2Box->setText(QString::fromStdString(form_.columns.col2));
    showNames();
    showSchedule();
    // A negative refusedPage means no page is to be shown. Otherwise the notebook turns to that
    // page, which also runs the currentChanged handler.
    if (form_.refusedPage() >= 0)
        TabbedNotebook1->setCurrentIndex(form_.refusedPage());
}

bool SetupDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    // Enter and HoverEnter both show the control's hint in the strip.
    case QEvent::Enter:
    case QEvent::HoverEnter:
        if (w && hints_.contains(w))
            SetupHelpWindow->setText(hints_.value(w));
        break;
    case QEvent::Leave:
        // The strip is cleared only if it still shows this control's hint. If another control's
        // Enter arrived first, the newer hint stays.
        if (w && hints_.contains(w) && SetupHelpWindow->text() == hints_.value(w))
            SetupHelpWindow->clear();
        break;
    case QEvent::FocusOut: {
        // Col1BoxExit / Col2BoxExit: the focus moves to another control of
        // the dialog (not to a message box or another window).
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if ((watched == Col1Box || watched == Col2Box) && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            leaveWidthBox(static_cast<QLineEdit*>(watched));
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void SetupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The first showing loads the schedule of the own name (once the dialog
    // is up, so that a message about the file stands over it).
    QTimer::singleShot(0, this, [this] {
        form_.firstShown();
        showSchedule();
    });
}

// The dialog is centred on the available area of the parent's screen, not on the parent itself.
// Worked example: an area of 1920x1040 at 0,0 has its centre at (959,519), so a 427x293 dialog
// moves to (746,373). With no parent, or no valid screen area, Qt's placement is kept.
bool QtSetupDialogLauncher::run(SetupForm& form) {
    SetupDialog dialog(form, dialogs_, help_, parent_);
    if (parent_) {
        const QRect area = parent_->screen() ? parent_->screen()->availableGeometry() : QRect();
        if (area.isValid())
            dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    // Returns true only when the dialog closed by accept, which acceptAll calls after the form
    // agrees.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velmir
