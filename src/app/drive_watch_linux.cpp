#include "app/drive_watch.h"

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace oblivo {

struct DriveWatch::Impl {
    int mountinfoFd = -1;
    QSocketNotifier *mounts = nullptr;
    QFileSystemWatcher *devices = nullptr;
    QTimer *settle = nullptr;
};

DriveWatch::DriveWatch(QObject *parent)
    : QObject(parent)
    , m_impl(new Impl)
{
    m_impl->settle = new QTimer(this);
    m_impl->settle->setSingleShot(true);
    m_impl->settle->setInterval(300);
    connect(m_impl->settle, &QTimer::timeout, this, &DriveWatch::changed);

    // The kernel flags the mount table with POLLPRI when something is mounted or
    // unmounted; polling the file clears the flag.
    m_impl->mountinfoFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_impl->mountinfoFd >= 0) {
        m_impl->mounts = new QSocketNotifier(m_impl->mountinfoFd, QSocketNotifier::Exception, this);
        connect(m_impl->mounts, &QSocketNotifier::activated, m_impl->settle, qOverload<>(&QTimer::start));
    }
    // Block devices come and go as nodes in /dev.
    m_impl->devices = new QFileSystemWatcher(this);
    m_impl->devices->addPath(QStringLiteral("/dev"));
    connect(m_impl->devices, &QFileSystemWatcher::directoryChanged, m_impl->settle,
            qOverload<>(&QTimer::start));
}

DriveWatch::~DriveWatch()
{
    delete m_impl->mounts;
    m_impl->mounts = nullptr;
    if (m_impl->mountinfoFd >= 0)
        ::close(m_impl->mountinfoFd);
    delete m_impl;
}

} // namespace oblivo
