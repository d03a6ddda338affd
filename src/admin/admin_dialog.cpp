/*
 * Builds the administration dialog and hands every decision to an AdminSession. The dialog has
 * three tab pages: the master name list, the daily reset and message options, and backup and
 * restore. The constructor creates logic_ with references to the session, this dialog and the
 * staff dialog, builds the pages, then fills the widgets from logic_'s current state. Button
 * clicks are forwarded to logic_ with the 1-based selected line. setLine and selectLine use that
 * same numbering. accept copies the widgets back into logic_ and closes only when logic_ agrees.
 */
#include "admin/admin_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/admin_session.h"
#include "board/staff_record.h"
#include "help/help_topics.h"
#include "help/help_viewer.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/ui/ansi_text.h"
#include "session/session.h"

namespace velmir {

namespace {

// Auto-default is turned off so that Enter does not press whichever button happens to have focus;
// the constructor makes OK the only default button.
QPushButton* button(const QString& caption, const char* name, const QString& accessibleName,
                    const QString& description = {}) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(accessibleName);
    if (!description.isEmpty())
        b->setAccessibleDescription(description);
    b->setAutoDefault(false);
    b->setMinimumWidth(75);
    return b;
}

// These buttons show only an arrow, so the accessible name also serves as the tooltip that tells
// sighted users what they do.
QToolButton* arrowButton(Qt::ArrowType arrow, const char* name, const QString& accessibleName) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(arrow);
    b->setAccessibleName(accessibleName);
    b->setToolTip(accessibleName);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMinimumSize(28, 24);
    return b;
}

// A text beside a button, in the page's colour. Its lines were written to
// wrap where one ends in a blank and to break where one does not; the label
// wraps them to its own width.
QLabel* explanation(const QStringList& lines, const char* name, QWidget* buddy) {
    // Lines are joined with no break after a line ending in a blank and with a newline after any
    // other. For example, "...data file " runs on into "[STAFF.DAT]. ", which runs on into "This
    // should be done ... to the names.", and a newline then comes before "If the original...".
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char('\n');
        text += line;
    }
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // simplified() turns the newlines and runs of blanks into single spaces for screen readers;
    // the same text also becomes the button's accessible description.
    label->setAccessibleName(text.simplified());
    label->setBuddy(buddy);
    buddy->setAccessibleDescription(label->accessibleName());
    return label;
}

} // namespace

AdminDialog::AdminDialog(Session& session, HelpViewer* help, QWidget* parent)
    : QDialog(parent), help_(help), staffDialog_(help, this) {
    setObjectName("TAdminFormDB");
    setWindowTitle(QStringLiteral("VELMIR?  Administration"));
    setAccessibleName(QStringLiteral("VELMIR? Administration"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // logic_ is created before any page exists, so it must not touch the widgets while it is being
    // built; the widgets are filled from its state further down.
    logic_ = std::make_unique<AdminSession>(session, *this, staffDialog_);

    Notebook = new QTabWidget(this);
    Notebook->setObjectName("Notebook");
    Notebook->setAccessibleName(QStringLiteral("Administration pages"));
    Notebook->addTab(makeNameEditor(), QStringLiteral("Name Editor"));
    Notebook->addTab(makeOptions(), QStringLiteral("Options"));
    // The maintenance page shows the store's held folder, the same folder the board store works
    // in.
    Notebook->addTab(makeFileMaintenance(session.store().folder().held()),
                     QStringLiteral("File Maintenance"));

    OKBtn = button(QStringLiteral("OK"), "OKBtn", QStringLiteral("OK"),
                   QStringLiteral("Applies the options and writes the new list of names"));
    // OK is the only default button, so Enter on any page applies the dialog.
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn = button(QStringLiteral("Cancel"), "CancelBtn", QStringLiteral("Cancel"),
                       QStringLiteral("Closes without changing anything"));
    HelpBtn = button(QStringLiteral("Help"), "HelpBtn", QStringLiteral("Help"),
                     QStringLiteral("Help on the page shown"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Notebook, 1);
    layout->addLayout(buttons);

    // The options as in force.
    (logic_->resetChoice == 1   ? ResetRadio1
     : logic_->resetChoice == 2 ? ResetRadio2
                                : ResetRadio3)
        ->setChecked(true);
    MEssageCheckbox->setChecked(logic_->messagesEnabled);
    ChangesCheckbox->setChecked(logic_->confirmChanges);
    // The list is filled in logic_'s order, so row r shows line r + 1; selectedLine, setLine and
    // selectLine all depend on that.
    for (const std::string& name : logic_->lines())
        NameList->addItem(fromAnsi(name));

    connect(AdminAdd, &QPushButton::clicked, this, [this] { logic_->add(); });
    connect(AdminEdit, &QPushButton::clicked, this, [this] { logic_->edit(selectedLine()); });
    connect(AdminDelete, &QPushButton::clicked, this, [this] { logic_->remove(selectedLine()); });
    connect(MoveUpBtn, &QToolButton::clicked, this, [this] { logic_->moveUp(selectedLine()); });
    connect(MoveDownBtn, &QToolButton::clicked, this, [this] { logic_->moveDown(selectedLine()); });
    connect(BackupBtn, &QPushButton::clicked, this, [this] { logic_->backUp(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { logic_->restore(); });
    connect(OKBtn, &QPushButton::clicked, this, &AdminDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (help_)
            help_->showTopic(help::adminDialogTopic(Notebook->currentIndex()));
    });

    // The explicit tab order covers the name page and the bottom buttons; the widgets on the other
    // pages keep Qt's default order.
    setTabOrder(Notebook, NameList);
    setTabOrder(NameList, AdminAdd);
    setTabOrder(AdminAdd, AdminEdit);
    setTabOrder(AdminEdit, AdminDelete);
    setTabOrder(AdminDelete, MoveUpBtn);
    setTabOrder(MoveUpBtn, MoveDownBtn);
    setTabOrder(MoveDownBtn, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, HelpBtn);

    // The size of the original where the font lets it, larger where not.
    const QSize hint = sizeHint();
    // The dialog is fixed at no less than 427 by 273, and grows only as far as the layout's size
    // hint requires.
    setFixedSize(std::max(427, hint.width()), std::max(273, hint.height()));
}

AdminDialog::~AdminDialog() = default;

QWidget* AdminDialog::makeNameEditor() {
    auto* page = new QWidget;
    page->setObjectName("NameEditorPage");

    NameList = new QListWidget;
    NameList->setObjectName("NameList");
    NameList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Single selection guarantees that selectedLine sees at most one selected item.
    NameList->setSelectionMode(QAbstractItemView::SingleSelection);
    NameList->setAccessibleName(QStringLiteral("Master list of staff names"));
    NameList->setMinimumHeight(60);
    TitleLabel = new QLabel(QStringLiteral("Master list of staff names"));
    TitleLabel->setObjectName("TitleLabel");
    TitleLabel->setBuddy(NameList);

    AdminAdd = button(QStringLiteral("Add..."), "AdminAdd", QStringLiteral("Add"),
                      QStringLiteral("Adds a name at the end of the list"));
    AdminEdit = button(QStringLiteral("Edit..."), "AdminEdit", QStringLiteral("Edit"),
                       QStringLiteral("Changes the selected name and phone number"));
    AdminDelete = button(QStringLiteral("Delete"), "AdminDelete", QStringLiteral("Delete"),
                         QStringLiteral("Deletes the selected name"));
    MoveUpBtn = arrowButton(Qt::UpArrow, "MoveUpBtn", QStringLiteral("Move up"));
    MoveDownBtn = arrowButton(Qt::DownArrow, "MoveDownBtn", QStringLiteral("Move down"));
    MoveLabel = new QLabel(QStringLiteral("Move"));
    MoveLabel->setObjectName("MoveLabel");
    MoveLabel->setAlignment(Qt::AlignCenter);
    MoveLabel->setAccessibleName(QStringLiteral("Move"));

    auto* moves = new QHBoxLayout;
    moves->addStretch();
    moves->addWidget(MoveUpBtn);
    moves->addWidget(MoveLabel);
    moves->addWidget(MoveDownBtn);
    moves->addStretch();
    auto* side = new QVBoxLayout;
    side->addWidget(AdminAdd);
    side->addWidget(AdminEdit);
    side->addWidget(AdminDelete);
    side->addStretch();
    side->addLayout(moves);

    auto* body = new QHBoxLayout;
    body->addWidget(NameList, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(TitleLabel);
    layout->addLayout(body, 1);
    return page;
}

QWidget* AdminDialog::makeOptions() {
    auto* page = new QWidget;
    page->setObjectName("OptionsPage");
    DailyReset = new QGroupBox(QStringLiteral("Reset all staff to IN each day?"));
    DailyReset->setObjectName("DailyReset");
    DailyReset->setAccessibleName(DailyReset->title());
    const auto radio = [](const char* caption, const char* name) {
        auto* r = new QRadioButton(QString::fromLatin1(caption));
        r->setObjectName(QString::fromLatin1(name));
        r->setAccessibleName(r->text());
        return r;
    };
    ResetRadio1 = radio("No", "ResetRadio1");
    ResetRadio2 = radio("Yes: Only when the Administrator accesses VELMIR?", "ResetRadio2");
    ResetRadio3 = radio("Yes: By anyone who accesses VELMIR? first.", "ResetRadio3");
    // This default is overridden by the constructor once logic_'s reset choice is known.
    ResetRadio3->setChecked(true);
    auto* radios = new QVBoxLayout(DailyReset);
    radios->addWidget(ResetRadio1);
    radios->addWidget(ResetRadio2);
    radios->addWidget(ResetRadio3);

    ChangesCheckbox = new QCheckBox(QStringLiteral("Confirm changes if not to the Default User."));
    ChangesCheckbox->setObjectName("ChangesCheckbox");
    ChangesCheckbox->setAccessibleName(ChangesCheckbox->text());
    MEssageCheckbox = new QCheckBox(QStringLiteral("Enable the VELMIR? Message facility."));
    MEssageCheckbox->setObjectName("MEssageCheckbox");
    MEssageCheckbox->setAccessibleName(MEssageCheckbox->text());

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(DailyReset);
    layout->addWidget(ChangesCheckbox);
    layout->addWidget(MEssageCheckbox);
    layout->addStretch();
    return page;
}

QWidget* AdminDialog::makeFileMaintenance(const std::string& folder) {
    auto* page = new QWidget;
    page->setObjectName("FileMaintenancePage");

    // The path is shown in its native form when nativePath gives one and as held otherwise,
    // converted from cp1252 to UTF-8. The full text goes into the tooltip and the accessible
    // description, while the visible text is elided in the middle to 380 pixels.
    const QString shown = QString::fromStdString(cp1252ToUtf8(nativePath(folder).value_or(folder)));
    PathText = new QLabel;
    PathText->setObjectName("PathText");
    PathText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PathText->setToolTip(shown);
    PathText->setAccessibleName(QStringLiteral("Board folder"));
    PathText->setAccessibleDescription(shown);
    PathText->setText(PathText->fontMetrics().elidedText(shown, Qt::ElideMiddle, 380));

    BackupBtn = button(QStringLiteral("Backup"), "BackupBtn", QStringLiteral("Backup"));
    BackupText = explanation({QStringLiteral("Click this button to make a copy of the main staff "
                                             "data file "),
                              QStringLiteral("[STAFF.DAT]. "),
                              QStringLiteral("This should be done each time there is a change "
                                             "to the names."),
                              QStringLiteral("If the original file becomes unreadable then it "
                                             "can be quickly "),
                              QStringLiteral("restored.")},
                             "BackupText", BackupBtn);
    RestoreBtn = button(QStringLiteral("Restore"), "RestoreBtn", QStringLiteral("Restore"));
    RestoreText = explanation({QStringLiteral("Click this button to restore the main staff file "
                                              "if it becomes "),
                               QStringLiteral("unreadable."),
                               QStringLiteral("It will use the last backup copy of the file. ")},
                              "RestoreText", RestoreBtn);

    auto* grid = new QGridLayout;
    grid->addWidget(BackupBtn, 0, 0, Qt::AlignTop);
    grid->addWidget(BackupText, 0, 1);
    grid->addWidget(RestoreBtn, 1, 0, Qt::AlignTop);
    grid->addWidget(RestoreText, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(12);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PathText);
    layout->addLayout(grid);
    layout->addStretch();
    return page;
}

// Returns the selected row plus one, or 0 when nothing is selected.
int AdminDialog::selectedLine() const {
    const QList<QListWidgetItem*> selected = NameList->selectedItems();
    return selected.isEmpty() ? 0 : NameList->row(selected.first()) + 1;
}

// item() returns null for any n outside 1 to the row count, including 0, so such a call changes
// nothing.
void AdminDialog::setLine(int n, const std::string& text) {
    if (QListWidgetItem* item = NameList->item(n - 1))
        item->setText(fromAnsi(text));
}

// n is 1-based like selectedLine; n = 0 becomes row -1.
void AdminDialog::selectLine(int n) {
    NameList->setCurrentRow(n - 1, QItemSelectionModel::ClearAndSelect);
}

void AdminDialog::focusList() {
    NameList->setFocus(Qt::OtherFocusReason);
}

// Focus is placed on Cancel after the base class has shown the dialog, so each opening starts on
// the button that changes nothing.
void AdminDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (visible)
        CancelBtn->setFocus(Qt::OtherFocusReason);
}

void AdminDialog::accept() {
    // Neither of the first two radios checked maps to 3. This mirrors the constructor, where any
    // reset choice other than 1 or 2 checks ResetRadio3.
    logic_->resetChoice = ResetRadio1->isChecked() ? 1 : ResetRadio2->isChecked() ? 2 : 3;
    logic_->messagesEnabled = MEssageCheckbox->isChecked();
    logic_->confirmChanges = ChangesCheckbox->isChecked();
    // If logic_ refuses, the dialog stays open with the user's edits intact.
    if (logic_->accept())
        QDialog::accept();
}

bool openAdministration(Session& session, HelpViewer& help, QWidget* parent) {
    // When the opening is not confirmed, no dialog is built and the result is false; otherwise the
    // result is true only when the dialog ends through accept.
    if (!AdminSession::confirmOpening(session.dialogs()))
        return false;
    AdminDialog dialog(session, &help, parent);
    centreOnScreen(dialog, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velmir
