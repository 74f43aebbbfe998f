#pragma once
// The few things the console formatter does to a block device and its mounts.
#include "formatter/format_request.h"
#include "formatter/old_metadata.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace oblivo::formatter {

// Every mount point of the file system on device (bind mounts included), deepest first.
QStringList mountPointsOf(const QString &device, const QString &mountinfo);

// True when the block device carries another device (device mapper, md) on top of it.
bool hasHolders(const QString &device);

// A system tool by name, looked up in the system directories only; empty when missing.
QString systemTool(const QString &name);

// True when the running kernel has a driver for the file system type.
bool kernelHas(const QString &fsType);

// Runs a program without a shell; returns its exit code (-1 when it did not run).
int runTool(const QString &program, const QStringList &args, QString *output);

// Unmounts every mount of device and waits until it can be opened exclusively.
bool unmountAll(const QString &device, QString *error);

class BlockDevice {
public:
    ~BlockDevice();
    // Opens the device exclusively for writing (fails while it is mounted).
    bool open(const QString &path, QString *error);
    void close();
    int64_t size() const { return m_size; }
    int fd() const { return m_fd; }

    // Writes zeros over the extents and flushes them to the device; progress gets the
    // bytes done and the total.
    // stopped, when given, is asked between blocks; a stop ends the zeroing with false and
    // an empty error.
    bool zero(const QList<Extent> &extents, const std::function<void(int64_t, int64_t)> &progress,
              QString *error, const std::function<bool()> &stopped = {});

private:
    int m_fd = -1;
    int64_t m_size = 0;
};

// Makes the file system on device; output gets the tool's messages.
bool makeFileSystem(FileSystem fs, const QString &device, int64_t size, const QString &label,
                    QString *output);

// Mounts device at mountPoint with a driver for fs: the kernel's where it has one, else
// the FUSE driver. Empty on success, else why not.
QString mountFileSystem(FileSystem fs, const QString &device, const QString &mountPoint);

} // namespace oblivo::formatter
