#include "platform/low_disk_space.h"
#include "platform/user_registry.h"

#include <QThread>

namespace oblivo {

namespace {

const char kPolicyValue[] = "SOFTWARE/Microsoft/Windows/CurrentVersion/Policies/Explorer/NoLowDiskSpaceChecks";

QString notSaved(const QSettings &registry)
{
    return QStringLiteral("The setting NoLowDiskSpaceChecks was not saved to %1").arg(registry.fileName());
}

} // namespace

QString suppressLowDiskSpaceWarnings()
{
    auto registry = openUserRegistry();
    registry->setValue(QLatin1String(kPolicyValue), 1); // REG_DWORD
    registry->sync();
    return registry->status() == QSettings::NoError ? QString() : notSaved(*registry);
}

QString restoreLowDiskSpaceWarnings(int pauseMs)
{
    // Explorer reads the value late; removing it at once lets the warning of the full
    // volume through.
    if (pauseMs > 0)
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    auto registry = openUserRegistry();
    registry->remove(QLatin1String(kPolicyValue));
    registry->sync();
    return registry->status() == QSettings::NoError ? QString() : notSaved(*registry);
}

} // namespace oblivo
