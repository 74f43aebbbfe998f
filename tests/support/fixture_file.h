#pragma once

#include <QFile>
#include <QString>

namespace oblivo::test {

// A file under tests/fixtures (the directory is compiled into each test, so the
// executables also run outside CTest). Aborts the test run when it is missing:
// a missing fixture is a broken checkout, not a result.
inline QByteArray fixtureFile(const QString &relativePath)
{
    QFile f(QStringLiteral(OBLIVO_TEST_FIXTURES_DIR "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relativePath));
    return f.readAll();
}

} // namespace oblivo::test
