/*
 * Emits DriveWatch::changed on Windows when volumes arrive or leave or drive letters change. Two
 * sources feed one single-shot 300 ms settle timer: a native event filter watching volume
 * broadcasts, and a 2 s poll of the drive-letter bit mask. Each trigger restarts the timer, so a
 * burst of changes gives one signal 300 ms after the last. The filter is installed in the
 * constructor and removed in the destructor before it is deleted.
 */
#include "app/drive_watch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <windows.h>

#include <dbt.h>

namespace oblivo {

namespace {
// Volumes arriving or leaving are broadcast to every top-level window as WM_DEVICECHANGE.
class DeviceChangeFilter final : public QAbstractNativeEventFilter {
public:
    explicit DeviceChangeFilter(QTimer *settle) : m_settle(settle) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // Only plain Windows messages are looked at; other event types pass untouched.
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_DEVICECHANGE
            && (msg->wParam == DBT_DEVICEARRIVAL || msg->wParam == DBT_DEVICEREMOVECOMPLETE)) {
            const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(msg->lParam);
            // Broadcasts for anything other than a volume are ignored. The start is queued rather
            // than called from inside the message handling.
            if (header && header->dbch_devicetype == DBT_DEVTYP_VOLUME)
                QMetaObject::invokeMethod(m_settle, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        }
        // Always false, so Qt and every other filter still see each message.
        return false;
    }

private:
    QTimer *m_settle;
};
} // namespace

struct DriveWatch::Impl {
    QTimer *settle = nullptr;
    QTimer *poll = nullptr;
    // The mask last seen, one bit per drive letter; the poll compares against it and stores each
    // change.
    DWORD letters = 0;
    DeviceChangeFilter *filter = nullptr;
};

DriveWatch::DriveWatch(QObject *parent)
    : QObject(parent)
    , m_impl(new Impl)
{
    m_impl->settle = new QTimer(this);
    m_impl->settle->setSingleShot(true);
    m_impl->settle->setInterval(300);
    connect(m_impl->settle, &QTimer::timeout, this, &DriveWatch::changed);

    m_impl->filter = new DeviceChangeFilter(m_impl->settle);
    // Without an application object there is no filter, and only the poll notices changes.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installNativeEventFilter(m_impl->filter);

    // Letters assigned or dropped without a broadcast (subst, network drives) show in
    // the drive bit mask.
    m_impl->letters = GetLogicalDrives();
    m_impl->poll = new QTimer(this);
    m_impl->poll->setInterval(2000);
    connect(m_impl->poll, &QTimer::timeout, this, [this] {
        const DWORD now = GetLogicalDrives();
        if (now != m_impl->letters) {
            m_impl->letters = now;
            m_impl->settle->start();
        }
    });
    m_impl->poll->start();
}

DriveWatch::~DriveWatch()
{
    // Removed before it is deleted, so the application never calls a destroyed filter.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_impl->filter);
    delete m_impl->filter;
    delete m_impl;
}

} // namespace oblivo
