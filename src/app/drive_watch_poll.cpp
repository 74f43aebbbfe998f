#include "app/drive_watch.h"

#include <QTimer>

namespace oblivo {

// Platforms without a change notice here: look again every few seconds.
struct DriveWatch::Impl {
};

DriveWatch::DriveWatch(QObject *parent)
    : QObject(parent)
    , m_impl(new Impl)
{
    auto *timer = new QTimer(this);
    timer->setInterval(3000);
    connect(timer, &QTimer::timeout, this, &DriveWatch::changed);
    timer->start();
}

DriveWatch::~DriveWatch()
{
    delete m_impl;
}

} // namespace oblivo
