/*
 * Builds the staff entry dialog, with a name box and a phone box filled from the request and OK,
 * Cancel and Help buttons, and the launcher that shows it. The launcher builds the dialog, centres
 * it once its size is fixed, runs it modally and reads the boxes through entry() only after OK.
 * Texts pass through fromAnsi going in and toAnsi coming out.
 */
#include "admin/staff_dialog.h"

#include <algorithm>

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "help/help_topics.h"
#include "help/help_viewer.h"
#include "platform/ui/ansi_text.h"

namespace velmir {

namespace {

// The button belongs to parent. The minimum width of 75 keeps short captions such as "OK" from
// giving narrow buttons.
QPushButton* button(QWidget* parent, const QString& caption, const char* name,
                    const QString& accessibleName) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(accessibleName);
    b->setMinimumWidth(75);
    return b;
}

} // namespace

// Uses the dialog's current size, so call it after the size is set. availableGeometry leaves out
// areas the desktop reserves. With no parent and no primary screen, the dialog stays where it is.
void centreOnScreen(QWidget& dialog, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(screen->availableGeometry().center() -
                    QPoint(dialog.width() / 2, dialog.height() / 2));
}

StaffDialog::StaffDialog(const StaffEntryRequest& request, HelpViewer* help, QWidget* parent)
    : QDialog(parent), help_(help) {
    setObjectName("TStaffForm");
    setWindowTitle(fromAnsi(request.caption));
    setAccessibleName(windowTitle());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    StaffName = new QLineEdit(this);
    StaffName->setObjectName("StaffName");
    // The limit is set before the text, so a longer name from the request is cut to 30 characters
    // when setText runs.
    StaffName->setMaxLength(StaffNameEditLimit);
    StaffName->setText(fromAnsi(request.name));
    StaffName->setAccessibleName(QStringLiteral("Staff Name"));
    StaffName->setAccessibleDescription(QStringLiteral("At most 30 characters"));
    NameLabel = new QLabel(QStringLiteral("Staff Name:"), this);
    NameLabel->setObjectName("NameLabel");
    NameLabel->setBuddy(StaffName);

    Phone = new QLineEdit(this);
    Phone->setObjectName("Phone");
    Phone->setMaxLength(PhoneEditLimit);
    Phone->setText(fromAnsi(request.phone));
    Phone->setAccessibleName(QStringLiteral("Phone Number"));
    Phone->setAccessibleDescription(QStringLiteral("At most 20 characters"));
    PhoneLabel = new QLabel(QStringLiteral("Phone Number:"), this);
    PhoneLabel->setObjectName("PhoneLabel");
    PhoneLabel->setBuddy(Phone);

    OKBtn = button(this, QStringLiteral("OK"), "OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = button(this, QStringLiteral("Cancel"), "CancelBtn", QStringLiteral("Cancel"));
    // The ampersand makes Alt+H press Help.
    HelpBtn = button(this, QStringLiteral("&Help"), "HelpBtn", QStringLiteral("Help"));
    HelpBtn->setAccessibleDescription(QStringLiteral("Setting up the user names"));
    // With auto-default off, Enter still presses OK while Cancel or Help has the focus.
    CancelBtn->setAutoDefault(false);
    HelpBtn->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(NameLabel, StaffName);
    form->addRow(PhoneLabel, Phone);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    setTabOrder(StaffName, Phone);
    setTabOrder(Phone, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, HelpBtn);
    StaffName->setFocus(Qt::OtherFocusReason);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Without a help viewer the Help button does nothing.
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (help_)
            help_->showTopic(help::SettingUpTheUserNames);
    });

    // The size of the original where the font lets it, larger where not.
    const QSize hint = sizeHint();
    // The fixed size stops resizing. The hint only raises the size. For example, a larger font
    // whose layout asks for 420 pixels of width gives 420 by at least 143.
    setFixedSize(std::max(378, hint.width()), std::max(143, hint.height()));
}

StaffEntry StaffDialog::entry() const {
    return {toAnsi(StaffName->text()), toAnsi(Phone->text())};
}

std::optional<StaffEntry> QtStaffDialogLauncher::run(const StaffEntryRequest& request) {
    StaffDialog dialog(request, help_, parent_);
    centreOnScreen(dialog, parent_);
    // Cancel, Escape or closing the window gives no entry. The dialog lives on the stack, so
    // entry() is read before it is destroyed.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.entry();
}

} // namespace velmir
