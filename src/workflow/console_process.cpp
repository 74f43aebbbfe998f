/*
 * Runs one program per run() call and turns its merged output into read deliveries through the
 * assembler. State gates every call: run() needs Ready, while writeLine, terminate and waitForEnd
 * act only while Running. finish() is the only place that returns to Ready, and it emits
 * terminated with the exit code after a last drain.
 */
#include "workflow/console_process.h"

#include <QPointer>
#include <QTimer>

namespace oblivo {

ConsoleProcess::ConsoleProcess(QObject *parent) : QObject(parent) {}

ConsoleProcess::~ConsoleProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnects first, so killing the program here sends no drain or terminated into an
        // object being destroyed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

void ConsoleProcess::setProgram(const QString &program, const QStringList &arguments)
{
    m_program = program;
    m_arguments = arguments;
}

bool ConsoleProcess::run()
{
    m_error.clear();
    if (m_state != State::Ready) {
        m_error = QStringLiteral("A program is running already.");
        return false;
    }
    // Each run gets a new QProcess and a fresh assembler, so no unfinished line or signal carries
    // over from the previous run.
    delete m_process;
    m_process = new QProcess(this);
    m_assembler = ConsoleLineAssembler();
    m_terminating = false;
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ConsoleProcess::drain);
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        drain();
        // A crash reports 255, and after terminate() any end reports 0.
        finish(m_terminating ? 0 : (status == QProcess::NormalExit ? code : 255));
    });
    m_process->start(m_program, m_arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("%1 could not be started: %2").arg(m_program, m_process->errorString());
        m_process->disconnect(this);
        return false;
    }
    m_state = State::Running;
    return true;
}

bool ConsoleProcess::writeLine(const QByteArray &bytes)
{
    if (m_state != State::Running || !m_process)
        return false;
    const QByteArray line = bytes + "\r\n";
    // With 1000 bytes still pending, a 30-byte answer becomes 32 with CR LF, and 1032 exceeds the
    // limit, so it is refused.
    if (m_process->bytesToWrite() + line.size() > kMaxPendingInput)
        return false;
    return m_process->write(line) == line.size();
}

void ConsoleProcess::terminate()
{
    if (m_state != State::Running || !m_process)
        return;
    m_terminating = true;
#ifdef Q_OS_WIN
    // A console program without a window never sees the close message terminate() posts.
    m_process->kill();
    // On Windows this returns before the grace timer is set.
    return;
#endif
    // A polite request first: the formatter leaves the volume usable before it ends.
    // Whatever does not end in time is killed.
    m_process->terminate();
    // Guarded because run() may delete this process before the grace period ends.
    QPointer<QProcess> process = m_process;
    QTimer::singleShot(kTerminateGraceMs, this, [process] {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
}

bool ConsoleProcess::waitForEnd(int ms)
{
    if (m_state != State::Running || !m_process)
        return true;
    return m_process->waitForFinished(ms);
}

void ConsoleProcess::drain()
{
    if (!m_process)
        return;
    const QByteArray block = m_process->readAllStandardOutput();
    if (block.isEmpty())
        return;
    for (const auto &line : m_assembler.feed(block))
        emit read(line.text, line.startsOnNewLine);
}

void ConsoleProcess::finish(int exitCode)
{
    // A second end report is ignored, so terminated fires once per run.
    if (m_state == State::Ready)
        return;
    m_state = State::Ready;
    emit terminated(exitCode);
}

} // namespace oblivo
