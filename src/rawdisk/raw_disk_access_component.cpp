#include "rawdisk/raw_disk_access_component.h"
#include "rawdisk/drive_locator.h"

#include <QLocale>

namespace oblivo {

ClusterReader::ClusterReader(QObject *owner) : QObject(owner)
{
    DriveLocator::install();
    m_stream.setBuffer(&m_bytes);
    m_stream.open(QIODevice::ReadOnly);
    setStatus(StatusReady);
}

ClusterReader::~ClusterReader() = default;

QString ClusterReader::statusTextFor(int code)
{
    switch (code) {
    case StatusReady: return QStringLiteral("Ready.");
    case StatusNoDrive: return QStringLiteral("Drive not selected first.");
    case StatusBadDrive: return QStringLiteral("Bad drive ID or drive not responding.");
    case StatusClusterTooHigh: return QStringLiteral("Cluster number too high.");
    case StatusNoCount: return QStringLiteral("No cluster or sector count provided.");
    case StatusReadFailed: return QStringLiteral("Read failed.");
    case StatusReading: return QStringLiteral("Reading...");
    case StatusSuccess: return QStringLiteral("Success!");
    }
    return {};
}

void ClusterReader::setStatus(int code)
{
    m_statusCode = code;
    m_statusText = statusTextFor(code);
}

void ClusterReader::setLogicalDrive(QChar letter)
{
    const QString upper = QLocale().toUpper(QString(letter));
    m_letter = upper.isEmpty() ? letter : upper.at(0);
    m_driveNumber = quint8(m_letter.unicode() - 64);
    // The drive is looked up afresh on every selection (a medium may have come or gone).
    DriveLocator::refresh();
    const char c = m_letter.unicode() < 128 ? char(m_letter.unicode()) : '\0';
    const int type = rawdisk::GetDriveTypeOf(c);
    if (type == 0 || type == 1) {
        setStatus(StatusBadDrive);
        m_letter = QChar();
        m_driveNumber = 0;
        return;
    }
    m_geometry = rawdisk::GetDiskGeometry(c);
    m_identity = rawdisk::GetMediaIdentifier(c);
    setStatus(StatusSuccess);
}

void ClusterReader::sizeBuffer()
{
    // Every sizing zeroes, also at an unchanged length, so no earlier read survives.
    const qint64 size = qint64(m_geometry.ClusterSize);
    qint64 n = 0;
    if (size > 0 && m_clusterCount <= kMaxBufferBytes / size)
        n = m_clusterCount * size;
    m_bytes.fill('\0', n);
}

void ClusterReader::setClusterNumber(qint64 value)
{
    if (m_letter.isNull()) {
        setStatus(StatusNoDrive);
        return;
    }
    // Clusters are numbered from 0: the count itself is the first one past the volume.
    // Cluster 0 stays selectable without a geometry; its read then fails.
    if (value > 0 && value >= m_geometry.TotalClusters) {
        setStatus(StatusClusterTooHigh);
        return;
    }
    m_clusterNumber = value;
    if (m_clusterCount > 0)
        sizeBuffer();
    setStatus(StatusSuccess);
}

void ClusterReader::setClusterCount(qint64 value)
{
    if (m_letter.isNull()) {
        setStatus(StatusNoDrive);
        return;
    }
    m_clusterCount = value;
    if (value > 0)
        sizeBuffer();
    setStatus(StatusSuccess);
}

void ClusterReader::ReadDrive()
{
    if (m_clusterCount == 0) {
        setStatus(StatusNoCount);
        return;
    }
    setStatus(StatusReading);
    // A negative number or count would address other sectors once made unsigned: refused.
    const bool ok = m_clusterNumber >= 0 && m_clusterCount > 0
        && rawdisk::ReadClusters(m_driveNumber, quint64(m_clusterNumber), quint64(m_clusterCount),
                                 m_bytes.data(), size_t(m_bytes.size()));
    setStatus(ok ? StatusSuccess : StatusReadFailed);
}

} // namespace oblivo
