/*
 * Runs a program and collects its exit code and output, and takes the SHA-256 digest of an image
 * file.
 */
#include "support/program_run.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace oblivo::test {

ProgramRun runProgram(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    ProgramRun r;
    // After a timeout the process is killed and code stays -1; a crash also leaves -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.code = p.exitCode();
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray imageDigest(const QString &path)
{
    ::sync();
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Empty when the file cannot be opened or read.
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
}

} // namespace oblivo::test
