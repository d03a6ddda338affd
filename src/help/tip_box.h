#pragma once
// TTipBoxForm, the tip of the day: "Did You Know...", the program's icon, the
// title "VELMIR? Quick Tip" and, in a sunken frame, the tip's heading and its
// five lines as the tips file has them (no wrapping). OK closes it.
#include <array>

#include <QDialog>
#include <QIcon>

#include "help/tips_file.h"

class QLabel;
class QPushButton;

namespace velmir {

class TipBox : public QDialog {
    Q_OBJECT
  public:
    explicit TipBox(const Tip& tip, QWidget* parent = nullptr);

    QLabel* IconImage = nullptr;
    QLabel* Title = nullptr;
    QLabel* Heading = nullptr;
    std::array<QLabel*, 5> Lines{}; // Line1..Line5
    QPushButton* OKBtn = nullptr;
};

// Shows the tip box modally, centred on the screen, and destroys it when it
// closes.
void showTipBox(const Tip& tip, QWidget* parent = nullptr);

} // namespace velmir
