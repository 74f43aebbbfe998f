/*
 * Puts a volume back after a failed unmount or open, trying a FUSE helper before the kernel's own
 * driver. After mkntfs it also overwrites the NTFS volume serial in the boot sector and in its
 * copy. Both functions return an empty string on success and a sentence on failure.
 */
#include "formatter/remount.h"

#include "formatter/block_device.h"

#include "platform/linux/fuse_mount.h"

#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/random.h>
#include <unistd.h>

namespace oblivo::formatter {

QString mountAgain(const QString &device, const QString &mountPoint, const QString &fsName)
{
    // The FUSE drivers first: on this system the kernel may lack them, and the old mount
    // used them when it had to.
    const QString driver = fsName == QLatin1String("vfat") && kernelHas(fsName) ? QString()
                                                                               : linux_platform::fuseDriverFor(fsName);
    // Only vfat with kernel support skips the FUSE route; an empty driver or helper, or a helper
    // that exits non-zero, falls through to the kernel mount below.
    const QString helper = driver.isEmpty() ? QString() : systemTool(driver);
    if (!helper.isEmpty()) {
        QString out;
        if (runTool(helper, linux_platform::fuseMountArguments(driver, device, mountPoint), &out) == 0)
            return {};
    }
    // The kernel's NTFS driver is mounted as ntfs3; other probed names are passed unchanged, with
    // no flags or options.
    const QByteArray type = (fsName == QLatin1String("ntfs") ? QStringLiteral("ntfs3") : fsName).toLatin1();
    if (::mount(QFile::encodeName(device).constData(), QFile::encodeName(mountPoint).constData(), type.constData(), 0,
                nullptr)
        == 0)
        return {};
    return QStringLiteral("no driver could mount %1 (%2) at %3").arg(device, fsName, mountPoint);
}

QString giveNtfsFreshSerial(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open %1").arg(device);
    unsigned char boot[512];
    QString error;
    uint64_t serial = 0;
    // Nothing is written unless the OEM name at byte 3 reads as NTFS.
    if (::pread(fd, boot, sizeof boot, 0) != ssize_t(sizeof boot) || std::memcmp(boot + 3, "NTFS    ", 8) != 0) {
        error = QStringLiteral("no NTFS boot sector on %1").arg(device);
    } else if (::getrandom(&serial, sizeof serial, 0) != ssize_t(sizeof serial)) {
        error = QStringLiteral("no random serial");
    } else {
        // The 16-bit sector size at 0x0b and the 64-bit sector count at 0x28 are read
        // little-endian, with the loop taking the count's highest byte first.
        const uint64_t sectorSize = uint64_t(boot[0x0b]) | uint64_t(boot[0x0c]) << 8;
        uint64_t sectors = 0;
        for (int i = 7; i >= 0; --i)
            sectors = sectors << 8 | boot[0x28 + i];
        // The copy sits in the sector after the last one the volume counts.
        const uint64_t copyOffset = sectors * sectorSize;
        // The primary serial is written first. The copy is written only when size and count are
        // plausible, which keeps copyOffset from overflowing. When that check fails, the copy is
        // skipped without an error, and fdatasync still runs.
        if (::pwrite(fd, &serial, sizeof serial, 0x48) != ssize_t(sizeof serial))
            error = QStringLiteral("the boot sector could not be written");
        else if (sectorSize >= 512 && sectors > 0 && sectors < (uint64_t(1) << 48)
                 && ::pwrite(fd, &serial, sizeof serial, off_t(copyOffset + 0x48)) != ssize_t(sizeof serial))
            error = QStringLiteral("the boot sector copy could not be written");
        else if (::fdatasync(fd) != 0)
            error = QStringLiteral("the device did not take the serial");
    }
    ::close(fd);
    return error;
}

} // namespace oblivo::formatter
