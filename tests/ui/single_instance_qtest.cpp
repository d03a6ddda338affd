// One copy per user and display: a later copy finds the first, asks it to
// come forward and is told to end; a socket left by a crashed copy is taken
// over.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "app/single_instance.h"

using namespace velmir;

namespace {

QString uniqueName(const char* what) {
    return QStringLiteral("velmir-test-%1-%2").arg(getpid()).arg(what);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void nameFollowsUserAndDisplay();
    void laterCopyAsksTheFirstToComeForward();
    void socketOfACrashedCopyIsTakenOver();
};

void SingleInstanceTest::nameFollowsUserAndDisplay() {
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":7.0");
    const QString x = SingleInstance::sessionName();
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    const QString w = SingleInstance::sessionName();
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);

    const QString user = QString::number(getuid());
    QCOMPARE(x, QStringLiteral("velmir-%1-_7.0").arg(user));
    QCOMPARE(w, QStringLiteral("velmir-%1-wayland-1").arg(user));
}

void SingleInstanceTest::laterCopyAsksTheFirstToComeForward() {
    const QString name = uniqueName("pair");
    SingleInstance first(name);
    QVERIFY(first.claim());
    QVERIFY(first.listening());
    QSignalSpy forward(&first, &SingleInstance::comeForwardRequested);

    SingleInstance second(name);
    QVERIFY(!second.claim());
    QVERIFY(!second.listening());
    QTRY_COMPARE(forward.count(), 1);
}

void SingleInstanceTest::socketOfACrashedCopyIsTakenOver() {
    const QString name = uniqueName("stale");
    // A socket file bound and never served, as a killed copy leaves it.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QFile::decodeName(path)));

    SingleInstance copy(name);
    QVERIFY(copy.claim());
    QVERIFY(copy.listening());

    // And it is found by the next copy.
    QSignalSpy forward(&copy, &SingleInstance::comeForwardRequested);
    SingleInstance later(name);
    QVERIFY(!later.claim());
    QTRY_COMPARE(forward.count(), 1);
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_qtest.moc"
