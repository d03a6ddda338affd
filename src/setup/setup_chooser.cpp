/*
 * Builds a modal chooser of three stacked buttons that records which setup the user picked, and a
 * launcher that makes a fresh chooser for each use and reports the pick. A click stores the
 * button's SetupChoice before closing, so choice() is meaningful only after exec returns. Cancel
 * rejects; the other two buttons accept.
 */
#include "setup/setup_chooser.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/qt_user_dialogs.h"

namespace velmir {

SetupChooser::SetupChooser(QWidget* parent) : QDialog(parent) {
    setObjectName("TAdminSetupDB");
    setWindowTitle(QStringLiteral("What setup do you want to edit?"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(8);
    // Each call adds one button below the last, so the order of the three calls is the
    // top-to-bottom order on screen.
    auto add = [&](const char* name, const char* text, SetupChoice choice) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(200, 30);
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, choice] {
            choice_ = choice;
            if (choice == SetupChoice::Cancel)
                reject();
            else
                accept();
        });
        return b;
    };
    PersonalBtn = add("PersonalBtn", "Personal Setup", SetupChoice::Personal);
    AdminBtn = add("AdminBtn", "Administration Setup", SetupChoice::Administration);
    CancelBtn = add("CancelBtn", "Cancel", SetupChoice::Cancel);
    PersonalBtn->setDefault(true);
    enterPressesFocusedButton(this);
    // The width is at least 320 pixels and the height is whatever the layout needs. The size is
    // then fixed.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

SetupChoice QtSetupChooserLauncher::run() {
    SetupChooser chooser(parent_);
    // Closing the window is the same as Cancel.
    return chooser.exec() == QDialog::Accepted ? chooser.choice() : SetupChoice::Cancel;
}

} // namespace velmir
