#include "engine/wiper.h"

#include "engine/wipe_display.h"
#include "platform/user_registry.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace oblivo {

namespace {

const char kTempDir[] = "$oblivo";

// Closes a handle on every way out.
class HandleGuard {
public:
    HandleGuard(WipeFileOps &ops, FileHandle h) : m_ops(ops), m_h(h) {}
    ~HandleGuard() { m_ops.close(m_h); }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;
    FileHandle get() const { return m_h; }

private:
    WipeFileOps &m_ops;
    FileHandle m_h;
};

QString errorText(int code)
{
    return QString::fromStdString(WipeFileOps::errorText(code));
}

} // namespace

WipeTarget WipeTarget::fromVolume(const Volume &volume)
{
    return {volume.letterText() + QStringLiteral(":\\"), volume.mountPoint, volume.type};
}

TOblivoWiper::TOblivoWiper(WipeDisplay &display, const WipeTarget &target, int method,
                           const QString &methodCaption, QObject *parent)
    : QThread(parent),
      RootPath(target.rootPath),
      MountPoint(target.mountPoint),
      Method(method),
      MethodCaption(methodCaption),
      Type(target.type),
      m_display(display),
      m_ops(&systemWipeFileOps())
{
}

TOblivoWiper::~TOblivoWiper() = default;

void TOblivoWiper::setFreeOnTerminate(bool free)
{
    if (free)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

int32_t TOblivoWiper::progressDivisorFor(int64_t totalSize)
{
    int32_t divisor = totalSize > 1000000000 ? 10240 : 1024;
    if (totalSize < 5242880)
        divisor = 1;
    return divisor;
}

int64_t TOblivoWiper::reportIntervalFor(bool removable, int32_t divisor)
{
    if (!removable)
        return kFixedReportInterval;
    return divisor > 1 ? kRemovableReportInterval : 1024;
}

QString TOblivoWiper::tempFileName(int counter)
{
    return QStringLiteral("tmp%1").arg(counter, 4, 10, QLatin1Char('0'));
}

void TOblivoWiper::run()
{
    Execute();
}

void TOblivoWiper::handOff(void (TOblivoWiper::*step)())
{
    m_display.runOnUiThread([this, step] { (this->*step)(); });
}

void TOblivoWiper::query()
{
    FreeSpace space;
    if (m_ops->queryFreeSpace(QueryPath.toStdString(), space)) {
        FreeAvailable = space.available;
        TotalFree = space.totalFree;
        TotalSize = space.totalSize;
    }
}

void TOblivoWiper::Execute()
{
    m_outcome = Outcome::Completed;
    m_failure.clear();
    m_filesCreated = 0;
    try {
        SetLowDiskSpaceChecks(false);
        m_display.AddTaskLine(QStringLiteral("Start erasing disk ") + RootPath + QStringLiteral(" (")
                                  + MethodCaption + QStringLiteral(")"),
                              0);
        RemoveTempFiles(MountPoint, *m_ops);
        Removable = Type == DriveType::Removable;
        // The free-space query goes to the volume's native root, in the system's code page.
        QueryPath = ToAnsiPath(MountPoint);
        query();
        ProgressDivisor = progressDivisorFor(TotalSize);
        BytesWritten = 0;
        m_display.AddTaskLine(QStringLiteral("Secure erasing disk ") + RootPath, 0);
        m_random.seedFromClock();
        FillWatch = std::make_unique<TssStopWatch>();
        if (auto passes = BuildPasses(Method, m_random))
            FillFreeSpace(*passes, passes->last());
    } catch (const WipeError &e) {
        m_outcome = Outcome::Failed;
        m_failure = QString::fromUtf8(e.what());
        m_display.AddTaskLine(m_failure, 1);
    }

    RemoveTempFiles(MountPoint, *m_ops);
    m_display.wipeWatch().Stop();
    m_display.AddTaskLine(QStringLiteral("Elapsed Time: ") + m_display.wipeWatch().ElapsedText(), 0);
    m_display.AddTaskLine(QStringLiteral("Completed."), 0);
    handOff(&TOblivoWiper::ShowFillResult);
    handOff(&TOblivoWiper::ShowWipeFinished);
    if (m_wasCancelled && m_outcome == Outcome::Completed)
        m_outcome = Outcome::Cancelled;
    if (FillWatch)
        FillWatch->Stop();
    FillWatch.reset();
    QThread::msleep(m_restorePauseMs);
    try {
        SetLowDiskSpaceChecks(true);
    } catch (const WipeError &e) {
        m_display.AddTaskLine(QString::fromUtf8(e.what()), 1);
    }
}

void TOblivoWiper::FillFreeSpace(const PassList &passes, int last)
{
    FillWatch->Reset();
    FillWatch->Start();
    int counter = 1;
    int64_t sinceReport = 0;
    const QString dirName = RootPath + QLatin1String(kTempDir);

    int error = 0;
    HandleGuard root(*m_ops, m_ops->openRoot(QFile::encodeName(MountPoint).toStdString(), error));
    if (root.get() == kNoHandle)
        throw WipeError(QStringLiteral("Cannot open %1: %2").arg(RootPath, errorText(error)).toStdString());
    if (const int rc = m_ops->makeDirectory(root.get(), kTempDir); rc != 0)
        throw WipeError(QStringLiteral("Cannot create directory %1: %2").arg(dirName, errorText(rc)).toStdString());
    HandleGuard dir(*m_ops, m_ops->openDirectory(root.get(), kTempDir, error));
    if (dir.get() == kNoHandle)
        throw WipeError(QStringLiteral("Cannot open directory %1: %2").arg(dirName, errorText(error)).toStdString());
    m_ops->setHiddenArchive(dir.get());

    query();
    ProgressDivisor = progressDivisorFor(TotalSize);
    ReportInterval = reportIntervalFor(Removable, ProgressDivisor);
    handOff(&TOblivoWiper::ShowFillStart);

    bool volumeFull = false;
    while (FreeAvailable > 0 && !volumeFull) {
        if (Cancelled)
            break;
        query();
        const QString name = tempFileName(counter);
        const QString fileName = dirName + QLatin1Char('\\') + name;
        const FileHandle file = m_ops->createFile(dir.get(), name.toStdString(), error);
        if (file == kNoHandle)
            throw WipeError(QStringLiteral("Cannot create file %1: %2").arg(fileName, errorText(error)).toStdString());
        ++m_filesCreated;
        // Closing counts the file and flushes it, on every way out.
        struct FileCloser {
            WipeFileOps &ops;
            FileHandle h;
            int &counter;
            ~FileCloser()
            {
                ++counter;
                ops.flush(h);
                ops.close(h);
            }
        } closer{*m_ops, file, counter};
        m_ops->setHiddenArchive(file);

        int64_t fileSize = 0;
        while (fileSize <= kFileSizeLimit && FreeAvailable > 0) {
            if (Cancelled)
                break;
            // The window ends where a report is due or the file reaches its limit, so
            // reports and file sizes fall where chunk-by-chunk writing puts them.
            const int64_t toReport = std::max<int64_t>(1, (ReportInterval - sinceReport + kChunkSize - 1) / kChunkSize);
            const int64_t toLimit = (kFileSizeLimit - fileSize) / kChunkSize + 1;
            const int64_t chunks = std::min<int64_t>({kPassWindowChunks, toReport, toLimit});
            int64_t length = chunks * kChunkSize;

            for (int i = 0; i <= last; ++i) {
                const int64_t n = m_ops->writeRepeated(file, passes.pass(i), kChunkSize, fileSize, length);
                if (n <= 0) {
                    if (n == 0 || WipeFileOps::isVolumeFull(int(n))) {
                        length = i == 0 ? 0 : length;
                        volumeFull = true;
                        break;
                    }
                    throw WipeError(QStringLiteral("Write error on %1: %2").arg(fileName, errorText(int(n))).toStdString());
                }
                if (n < length) {
                    // The volume is full: the later passes cover what the first one got.
                    length = n;
                    volumeFull = true;
                }
                if (i != last) {
                    const int rc = m_ops->flush(file);
                    if (rc != 0 && !WipeFileOps::isVolumeFull(rc))
                        throw WipeError(QStringLiteral("Write error on %1: %2").arg(fileName, errorText(rc)).toStdString());
                }
            }
            if (length <= 0)
                break;
            const int64_t written = (length + kChunkSize - 1) / kChunkSize * kChunkSize;
            fileSize += length;
            BytesWritten += written;
            sinceReport += written;
            if (sinceReport >= ReportInterval) {
                sinceReport = 0;
                const int rc = m_ops->flush(file);
                if (rc != 0 && !WipeFileOps::isVolumeFull(rc))
                    throw WipeError(QStringLiteral("Write error on %1: %2").arg(fileName, errorText(rc)).toStdString());
                query();
                handOff(&TOblivoWiper::ShowFillProgress);
            }
            if (volumeFull)
                break;
        }
    }
}

void RemoveTempFiles(const QString &mountPoint, WipeFileOps &ops)
{
    int error = 0;
    HandleGuard root(ops, ops.openRoot(QFile::encodeName(mountPoint).toStdString(), error));
    if (root.get() == kNoHandle)
        return;
    {
        HandleGuard dir(ops, ops.openDirectory(root.get(), kTempDir, error));
        if (dir.get() == kNoHandle)
            return; // absent, or not a real directory (a link is left alone)
        for (const std::string &name : ops.listFiles(dir.get()))
            ops.removeFile(dir.get(), name);
    }
    ops.removeDirectory(root.get(), kTempDir);
}

void RemoveTempFiles(QChar driveLetter)
{
    const VolumeTable table = VolumeTable::live();
    if (const Volume *v = table.byLetter(driveLetter))
        RemoveTempFiles(v->mountPoint);
}

QString lowDiskSpaceKey()
{
    return QStringLiteral("SOFTWARE/Microsoft/Windows/CurrentVersion/Policies/Explorer/NoLowDiskSpaceChecks");
}

void SetLowDiskSpaceChecks(bool restore)
{
    auto registry = openUserRegistry();
    if (restore)
        registry->remove(lowDiskSpaceKey());
    else
        registry->setValue(lowDiskSpaceKey(), 1);
    registry->sync();
    if (registry->status() != QSettings::NoError)
        throw WipeError(QStringLiteral("Cannot write the setting NoLowDiskSpaceChecks to %1")
                            .arg(registry->fileName())
                            .toStdString());
}

QByteArray ToAnsiPath(const QString &text)
{
    QStringEncoder encode(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encode(text);
    QStringDecoder decode(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QString back = decode(bytes);
    if (encode.hasError() || decode.hasError() || back != text)
        throw WipeError("Conversion from string to PAnsiChar failed!");
    return bytes;
}

} // namespace oblivo
