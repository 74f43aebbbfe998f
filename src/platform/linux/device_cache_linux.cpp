#include "platform/device_cache.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oblivo {

bool writesThroughDeviceCache(const QString &fsType)
{
    return fsType == QLatin1String("fuseblk") || fsType.startsWith(QLatin1String("fuse."));
}

int flushDeviceCache(const QString &device)
{
    // Read-only: nothing is written through this handle, only what is cached goes out.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -errno;
    struct stat st {};
    int rc = 0;
    if (::fstat(fd, &st) != 0)
        rc = -errno;
    else if (!S_ISBLK(st.st_mode))
        rc = -ENOTBLK;
    else if (::fdatasync(fd) != 0)
        rc = -errno;
    ::close(fd);
    return rc;
}

} // namespace oblivo
