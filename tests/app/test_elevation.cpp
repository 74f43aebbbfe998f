/*
 * Checks how elevationCommand builds the pkexec call that starts the program again, from the
 * pkexec path, the program path, the environment and whether a policy is installed.
 */
#include "app/elevation.h"

#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

class TestElevation : public QObject {
    Q_OBJECT
private slots:
    // With the policy installed, the program path is the only argument and no display variables
    // are passed.
    void installedPolicyKeepsTheDisplay()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":1"));
        const auto c = elevationCommand(QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/usr/local/bin/oblivo"), env, true);
        QCOMPARE(c.program, QStringLiteral("/usr/bin/pkexec"));
        QCOMPARE(c.arguments, QStringList{QStringLiteral("/usr/local/bin/oblivo")});
    }

    // Without the policy, pkexec runs /usr/bin/env by absolute path. It passes DISPLAY, XAUTHORITY
    // naming the .Xauthority file under HOME, and OBLIVO_ELEVATED=1 ahead of the program. PATH
    // never reaches the arguments, and the path with a space stays one argument.
    void otherwiseTheDisplayIsHandedOver()
    {
        QTemporaryDir home;
        // The cookie file has to exist, so it is created empty.
        QFile cookie(home.filePath(QStringLiteral(".Xauthority")));
        QVERIFY(cookie.open(QIODevice::WriteOnly));
        cookie.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/tmp/evil"));
        const auto c = elevationCommand(QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/opt/o b/oblivo"), env, false);
        QCOMPARE(c.arguments, QStringList({QStringLiteral("/usr/bin/env"), QStringLiteral("DISPLAY=:0"),
                                           QStringLiteral("XAUTHORITY=") + cookie.fileName(),
                                           QStringLiteral("OBLIVO_ELEVATED=1"), QStringLiteral("/opt/o b/oblivo")}));
    }
};

QTEST_GUILESS_MAIN(TestElevation)
#include "test_elevation.moc"
