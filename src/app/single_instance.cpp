#include "app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>

namespace velmir {

namespace {

constexpr int ConnectTimeoutMs = 1000;
const QByteArray ComeForward = "come-forward\n";

// Where the start-up lock lives: the user's runtime folder when there is one.
QString lockFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime);
    return QDir::tempPath();
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

QString SingleInstance::sessionName() {
    QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = "none";
    QString d = QString::fromLocal8Bit(display);
    d.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("velmir-%1-%2").arg(static_cast<qulonglong>(getuid())).arg(d);
}

bool SingleInstance::askRunningCopy() const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.write(ComeForward);
    socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(ConnectTimeoutMs);
    return true;
}

bool SingleInstance::claim() {
    // A running copy answers at once; this copy then touches nothing.
    if (askRunningCopy())
        return false;

    // Two copies started together must not both take over the name: the
    // start-up lock lets one at a time through (it vanishes with a crashed
    // holder).
    QLockFile lock(lockFolder() + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(5 * ConnectTimeoutMs);
    if (locked && askRunningCopy())
        return false;

    if (!server_.listen(name_)) {
        // Nobody answered, so the socket is a crashed copy's leftover.
        QLocalServer::removeServer(name_);
        server_.listen(name_);
    }
    // Should listening still fail, this copy runs unguarded rather than not
    // at all.
    return true;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            if (socket->readAll().contains(ComeForward.trimmed()))
                Q_EMIT comeForwardRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        if (socket->bytesAvailable() > 0)
            handle();
    }
}

} // namespace velmir
