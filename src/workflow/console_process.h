#pragma once
// A console program run without a window: standard output and error as one stream,
// turned into line deliveries; answers written to its standard input.
#include "workflow/console_line_assembler.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

namespace oblivo {

class ConsoleProcess : public QObject {
    Q_OBJECT
public:
    enum class State { Ready, Running };
    static constexpr qint64 kMaxPendingInput = 1024;

    explicit ConsoleProcess(QObject *parent = nullptr);
    ~ConsoleProcess() override;

    // The program by absolute path and its arguments: no shell, no search path.
    void setProgram(const QString &program, const QStringList &arguments);
    QString program() const { return m_program; }
    QStringList arguments() const { return m_arguments; }

    // Starts the program; false with errorString() when it cannot be started.
    bool run();
    QString errorString() const { return m_error; }

    State state() const { return m_state; }

    // Queues bytes plus carriage return and line feed for the program's input; refused
    // (false) when more than 1024 bytes would be pending.
    bool writeLine(const QByteArray &bytes);

    // Ends the program at once; its termination is reported with exit code 0.
    void terminate();
    // Waits up to ms for the program to end (its end is reported as usual); false on time-out.
    bool waitForEnd(int ms);
    static constexpr int kTerminateGraceMs = 30000;

signals:
    void read(const QString &line, bool startsOnNewLine);
    void terminated(int exitCode);

private:
    void drain();
    void finish(int exitCode);

    QProcess *m_process = nullptr;
    ConsoleLineAssembler m_assembler;
    QString m_program, m_error;
    QStringList m_arguments;
    State m_state = State::Ready;
    bool m_terminating = false;
};

} // namespace oblivo
