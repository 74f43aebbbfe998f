#pragma once
#include "engine/erase_methods.h"
#include "engine/stopwatch.h"
#include "platform/reserve_blocks.h"
#include "platform/volume_table.h"
#include "platform/wipe_file_ops.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <stdexcept>

namespace oblivo {

class WipeDisplay;

constexpr int64_t kFileSizeLimit = int64_t(1) << 31;   // a temp file closes once it exceeds this
constexpr int64_t kFixedReportInterval = 50ll << 20;
constexpr int64_t kRemovableReportInterval = 5ll << 20;
// How long the Windows shell is given before its low-disk-space value goes again.
constexpr int kPolicyRestorePauseMs = 1500;
// Chunks written per pass before the next pass overwrites them. Each pass over the
// window is flushed to the device, so every pass reaches the disk, not only the last.
// The window starts here and follows the device: it grows while a pass over it is
// quick and shrinks when it is slow, so flushes stay few and the stop stays prompt.
constexpr int kPassWindowChunks = 1024;       // 16 MiB
constexpr int kMinPassWindowChunks = 256;     // 4 MiB
constexpr int kMaxPassWindowChunks = 16384;   // 256 MiB
// One write call at most; the stop request is looked at between them, and a slow device
// gets smaller calls (about a quarter of a second each) so a stop is seen in time.
constexpr int64_t kWriteBatch = 16ll << 20;
constexpr int64_t kMinWriteBatch = 1ll << 20;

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
    // st_dev of the volume's root as pinned when the user chose it; 0 = not pinned.
    quint64 deviceNumber = 0;
    QString identityText; // what the user chose, for messages: "VIC, 160 MB, /dev/loop8"

    static WipeTarget fromVolume(const Volume &volume);
};

// Overwrites the free space of one mounted volume through its file system, with hidden
// temporary files in "$oblivo" at its root, every chunk once per pass of the method.
class FreeSpaceWiper : public QThread {
    Q_OBJECT
public:
    enum class Outcome { NotRun, Completed, Cancelled, Failed };

    FreeSpaceWiper(WipeDisplay &display, const WipeTarget &target, int method,
                 const QString &methodCaption, QObject *parent = nullptr);
    ~FreeSpaceWiper() override;

    // Frees the worker when its thread body returns.
    void setFreeOnTerminate(bool free);
    // The file operations to use (tests put a failing disk here); defaults to the system's.
    void setFileOps(WipeFileOps &ops) { m_ops = &ops; }
    // What overwrites the free blocks no file can get, after the fill; defaults to the system's.
    void setReserveWriter(ReserveBlockWriter &writer) { m_reserve = &writer; }
    // The pause before the Windows shell's low-disk-space value is removed (tests: 0).
    void setRestorePauseMs(int ms) { m_restorePauseMs = ms; }
    // Bytes the volume's block device has written so far (-1: unknown). When set, every
    // pass before the last is flushed before the next begins, and the counter's rise from
    // a pass's first write to its flush is that pass's share. The last pass is counted
    // as written where its writes went straight to the device, flushed per window where
    // more passes follow, and otherwise (one pass) counted once its files are flushed.
    using DeviceWriteCounter = std::function<int64_t()>;
    void setDeviceWriteCounter(DeviceWriteCounter counter) { m_deviceCounter = std::move(counter); }
    // Writes out the block device's cache (0, or a negative code). When set, the flush
    // that keeps the last pass moving to the device while the fill goes on uses it in
    // place of the file's own flush: for a file system driver in user space.
    using DeviceFlush = std::function<int()>;
    void setDeviceFlush(DeviceFlush flush) { m_deviceFlush = std::move(flush); }

    // Inputs.
    QString RootPath;
    QString MountPoint;
    int Method = 0;
    QString MethodCaption;
    DriveType Type = DriveType::Fixed;
    quint64 DeviceNumber = 0;
    QString IdentityText;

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
    std::unique_ptr<Stopwatch> fillWatch;

    // How the last run ended; valid once the thread has finished.
    Outcome outcome() const { return m_outcome; }
    QString failureText() const { return m_failure; }
    // Temporary files the last fill created.
    int64_t filesCreated() const { return m_filesCreated; }
    // Passes of the method; every byte counted in BytesWritten got all of them.
    int passCount() const { return m_passCount; }
    // Free bytes the file system kept from the fill, overwritten through the device.
    int64_t reserveBytes() const { return m_reserveBytes; }
    // The seed of the random passes of the last run.
    uint32_t randomSeed() const { return m_seed; }
    // What the block device received during each pass of the last run; empty without a
    // counter or when it could not be read.
    std::vector<int64_t> deviceBytesPerPass() const { return m_deviceBytes; }

    // What the fill has done so far, readable from any thread at any time (the fields
    // above belong to the hand-offs). filling is true from the moment the fill's range is
    // known until the fill is over.
    struct LiveFigures {
        bool filling = false;
        int64_t freeAtStart = 0; // the free space the fill set out to cover
        int64_t totalSize = 0;
        int64_t completed = 0;   // BytesWritten: chunks that got every pass
        int64_t written = 0;     // bytes written to the file system, all passes
        int pass = 0;            // the pass being written over the current window, 1-based
        int passes = 0;
    };
    LiveFigures liveFigures() const;

    // The thread body.
    void execute();
    void fillFreeSpace(const PassList &passes, int last);
    // The last clusters, which a file system refuses to whole chunks: one more file
    // written in small pieces until not one more fits.
    void FillTail(FileHandle dir, const QString &dirName, int counter, const PassList &passes, int last);

    // User-interface steps, run on the user-interface thread while the worker waits.
    void showFillStart();
    void showFillProgress();
    void showFillResult();
    void showWipeFinished();

    static int32_t progressDivisorFor(int64_t totalSize);
    static int64_t reportIntervalFor(bool removable, int32_t divisor);
    static QString tempFileName(int counter);

protected:
    void run() override;

private:
    void query();
    void handOff(void (FreeSpaceWiper::*step)());
    // Opens the volume's root and checks it is the one the user chose.
    void openRoot();
    void closeRoot();
    void checkStillMounted();
    // The free blocks no file of the fill could get, and those of the temporary
    // directory, while its files still stand.
    std::vector<uint64_t> surveyReserve();
    // Every pass to those of the blocks still free, once the temporary files are gone.
    void overwriteReserve(const PassList &passes, const std::vector<uint64_t> &blocks);
    // The journal's old copies of directory blocks, pushed out through the file system;
    // the blocks that took (free again) join blocks.
    void cycleJournal(const PassList &passes, std::vector<uint64_t> &blocks);
    ReserveRequest reserveRequest() const;
    // Reuses the free directory entries and file records of the volume while it is full.
    void overwriteFreeEntries();
    // Empty files named length characters in dir until it takes no more; false once the
    // stop came or nothing can be created at all.
    bool takeFreeEntries(FileHandle dir, int length, std::vector<std::string> &created);
    // Where no raw step ran: the freed temporary directory held our names; the file
    // systems here hand out the lowest free clusters first, and that is where it lay.
    void sweepFreedDirectory(const PassList &passes);
    // True once the user asked to stop; asks the user-interface thread at most every
    // few hundred milliseconds unless now is set.
    bool stopSeen(bool now);
    QString driveText() const;
    // "Drive E: is no longer the volume you chose (…): why."
    WipeError notTheChosenVolume(const QString &why) const;
    void logEnding();

    WipeDisplay &m_display;
    WipeFileOps *m_ops;
    ReserveBlockWriter *m_reserve;
    FileHandle m_root = kNoHandle;
    FileIdentity m_rootId;
    int m_windowChunks = kPassWindowChunks;
    int64_t m_writeBatch = kWriteBatch;
    int m_passCount = 0;
    std::chrono::steady_clock::time_point m_lastStopLook;
    RandomSource m_random;
    uint32_t m_seed = 0;
    int m_restorePauseMs = kPolicyRestorePauseMs;
    bool m_wasCancelled = false;
    Outcome m_outcome = Outcome::NotRun;
    QString m_failure;
    int64_t m_filesCreated = 0;
    DeviceWriteCounter m_deviceCounter;
    DeviceFlush m_deviceFlush;
    std::vector<int64_t> m_deviceBytes;
    int64_t m_reserveBytes = 0;
    double m_frozenSeconds = 0;
    int64_t m_journalBytes = 0;
    int64_t m_entriesCreated = 0;
    int64_t m_entryCounter = 0;
    // Plain counters for readers on other threads; the worker never waits for them.
    std::atomic<bool> m_liveFilling{false};
    std::atomic<int64_t> m_liveFree{0};
    std::atomic<int64_t> m_liveSize{0};
    std::atomic<int64_t> m_liveCompleted{0};
    std::atomic<int64_t> m_liveWritten{0};
    std::atomic<int> m_livePass{0};
    std::atomic<int> m_livePasses{0};
};

// Deletes the files in <root>/$oblivo and the directory; failures are ignored.
void removeTempFiles(const QString &mountPoint, WipeFileOps &ops = systemWipeFileOps());
// The same through a handle on the volume's root.
void removeTempFiles(FileHandle root, WipeFileOps &ops);
// The same for a lettered drive.
void removeTempFiles(QChar driveLetter);

// The text in the system's 8-bit code page; throws WipeError when it does not survive
// the round trip.
QByteArray toAnsiPath(const QString &text);

} // namespace oblivo
