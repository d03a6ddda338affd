#pragma once
// One copy of the program per user and display. The first copy listens on a
// local socket named after the user and the display; a later copy connects,
// asks the first one to come forward and ends before touching any file.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace velmir {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // The name for this user on this display (DISPLAY, else WAYLAND_DISPLAY).
    static QString sessionName();

    // True when this is the only copy: it now listens for later copies.
    // False when another copy answered; that copy has been asked to come
    // forward. A socket left behind by a copy that crashed is replaced.
    bool claim();
    bool listening() const { return server_.isListening(); }

  Q_SIGNALS:
    // A later copy asked this one to come forward.
    void comeForwardRequested();

  private:
    bool askRunningCopy() const;
    void onConnection();

    QString name_;
    QLocalServer server_;
};

} // namespace velmir
