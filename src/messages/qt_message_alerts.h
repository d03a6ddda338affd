#pragma once
// The Qt side of the alerts: the "Attention" box above all other windows and
// the main window's taskbar icon.
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "messages/message_ports.h"

namespace velmir {

class QtNewMessageAlert : public NewMessageAlert {
  public:
    void attention(const std::string& text) override;
};

// The window's icon, which is also its taskbar picture (on X11 the window
// system gets it as _NET_WM_ICON).
class QtTaskbarIcon : public TaskbarIcon {
  public:
    QtTaskbarIcon(QWidget* window, QIcon on, QIcon off)
        : window_(window), on_(std::move(on)), off_(std::move(off)) {}
    bool minimised() const override;
    void setIcon(IconPicture picture) override;
    void repaintTaskbarButton() override;

  private:
    QPointer<QWidget> window_;
    QIcon on_;
    QIcon off_;
};

} // namespace velmir
