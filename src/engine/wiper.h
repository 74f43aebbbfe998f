#pragma once
#include "engine/erase_methods.h"
#include "engine/stopwatch.h"
#include "platform/volume_table.h"
#include "platform/wipe_file_ops.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace oblivo {

class WipeDisplay;

constexpr int64_t kFileSizeLimit = int64_t(1) << 31;   // a temp file closes once it exceeds this
constexpr int64_t kFixedReportInterval = 50ll << 20;
constexpr int64_t kRemovableReportInterval = 5ll << 20;
constexpr int kPolicyRestorePauseMs = 1500;
// Chunks written per pass before the next pass overwrites them. Each pass over the
// window is flushed to the device, so every pass reaches the disk, not only the last.
constexpr int kPassWindowChunks = 512; // 8 MiB

// A failure inside the worker that ends the fill (a full volume is not one).
class WipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The drive to fill: the letter form for the log ("E:\") and where it is mounted.
struct WipeTarget {
    QString rootPath;   // "E:\" (or the mount point with a trailing "/" for an unlettered one)
    QString mountPoint; // native root
    DriveType type = DriveType::Fixed;

    static WipeTarget fromVolume(const Volume &volume);
};

// Overwrites the free space of one mounted volume through its file system, with hidden
// temporary files in "$oblivo" at its root, every chunk once per pass of the method.
class TOblivoWiper : public QThread {
    Q_OBJECT
public:
    enum class Outcome { NotRun, Completed, Cancelled, Failed };

    TOblivoWiper(WipeDisplay &display, const WipeTarget &target, int method,
                 const QString &methodCaption, QObject *parent = nullptr);
    ~TOblivoWiper() override;

    // Frees the worker when its thread body returns.
    void setFreeOnTerminate(bool free);
    // The file operations to use (tests put a failing disk here); defaults to the system's.
    void setFileOps(WipeFileOps &ops) { m_ops = &ops; }
    void setRestorePauseMs(int ms) { m_restorePauseMs = ms; }

    // Inputs.
    QString RootPath;
    QString MountPoint;
    int Method = 0;
    QString MethodCaption;
    DriveType Type = DriveType::Fixed;

    // State shared with the user-interface steps (only inside the synchronous hand-offs).
    QByteArray QueryPath;
    bool Removable = false;
    int64_t FreeAvailable = 0;
    int64_t TotalFree = 0;
    int64_t TotalSize = 0;
    int64_t BytesWritten = 0;
    int32_t ProgressDivisor = 0;
    int64_t ReportInterval = 0;
    bool Cancelled = false;
    std::unique_ptr<TssStopWatch> FillWatch;

    // How the last run ended; valid once the thread has finished.
    Outcome outcome() const { return m_outcome; }
    QString failureText() const { return m_failure; }
    // Temporary files the last fill created.
    int64_t filesCreated() const { return m_filesCreated; }

    // The thread body.
    void Execute();
    void FillFreeSpace(const PassList &passes, int last);

    // User-interface steps, run on the user-interface thread while the worker waits.
    void ShowFillStart();
    void ShowFillProgress();
    void ShowFillResult();
    void ShowWipeFinished();

    static int32_t progressDivisorFor(int64_t totalSize);
    static int64_t reportIntervalFor(bool removable, int32_t divisor);
    static QString tempFileName(int counter);

protected:
    void run() override;

private:
    void query();
    void handOff(void (TOblivoWiper::*step)());

    WipeDisplay &m_display;
    WipeFileOps *m_ops;
    RandomSource m_random;
    int m_restorePauseMs = kPolicyRestorePauseMs;
    bool m_wasCancelled = false;
    Outcome m_outcome = Outcome::NotRun;
    QString m_failure;
    int64_t m_filesCreated = 0;
};

// Deletes the files in <root>/$oblivo and the directory; failures are ignored.
void RemoveTempFiles(const QString &mountPoint, WipeFileOps &ops = systemWipeFileOps());
// The same for a lettered drive.
void RemoveTempFiles(QChar driveLetter);

// restore false: switches the low-disk-space warnings off for the current user;
// restore true: removes that value again. Throws WipeError when the value cannot be written.
void SetLowDiskSpaceChecks(bool restore);
QString lowDiskSpaceKey();

// The text in the system's 8-bit code page; throws WipeError when it does not survive
// the round trip.
QByteArray ToAnsiPath(const QString &text);

} // namespace oblivo
