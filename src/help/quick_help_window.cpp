/*
 * Builds the fixed-size quick-help dialog with absolute geometry. The top row holds the IN and OUT
 * samples in the user's colours, a note and the program picture. Below it are three titled
 * sections whose wrapped texts are measured, so each section starts below the one before. More
 * Help passes the contents keyword to the openHelp callback without closing the dialog, and Cancel
 * rejects. showQuickHelp runs one dialog on the stack, modally and centred on the primary screen.
 */
#include "help/quick_help_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "help/help_topics.h"
#include "help/program_icons.h"

namespace velmir {

namespace {

const QColor Navy(0x00, 0x00, 0x80);

// Unpacks 0xRRGGBB: 0xFFFF00, the default out fill, gives (255, 255, 0). The masks ignore any bits
// above the low 24.
QColor qcolor(Rgb rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Sizes are set in pixels to match the pixel geometry of the windows; the SansSerif hint picks a
// similar face where Arial is missing.
QFont arial(int pixels, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Plain text on white without a border; lines wrap at the width given.
QLabel* memo(QWidget* parent, const char* name, const QString& text) {
    // Plain text, so nothing in it is read as markup; the accessible name turns the hard line
    // breaks into spaces, so it is read as one sentence.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(arial(11, false));
    label->setAccessibleName(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return label;
}

// A section title: navy, bold Arial.
QLabel* title(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(arial(12, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Navy);
    label->setPalette(pal);
    label->setAccessibleName(text);
    return label;
}

// Without auto-fill a QLabel does not paint its Window colour, so the fill colour would not show.
QLabel* sample(QWidget* parent, const char* name, const QString& text, Rgb fg, Rgb bg) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setFont(arial(12, true));
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, qcolor(bg));
    pal.setColor(QPalette::WindowText, qcolor(fg));
    label->setPalette(pal);
    label->setAccessibleName(text + QStringLiteral(" colour sample"));
    return label;
}

// Places a wrapping label at (x, y) with the given width and the height its
// text needs; returns the y below it.
int place(QLabel* label, int x, int y, int width) {
    // heightForWidth gives the wrapped text's height only for word-wrapping labels, and every memo
    // passed here wraps.
    label->setGeometry(x, y, width, label->heightForWidth(width));
    return y + label->height();
}

} // namespace

QuickHelpWindow::QuickHelpWindow(const QuickHelpColours& colours,
                                 std::function<void(std::string_view)> openHelp, QWidget* parent)
    : QDialog(parent), openHelp_(std::move(openHelp)) {
    setObjectName("TQuickHelp");
    setWindowTitle(QStringLiteral("VELMIR? Tips"));
    // Fixed size, with the fixed-size hint and no context help button, because the positions below
    // are absolute.
    setFixedSize(465, 255);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowIcon(programIcon());
    setAccessibleName(windowTitle());
    setFont(arial(11, false));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // Top row: the colour codes, with the program's picture in the corner.
    ColourCodes = title(this, "ColourCodes", QStringLiteral("Colour Codes:"));
    ColourCodes->setGeometry(10, 10, 96, 16);
    InSample = sample(this, "InSample", QStringLiteral("IN"), colours.inText, colours.inFill);
    InSample->setGeometry(106, 8, 44, 20);
    OutSample = sample(this, "OutSample", QStringLiteral("OUT"), colours.outText, colours.outFill);
    OutSample->setGeometry(156, 8, 44, 20);
    Memo1 = memo(this, "Memo1",
                 QStringLiteral("To change these colour \ncodes, \nclick the [Setup] button."));
    // Wrapping is off for this memo, so only its own line breaks shape it into three lines within
    // 150 by 42 pixels.
    Memo1->setWordWrap(false);
    Memo1->setGeometry(214, 8, 150, 42);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(programIcon().pixmap(48, 48));
    Image1->setGeometry(407, 6, 48, 48);
    Image1->setAccessibleName(QStringLiteral("VELMIR? picture"));

    // Below, across the window: status and notes.
    const int x = 10;
    const int textX = 18;
    // 465 - 18 - 8 = 439 pixels for the section texts.
    const int textWidth = width() - textX - 8;
    Label1 = title(this, "Label1", QStringLiteral("To change the status of a person:"));
    Label1->setGeometry(x, 56, 300, 16);
    Memo3 = memo(this, "Memo3",
                 QStringLiteral("Double-click anywhere on their row to toggle the status between "
                                "IN and OUT. "));
    // Each title starts 5 pixels below the text before it, and its text starts 17 below the title.
    // If Memo3 needs 28 pixels, y = 73 + 28 + 5 = 106, so Label2 sits at 106 and Memo2 at 123.
    int y = place(Memo3, textX, 73, textWidth) + 5;
    Label2 = title(this, "Label2", QStringLiteral("To insert a note:"));
    Label2->setGeometry(x, y, 300, 16);
    Memo2 = memo(this, "Memo2",
                 QStringLiteral("You can insert a note for the selected person by clicking "
                                "[Note] or 'right-clicking' on the \n"
                                "name in the staff list. Then either, enter a new note or "
                                "select one from your list of \n"
                                "preset notes. \n"
                                "(You can edit your preset notes by clicking [Setup] )."));
    y = place(Memo2, textX, y + 17, textWidth) + 5;
    Label3 = title(this, "Label3", QStringLiteral("To clear a note:"));
    Label3->setGeometry(x, y, 300, 16);
    Memo4 = memo(this, "Memo4",
                 QStringLiteral("Click on the person's row the either press the [Backspace] or "
                                "[Del] key on the keyboard."));
    // The three sections must end above the buttons at y 224, and their heights here depend on the
    // font.
    place(Memo4, textX, y + 17, textWidth);

    Label4 = new QLabel(QStringLiteral("v3.0"), this);
    Label4->setObjectName("Label4");
    Label4->setFont(arial(9, false));
    Label4->setGeometry(12, 236, 40, 12);
    Label4->setAccessibleName(QStringLiteral("Version 3.0"));

    HelpBtn = new QPushButton(QStringLiteral("More Help ..."), this);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setAccessibleName(QStringLiteral("More Help"));
    HelpBtn->setAccessibleDescription(QStringLiteral("Opens the contents of the help"));
    HelpBtn->setGeometry(294, 224, 85, 25);
    // Auto-default is off, so giving More Help the focus does not make Enter press it; Cancel
    // stays the default button.
    HelpBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setAccessibleName(QStringLiteral("Cancel"));
    CancelBtn->setGeometry(383, 224, 75, 25);
    CancelBtn->setDefault(true);
    CancelBtn->setFocus();

    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog stays open while help is shown; an empty openHelp makes the button do nothing.
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (openHelp_)
            openHelp_(help::Contents);
    });
}

// The dialog lives on the stack and is destroyed when exec returns. Centring subtracts the
// dialog's centre from the screen's: a 1920 by 1040 area at the origin has its centre at (959,
// 519) and the dialog's is at (232, 127), so the dialog moves to (727, 392). Without a primary
// screen it is not moved.
void showQuickHelp(const QuickHelpColours& colours, std::function<void(std::string_view)> openHelp,
                   QWidget* parent) {
    QuickHelpWindow window(colours, std::move(openHelp), parent);
    if (const QScreen* screen = QApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.exec();
}

} // namespace velmir
