#pragma once
// Helpers the tests of several areas share: running one of our programs, and the digest
// of a whole volume image.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace oblivo::test {

struct ProgramRun {
    int code = -1; // -1 when the program crashed or did not end in time
    QString out, err;
};

// Runs program with args, without a shell, and waits for it (up to timeoutMs).
ProgramRun runProgram(const QString &program, const QStringList &args, int timeoutMs = 600000);

// SHA-256 of the file at path, after the kernel has written everything out; empty when
// it cannot be read.
QByteArray imageDigest(const QString &path);

} // namespace oblivo::test
