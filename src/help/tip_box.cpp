/*
 * Builds the fixed-size tip-of-the-day dialog: the program icon, a large title and a sunken frame
 * with the tip's heading and five lines. Each of these is a plain, non-wrapping label holding the
 * text that fromAnsi makes of the tip's bytes. showTipBox runs the dialog modally on the stack,
 * centred on the primary screen.
 */
#include "help/tip_box.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "help/program_icons.h"
#include "platform/ui/ansi_text.h"

namespace velmir {

namespace {

// A label that shows its text as it is: a tips file line such as "<b>" is
// text, not markup.
QLabel* plainLabel(QWidget* parent, const QString& text, const char* name) {
    // With wrapping off, a line wider than its label is cut off at the label's edge instead of
    // taking a second row.
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setText(text);
    label->setAccessibleName(text);
    return label;
}

} // namespace

TipBox::TipBox(const Tip& tip, QWidget* parent) : QDialog(parent) {
    setObjectName("TTipBoxForm");
    setWindowTitle(QStringLiteral("Did You Know..."));
    setFixedSize(352, 205);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowIcon(programIcon());
    setAccessibleName(windowTitle());

    QFont base(QStringLiteral("Arial"));
    base.setStyleHint(QFont::SansSerif);
    base.setPixelSize(12);
    setFont(base);

    IconImage = new QLabel(this);
    IconImage->setObjectName("IconImage");
    IconImage->setPixmap(programIcon().pixmap(32, 32));
    IconImage->setGeometry(14, 10, 32, 32);
    IconImage->setAccessibleName(QStringLiteral("VELMIR? icon"));

    Title = plainLabel(this, QStringLiteral("VELMIR? Quick Tip"), "Title");
    QFont titleFont = base;
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    Title->setFont(titleFont);
    Title->setGeometry(58, 8, 280, 36);

    auto* frame = new QFrame(this);
    frame->setObjectName("TipFrame");
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(10, 52, 332, 112);

    // Positions are inside the frame: the heading at y 6 and Line1 to Line5 at 26, 42, 58, 74 and
    // 90, the last ending at 106 within the frame's 112 pixels.
    Heading = plainLabel(frame, fromAnsi(tip.heading), "Heading");
    QFont bold = base;
    bold.setBold(true);
    Heading->setFont(bold);
    Heading->setGeometry(8, 6, 316, 17);
    for (int i = 0; i < 5; ++i) {
        // Object names run from Line1 to Line5 for i from 0 to 4.
        const QByteArray name = "Line" + QByteArray::number(i + 1);
        Lines[static_cast<std::size_t>(i)] =
            plainLabel(frame, fromAnsi(tip.lines[static_cast<std::size_t>(i)]), name.constData());
        Lines[static_cast<std::size_t>(i)]->setGeometry(8, 26 + 16 * i, 316, 16);
    }

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setAccessibleName(QStringLiteral("OK"));
    OKBtn->setGeometry(267, 172, 75, 25);
    // OK is the default button and has the focus, so Enter accepts at once.
    OKBtn->setDefault(true);
    OKBtn->setFocus();
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// Destroyed on return from exec; without a primary screen the box is not moved.
void showTipBox(const Tip& tip, QWidget* parent) {
    TipBox box(tip, parent);
    if (const QScreen* screen = QApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

} // namespace velmir
