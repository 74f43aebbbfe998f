// Where Help, Home Page and the About box's links lead.
#include "app/app_links.h"
#include "platform/user_registry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

// Checks where the Help, home page and contact links point for different program layouts and
// settings.
class TestAppLinks : public QObject {
    Q_OBJECT
private:
    // One directory holds the settings file of every test and data row.
    QTemporaryDir m_dir;

    void setLink(const QString &name, const QString &value)
    {
        // An empty value removes the key, so the link counts as unset rather than set to an empty
        // text.
        QSettings s(userRegistryFile(), QSettings::IniFormat);
        if (value.isEmpty())
            s.remove(QStringLiteral("Software/Oblivo/Links/") + name);
        else
            s.setValue(QStringLiteral("Software/Oblivo/Links/") + name, value);
    }

private slots:
    void init()
    {
        // Each data row gets a settings file named after its tag, so a site set in one row does
        // not carry over to the next.
        setUserRegistryFile(m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentDataTag())));
    }

    // Where the program sits, where the guide was put, whether a site is set, and what
    // Help opens (relative to the tree; "site" for the online guide, empty for nothing).
    void helpPage_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("opens");
        // An installed program finds the guide under the shared documentation folder.
        QTest::newRow("installed") << "usr/bin" << "usr/share/doc/oblivo/guide/index.html" << ""
                                   << "usr/share/doc/oblivo/guide/index.html";
        // A guide on disk is preferred even when a site is set.
        QTest::newRow("beside it") << "Oblivo" << "Oblivo/doc/guide/index.html" << "https://oblivo.test"
                                   << "Oblivo/doc/guide/index.html";
        QTest::newRow("build tree") << "build/src/app" << "build/share/doc/oblivo/guide/index.html" << ""
                                    << "build/share/doc/oblivo/guide/index.html";
        // Without a guide on disk, Help falls back to the online guide on the site.
        QTest::newRow("no guide, a site") << "usr/bin" << "" << "https://oblivo.test" << "site";
        QTest::newRow("no guide, no site") << "usr/bin" << "" << "" << "";
    }
    void helpPage()
    {
        QFETCH(QString, program);
        QFETCH(QString, guide);
        QFETCH(QString, site);
        QFETCH(QString, opens);
        QTemporaryDir tree;
        const QDir root(tree.path());
        // Only the program's folder and an empty guide file are made; the test needs nothing more.
        QVERIFY(root.mkpath(program));
        if (!guide.isEmpty()) {
            QVERIFY(root.mkpath(QFileInfo(root.filePath(guide)).path()));
            QFile page(root.filePath(guide));
            QVERIFY(page.open(QIODevice::WriteOnly));
        }
        setLink(QStringLiteral("SiteAddress"), site);
        const QUrl url = helpPageUrl(root.filePath(program));
        if (opens.isEmpty())
            QVERIFY(url.isEmpty());
        else if (opens == QLatin1String("site"))
            QCOMPARE(url, QUrl(QStringLiteral("https://oblivo.test/user_guide.php")));
        else
            QCOMPARE(url, QUrl::fromLocalFile(QFileInfo(root.filePath(opens)).canonicalFilePath()));
    }

    // With no site and no contact set, every link is empty. Once they are set, the home page gets
    // a trailing slash after the site's path, and the contact becomes a mailto URL.
    void nothingIsMadeUpWhenUnset()
    {
        setLink(QStringLiteral("SiteAddress"), QString());
        setLink(QStringLiteral("ContactEmail"), QString());
        QVERIFY(homePageUrl().isEmpty());
        QVERIFY(onlineGuideUrl().isEmpty());
        QVERIFY(contactEmail().isEmpty());
        QVERIFY(contactMailUrl().isEmpty());
        setLink(QStringLiteral("SiteAddress"), QStringLiteral("https://oblivo.test/path"));
        setLink(QStringLiteral("ContactEmail"), QStringLiteral("help@oblivo.test"));
        QCOMPARE(homePageUrl(), QUrl(QStringLiteral("https://oblivo.test/path/")));
        QCOMPARE(contactMailUrl(), QUrl(QStringLiteral("mailto:help@oblivo.test")));
    }
};

QTEST_GUILESS_MAIN(TestAppLinks)
#include "test_app_links.moc"
