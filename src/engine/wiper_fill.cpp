// The fill loop: pass windows written straight to the device, every pass flushed,
// until the file system itself says it is full.
#include "engine/wiper.h"
#include "engine/wiper_parts.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <future>

namespace oblivo {

namespace {

// The flush at a report runs while the next window is written: the window is complete
// by then, and waiting for the device there would leave it idle. One at a time.
class BackgroundFlush {
public:
    BackgroundFlush(WipeFileOps &ops, const FreeSpaceWiper::DeviceFlush &device) : m_ops(ops), m_device(device) {}
    ~BackgroundFlush() { wait(); }
    // The result of the flush under way (0 when none).
    int wait() { return m_pending.valid() ? m_pending.get() : 0; }
    void start(FileHandle file)
    {
        m_pending = std::async(std::launch::async, [this, file] { return m_device ? m_device() : m_ops.flush(file); });
    }

private:
    WipeFileOps &m_ops;
    const FreeSpaceWiper::DeviceFlush &m_device;
    std::future<int> m_pending;
};

// Closing counts the file and flushes it, on every way out.
struct FileCloser {
    WipeFileOps &ops;
    FileHandle h;
    int &counter;
    BackgroundFlush &pending;
    ~FileCloser()
    {
        ++counter;
        pending.wait();
        ops.flush(h);
        ops.close(h);
    }
};

} // namespace

void FreeSpaceWiper::fillFreeSpace(const PassList &passes, int last)
{
    fillWatch->reset();
    fillWatch->start();
    const bool counting = bool(m_deviceCounter);
    m_deviceBytes.assign(counting ? std::size_t(last + 1) : 0, 0);
    // A counter that cannot be read makes every figure unknown.
    auto deviceNow = [this] {
        const int64_t n = m_deviceBytes.empty() ? -1 : m_deviceCounter();
        if (n < 0)
            m_deviceBytes.clear();
        return n;
    };
    // One pass: whatever the device writes from here until the fill's files are flushed
    // is that pass, so no window needs a flush of its own to be counted.
    const bool countAtEnd = counting && last == 0;
    const int64_t deviceAtStart = countAtEnd ? deviceNow() : -1;
    const auto countAtEndGuard = qScopeGuard([&] {
        if (const int64_t now = deviceAtStart >= 0 ? deviceNow() : -1; now >= 0)
            m_deviceBytes[0] = std::max<int64_t>(0, now - deviceAtStart);
    });
    int counter = 1;
    int64_t sinceReport = 0;
    const QString dirName = RootPath + QLatin1String(kTempDir);

    int error = 0;
    if (const int rc = m_ops->makeDirectory(m_root, kTempDir); rc != 0)
        throw WipeError(QStringLiteral("Cannot create directory %1: %2").arg(dirName, fileErrorText(rc)).toStdString());
    HandleGuard dir(*m_ops, m_ops->openDirectory(m_root, kTempDir, error));
    if (dir.get() == kNoHandle)
        throw WipeError(QStringLiteral("Cannot open directory %1: %2").arg(dirName, fileErrorText(error)).toStdString());
    m_ops->setHiddenArchive(dir.get());

    query();
    ProgressDivisor = progressDivisorFor(TotalSize);
    ReportInterval = reportIntervalFor(Removable, ProgressDivisor);
    m_liveFree.store(TotalFree, std::memory_order_relaxed);
    m_liveSize.store(TotalSize, std::memory_order_relaxed);
    m_livePasses.store(last + 1, std::memory_order_relaxed);
    m_livePass.store(1, std::memory_order_relaxed);
    m_liveFilling.store(true, std::memory_order_release);
    handOff(&FreeSpaceWiper::showFillStart);

    auto failWrite = [&](const QString &fileName, int code) {
        throw WipeError(QStringLiteral("Write error on %1: %2").arg(fileName, fileErrorText(code)).toStdString());
    };

    // The free-space figure only shapes the progress bar: the fill goes on until the
    // file system refuses, so one that misreports its free space is filled all the same.
    bool volumeFull = false;
    while (!volumeFull) {
        if (stopSeen(true))
            break;
        checkStillMounted();
        query();
        const QString name = tempFileName(counter);
        const QString fileName = dirName + QLatin1Char('\\') + name;
        const FileHandle file = m_ops->createFile(dir.get(), name.toStdString(), error);
        if (file == kNoHandle) {
            if (WipeFileOps::isVolumeFull(error))
                break; // not even a directory entry is left
            throw WipeError(QStringLiteral("Cannot create file %1: %2").arg(fileName, fileErrorText(error)).toStdString());
        }
        ++m_filesCreated;
        BackgroundFlush reportFlush(*m_ops, m_deviceFlush);
        FileCloser closer{*m_ops, file, counter, reportFlush};
        m_ops->setHiddenArchive(file);

        int64_t fileSize = 0;
        bool fileTooBig = false;
        while (fileSize <= kFileSizeLimit && !volumeFull && !fileTooBig) {
            if (stopSeen(true))
                break;
            // The window ends where a report is due or the file reaches its limit, so
            // reports and file sizes fall where chunk-by-chunk writing puts them.
            const int64_t toReport = std::max<int64_t>(1, (ReportInterval - sinceReport + kChunkSize - 1) / kChunkSize);
            const int64_t toLimit = (kFileSizeLimit - fileSize) / kChunkSize + 1;
            const int64_t chunks = std::min<int64_t>({m_windowChunks, toReport, toLimit});
            int64_t length = chunks * kChunkSize;
            bool stopped = false;
            bool lastPassOnDevice = false;
            QElapsedTimer windowTime;
            windowTime.start();

            for (int i = 0; i <= last && length > 0 && !stopped; ++i) {
                m_livePass.store(i + 1, std::memory_order_relaxed);
                const int64_t deviceBefore = deviceNow();
                int64_t done = 0;
                while (done < length) {
                    const int64_t piece = std::min(m_writeBatch, length - done);
                    QElapsedTimer batchTime;
                    batchTime.start();
                    const int64_t n = m_ops->writeRepeated(file, passes.pass(i), kChunkSize, fileSize + done, piece);
                    const int64_t ns = std::max<int64_t>(1, batchTime.nsecsElapsed());
                    if (n == piece && piece == m_writeBatch) {
                        const int64_t quarterSecond = int64_t(double(n) * 0.25e9 / double(ns)) / kChunkSize * kChunkSize;
                        m_writeBatch = std::clamp(quarterSecond, kMinWriteBatch, kWriteBatch);
                    }
                    if (n <= 0) {
                        if (n == 0 || WipeFileOps::isVolumeFull(int(n)))
                            volumeFull = true;
                        else if (WipeFileOps::isFileTooBig(int(n)))
                            fileTooBig = true;
                        else
                            failWrite(fileName, int(n));
                        break;
                    }
                    done += n;
                    m_liveWritten.fetch_add(n, std::memory_order_relaxed);
                    if (n < piece) {
                        volumeFull = true; // the system's own retry found no more room
                        break;
                    }
                    if (done < length && stopSeen(false)) {
                        stopped = true;
                        break;
                    }
                }
                // The first pass bounds what the later ones overwrite.
                length = std::min(length, done);
                if (stopped || length == 0)
                    break;
                // The last pass is not overwritten here: where its writes went straight to
                // the device they count as they are, and the flush when the file closes
                // empties the device's own cache.
                const bool onDevice = i == last && m_ops->writesReachDevice(file);
                lastPassOnDevice = onDevice;
                if (i != last || (counting && !onDevice && !countAtEnd)) {
                    const int rc = m_ops->flush(file);
                    if (rc != 0 && !WipeFileOps::isVolumeFull(rc))
                        failWrite(fileName, rc);
                }
                if (i != last || (counting && !countAtEnd)) {
                    if (const int64_t deviceAfter = deviceNow(); deviceBefore >= 0 && deviceAfter >= 0)
                        m_deviceBytes[std::size_t(i)] += std::max<int64_t>(0, deviceAfter - deviceBefore);
                    if (i != last && stopSeen(false))
                        stopped = true;
                }
            }
            // A window the stop cut short is not counted: not every pass reached it.
            if (stopped || length <= 0)
                break;
            const int64_t written = (length + kChunkSize - 1) / kChunkSize * kChunkSize;
            fileSize += length;
            BytesWritten += written;
            m_liveCompleted.store(BytesWritten, std::memory_order_relaxed);
            sinceReport += written;

            // Size the next window by how long a pass over this one took.
            const double perPass = double(windowTime.nsecsElapsed()) / 1e9 / double(last + 1);
            if (chunks == m_windowChunks && perPass < 0.25)
                m_windowChunks = std::min(m_windowChunks * 2, kMaxPassWindowChunks);
            else if (perPass > 2.0)
                m_windowChunks = std::max(m_windowChunks / 2, kMinPassWindowChunks);

            if (sinceReport >= ReportInterval) {
                sinceReport = 0;
                const int rc = reportFlush.wait();
                if (rc != 0 && !WipeFileOps::isVolumeFull(rc))
                    failWrite(fileName, rc);
                // Counted passes are on the device already, and so are direct writes.
                if ((!counting || countAtEnd) && !lastPassOnDevice)
                    reportFlush.start(file);
                checkStillMounted();
                query();
                handOff(&FreeSpaceWiper::showFillProgress);
            }
        }
        if (Cancelled)
            break;
        // A file system whose files cannot grow as far as ours: the next file goes on.
        if (fileTooBig && fileSize == 0)
            volumeFull = true;
    }
    if (volumeFull && !Cancelled)
        FillTail(dir.get(), dirName, counter, passes, last);
    checkStillMounted();
}

void FreeSpaceWiper::FillTail(FileHandle dir, const QString &dirName, int counter, const PassList &passes, int last)
{
    const QString name = tempFileName(counter);
    int error = 0;
    const FileHandle file = m_ops->createFile(dir, name.toStdString(), error);
    if (file == kNoHandle)
        return; // not even a directory entry is left
    HandleGuard guard(*m_ops, file);
    int64_t length = 0;
    for (const int64_t piece : {int64_t(4096), int64_t(512)}) {
        while (!stopSeen(false)) {
            const int64_t n = m_ops->writeRepeated(file, passes.pass(0), kChunkSize, length, piece);
            if (n <= 0)
                break;
            length += n;
        }
    }
    if (length == 0)
        return; // removed with the others, and not counted: it holds nothing
    ++m_filesCreated;
    for (int i = 1; i <= last && !Cancelled; ++i) {
        if (m_ops->flush(file) != 0)
            return;
        if (m_ops->writeRepeated(file, passes.pass(i), kChunkSize, 0, length) != length)
            throw WipeError(QStringLiteral("Write error on %1").arg(dirName + QLatin1Char('\\') + name).toStdString());
    }
    // Not counted in BytesWritten, which counts whole chunks.
    m_ops->flush(file);
}

} // namespace oblivo
