#pragma once
// TQuickHelp, the quick help of the "?" button, Ctrl+T and F1: the In and Out
// colour samples in the user's own colours and the essentials of the board.
// "More Help ..." opens the help file's contents; Cancel closes.
#include <functional>
#include <string_view>

#include <QDialog>

#include "help/quick_help_colours.h"

class QLabel;
class QPushButton;

namespace velmir {

class QuickHelpWindow : public QDialog {
    Q_OBJECT
  public:
    // openHelp opens a help topic by its keyword; nothing happens when unset.
    explicit QuickHelpWindow(const QuickHelpColours& colours,
                             std::function<void(std::string_view)> openHelp = {},
                             QWidget* parent = nullptr);

    QLabel* InSample = nullptr;
    QLabel* OutSample = nullptr;
    QLabel* ColourCodes = nullptr;
    QLabel* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Memo3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Memo2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Memo4 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

  private:
    std::function<void(std::string_view)> openHelp_;
};

// Shows the quick help window modally, centred on the screen, and destroys it
// when it closes.
void showQuickHelp(const QuickHelpColours& colours, std::function<void(std::string_view)> openHelp,
                   QWidget* parent = nullptr);

} // namespace velmir
