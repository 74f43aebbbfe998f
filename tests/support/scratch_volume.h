#pragma once
// A small real volume for tests: an image file with a file system, attached to a loop
// device and mounted under a scratch directory; everything is undone on destruction.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

namespace oblivo::test {

enum class ScratchFs { Tmpfs, Ext4, Ntfs, Exfat, Fat12, Fat16, Fat32, None };

struct ScratchOptions {
    ScratchFs fs = ScratchFs::Ext4;
    int64_t size = 32 << 20;
    QString label;
    QStringList mkfsArgs; // extra arguments for the mkfs tool
    bool attach = true;   // attach the image to a loop device
    bool mount = true;    // mount it (FAT through fusefat: no kernel driver here)
};

// An ext4 volume that stays byte for byte as it is while idle (no background
// initialisation after mounting), for tests that compare images before and after.
ScratchOptions quietExt4(const QString &label, int64_t size, bool mount);

class ScratchVolume {
public:
    explicit ScratchVolume(const ScratchOptions &options);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;

    // Empty when this machine can make such a volume; else why not (for QSKIP).
    static QString unavailableReason(const ScratchOptions &options);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString image() const { return m_image; }
    QString device() const { return m_device; }
    QString mountPoint() const { return m_mountPoint; }
    QString scratchDir() const { return m_dir.path(); }

    bool mount();
    bool unmount();
    // Unmounts and detaches the loop device now (the image stays until destruction).
    bool detach();
    // Marks the volume as mounted (or not) by someone else at its mount point.
    void setMounted(bool mounted) { m_mounted = mounted; }

    // Runs a program (no shell) and returns its exit code; output gets stdout+stderr.
    static int run(const QString &program, const QStringList &args, QString *output = nullptr,
                   int timeoutMs = 120000);

private:
    ScratchOptions m_options;
    QTemporaryDir m_dir;
    QString m_image, m_device, m_mountPoint, m_error;
    bool m_mounted = false;
};

// Skips the current QTest function when the volume cannot be made here.
#define OBLIVO_REQUIRE_SCRATCH(options)                                                   \
    do {                                                                                  \
        const QString reason_ = ::oblivo::test::ScratchVolume::unavailableReason(options); \
        if (!reason_.isEmpty())                                                           \
            QSKIP(qPrintable(reason_));                                                   \
    } while (false)

} // namespace oblivo::test
