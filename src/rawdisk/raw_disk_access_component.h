/*
 * Selects a drive by letter, caches its geometry and identity, then reads runs of its clusters
 * into one byte array that is also exposed as a read-only QBuffer. Calls must come in order:
 * setLogicalDrive first, since the cluster setters refuse with StatusNoDrive until a drive is
 * held. Next come setClusterCount and setClusterNumber, which size and zero the array from the
 * cached ClusterSize. Last comes ReadDrive, which fills the array through rawdisk::ReadClusters.
 * No call returns a result; each one records its outcome as a status code and its text.
 */
#pragma once
// Selects a logical drive by letter, caches its geometry and identity, and reads runs of
// clusters of it into one owned buffer. Never raises: every outcome is StatusCode and
// StatusText.
#include "rawdisk/raw_disk_access.h"

#include <QBuffer>
#include <QByteArray>
#include <QChar>
#include <QObject>
#include <QString>

namespace oblivo {

class ClusterReader : public QObject {
    Q_OBJECT
public:
    // The codes are not contiguous; statusTextFor gives an empty text for any value outside this
    // list.
    enum Status : int {
        StatusReady = 0,
        StatusNoDrive = 1,
        StatusBadDrive = 2,
        StatusClusterTooHigh = 10,
        StatusNoCount = 30,
        StatusReadFailed = 5000,
        StatusReading = 9997,
        StatusSuccess = 9999,
    };
    // A buffer larger than this is not allocated; a read into it then fails (5000).
    static constexpr qint64 kMaxBufferBytes = qint64(256) << 20;

    explicit ClusterReader(QObject *owner = nullptr);
    ~ClusterReader() override;

    QChar LogicalDrive() const { return m_letter; }
    void setLogicalDrive(QChar letter);
    quint8 DriveNumber() const { return m_driveNumber; }

    qint32 ClusterSize() const { return m_geometry.ClusterSize; }
    qint32 SectorSize() const { return m_geometry.SectorSize; }
    qint32 SectorsPerCluster() const { return m_geometry.SectorsPerCluster; }
    qint64 TotalClusters() const { return m_geometry.TotalClusters; }
    qint64 FreeClusters() const { return m_geometry.FreeClusters; }
    qint64 TotalDiskSpace() const { return m_geometry.TotalDiskSpace; }
    qint64 FreeDiskSpace() const { return m_geometry.FreeDiskSpace; }

    qint64 SerialNumber() const { return qint64(m_identity.SerialNumber); }
    QString VolumeName() const { return QString::fromStdString(m_identity.VolumeName); }
    QString FileSystem() const { return QString::fromStdString(m_identity.FileSystem); }

    qint64 ClusterNumber() const { return m_clusterNumber; }
    void setClusterNumber(qint64 value);
    qint64 ClusterCount() const { return m_clusterCount; }
    void setClusterCount(qint64 value);

    // The stream wraps m_bytes and is opened once in the constructor, so it sees each resize and
    // refill that sizeBuffer makes.
    QBuffer *DiskBufferStream() { return &m_stream; }
    const QByteArray &DiskBuffer() const { return m_bytes; }

    int StatusCode() const { return m_statusCode; }
    QString StatusText() const { return m_statusText; }

    void ReadDrive();

    static QString statusTextFor(int code);

private:
    void setStatus(int code);
    void sizeBuffer();

    QChar m_letter;
    // The drive number is the letter's code minus 64, so 'C' (67) gives 3; it is 0 while no valid
    // drive is held.
    quint8 m_driveNumber = 0;
    rawdisk::DiskGeometry m_geometry;
    rawdisk::MediaIdentity m_identity;
    qint64 m_clusterNumber = 0;
    // A count of 0 means no count has been given. The buffer holds count times ClusterSize bytes,
    // so 8 clusters of 4096 bytes give 32768.
    qint64 m_clusterCount = 0;
    QByteArray m_bytes;
    QBuffer m_stream;
    int m_statusCode = StatusReady;
    QString m_statusText;
};

} // namespace oblivo
