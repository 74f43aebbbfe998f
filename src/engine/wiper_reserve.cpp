// After the fill: the free blocks the file system kept back from every file (ext4's
// reserve), written through the block device going by the file system's own map.
#include "engine/wiper.h"
#include "engine/wiper_parts.h"

#include "base/byte_size.h"
#include "engine/wipe_display.h"

#include <QFile>
#include <QLocale>

namespace oblivo {

namespace {

// Finds and overwrites the free space that the fill's files cannot reach, all through the reserve
// component, which gets one shared request shape from reserveRequest. The expected order is
// visible from the data: surveyReserve records the journal size and freeze time and returns block
// numbers, overwriteReserve writes those blocks while the root handle is closed, and cycleJournal
// relies on the journal size recorded by the survey. Refused results always become a
// not-the-chosen-volume error, while Failed results only add a warning line. sweepFreedDirectory
// writes one short-lived root file over the space the temporary directory's entries occupied.
constexpr int64_t kSweepUnit = 64 << 10;
// Bytes of directory entries one temporary file takes at most (exFAT: three of 32).
constexpr int64_t kEntryBytes = 96;

} // namespace

// Fields common to the survey, the write and the journal cycle; each caller adds passes, a stop
// check or a collect directory, and overwriteReserve clears root.
ReserveRequest FreeSpaceWiper::reserveRequest() const
{
    ReserveRequest request;
    request.root = m_root;
    request.mountPoint = QFile::encodeName(MountPoint).toStdString();
    request.pinnedDevice = DeviceNumber;
    request.patternSize = kChunkSize;
    return request;
}

std::vector<uint64_t> FreeSpaceWiper::surveyReserve()
{
    // Writing past the file system needs the volume pinned: without the identity the
    // user confirmed there is nothing to check the device against.
    if (DeviceNumber == 0 || m_root == kNoHandle)
        return {};
    checkStillMounted();
    ReserveRequest request = reserveRequest();
    request.collectDir = kTempDir;
    // The survey is bounded to an eighth of the free space.
    request.maxFreeShare = 0.125;
    ReserveResult result = m_reserve->survey(request);
    switch (result.status) {
    case ReserveResult::Status::Done:
        // Kept for the summary line in overwriteReserve and the size check in cycleJournal;
        // neither is set on any other outcome.
        m_frozenSeconds = result.seconds;
        m_journalBytes = result.journalBytes;
        return std::move(result.blocks);
    case ReserveResult::Status::Refused:
        throw notTheChosenVolume(QString::fromStdString(result.message));
    case ReserveResult::Status::Failed:
        // Level 1 marks this as a warning, and the empty result leaves nothing to overwrite.
        m_display.addTaskLine(QStringLiteral("Free space kept back by the file system was not overwritten: %1")
                                  .arg(QString::fromStdString(result.message)),
                              1);
        return {};
    default:
        return {};
    }
}

void FreeSpaceWiper::overwriteReserve(const PassList &passes, const std::vector<uint64_t> &blocks)
{
    checkStillMounted();
    ReserveRequest request = reserveRequest();
    request.root = kNoHandle;
    for (int i = 0; i < passes.count(); ++i)
        request.passes.push_back(passes.pass(i));
    request.stopRequested = [this] { return stopSeen(false); };
    // The volume is unmounted for the write: our own handle would keep it busy.
    closeRoot();
    const ReserveResult result = m_reserve->writeFree(request, blocks);
    const QString what = QString::fromStdString(result.message);
    try {
        openRoot(); // the pin is checked again on the volume now mounted there
    } catch (const WipeError &) {
        if (result.status == ReserveResult::Status::Done)
            throw;
        throw WipeError(what.toStdString());
    }
    switch (result.status) {
    case ReserveResult::Status::Done:
        break;
    case ReserveResult::Status::Refused:
        throw notTheChosenVolume(what);
    case ReserveResult::Status::Failed:
        m_display.addTaskLine(QStringLiteral("Free space kept back by the file system was not overwritten: %1").arg(what), 1);
        return;
    default:
        return;
    }
    // blocksWritten times blockSize, for example 1000 blocks of 4096 bytes is 4096000 bytes, added
    // to the running reserve total.
    const int64_t bytes = result.blocksWritten * result.blockSize;
    m_reserveBytes += bytes;
    const QLocale locale;
    m_display.addTaskLine(QStringLiteral("Free space kept back by the file system overwritten: %1 (%2 blocks); "
                                         "frozen %3 s, unmounted %4 s.")
                              .arg(FormatByteSize(bytes), locale.toString(result.blocksWritten),
                                   locale.toString(m_frozenSeconds, 'f', 2), locale.toString(result.seconds, 'f', 2)),
                          0);
}

void FreeSpaceWiper::cycleJournal(const PassList &passes, std::vector<uint64_t> &blocks)
{
    if (m_journalBytes <= 0 || m_root == kNoHandle)
        return;
    checkStillMounted();
    ReserveRequest request = reserveRequest();
    // Only the last pass is used for the journal.
    request.passes = {passes.pass(passes.last())};
    request.stopRequested = [this] { return stopSeen(false); };
    const ReserveResult result = m_reserve->cycleJournal(request, m_journalBytes);
    const QString what = QString::fromStdString(result.message);
    switch (result.status) {
    case ReserveResult::Status::Done:
        // The blocks the cycle reports are appended to the caller's list rather than replacing it.
        blocks.insert(blocks.end(), result.blocks.begin(), result.blocks.end());
        m_display.addTaskLine(QStringLiteral("The file system's journal overwritten: %1 sent through its %2 log in %3 s.")
                                  .arg(FormatByteSize(result.journalBytesLogged), FormatByteSize(result.journalBytes),
                                       QLocale().toString(result.seconds, 'f', 2)),
                              0);
        return;
    case ReserveResult::Status::Refused:
        throw notTheChosenVolume(what);
    case ReserveResult::Status::Failed:
        m_display.addTaskLine(QStringLiteral("The file system's journal was not overwritten: %1").arg(what), 1);
        return;
    default:
        return;
    }
}

void FreeSpaceWiper::sweepFreedDirectory(const PassList &passes)
{
    if (m_root == kNoHandle || m_filesCreated == 0)
        return;
    // A file with the sweep name already at the root means it belongs to someone else, so nothing
    // is written or removed.
    for (const std::string &name : m_ops->listFiles(m_root))
        if (name == kSweepFile)
            return; // not ours to overwrite
    // The fill's entries plus two more, rounded up to a whole 64 KiB unit, plus one extra unit.
    // For example, 10 files give 12 × 96 = 1152 bytes, which rounds up to 65536, for 131072 bytes
    // in total.
    const int64_t bytes = ((m_filesCreated + 2) * kEntryBytes + kSweepUnit - 1) / kSweepUnit * kSweepUnit + kSweepUnit;
    int error = 0;
    const FileHandle file = m_ops->createFile(m_root, kSweepFile, error);
    if (file == kNoHandle)
        return;
    for (int i = 0; i < passes.count(); ++i) {
        // A failed write or flush skips the remaining passes, but the file is still closed and
        // removed below.
        if (m_ops->writeRepeated(file, passes.pass(i), kChunkSize, 0, bytes) <= 0 || m_ops->flush(file) != 0)
            break;
    }
    m_ops->close(file);
    m_ops->removeFile(m_root, kSweepFile);
}

} // namespace oblivo
