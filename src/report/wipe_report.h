#pragma once
// The record of one wipe, fill or verification that a user keeps: what was erased, how,
// what the device received, what the read-back found and how it ended. The callers fill
// the struct; finish() decides the outcome; toJson() is the versioned document described
// in docs/report-schema.md.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace oblivo {

constexpr int kReportSchemaVersion = 1;

struct ReportDisk {
    QString device;  // the whole disk, /dev/sdb
    QString vendor;
    QString model;
    QString serial;
    QString bus;     // usb, sata, nvme, mmc, scsi, virtio, loop, ...
    int64_t size = 0;
    std::optional<bool> rotational; // false: flash (USB stick, SD card, SSD)
};

struct ReportVolume {
    QString label;
    QString fileSystem;
    QString uuid;
    int64_t clusterSize = 0;
    int64_t size = 0;
};

struct ReportPass {
    int number = 0;                    // from 1
    QString pattern;                   // "0x00", "0x92 0x49 0x24", "random 0x3C", ...
    int64_t bytesWritten = 0;          // through the file system
    std::optional<int64_t> deviceBytesWritten; // what the block device received meanwhile
};

struct ReportMismatch {
    int64_t first = 0;
    int64_t count = 0;
};

struct ReportVerification {
    QString status;           // "done", "stopped", "failed"
    QString error;
    QString expected;         // "0x00"
    QString fileSystem;
    QString volumeHandling;   // "remounted read-only", "unmounted", ...
    int64_t clusterSize = 0;
    int64_t unallocatedClusters = 0;
    int64_t clustersRead = 0;
    int64_t clustersMatching = 0;
    int64_t mismatchingClusters = 0;
    int64_t unreadableClusters = 0;
    double coverage = 0;      // percent
    int64_t mismatchRangeCount = 0;
    QList<ReportMismatch> mismatches; // the first 100
    int64_t bytesRead = 0;
    double seconds = 0;
    bool passed = false;
};

struct WipeReport {
    enum class Operation { Wipe, Fill, Verify };
    enum class Outcome { Erased, ErasedWithWarnings, Stopped, Failed };

    Operation operation = Operation::Wipe;
    QString toolName = QStringLiteral("Oblivo");
    QString toolVersion;
    QString hostName;
    QString user;
    QDateTime started;
    QDateTime ended;

    ReportDisk disk;
    QString letter;      // "E"
    QString mountPoint;
    QString volumeDevice; // the volume's own block device (/dev/sdb1); its counter gives the passes' device bytes
    ReportVolume before;
    ReportVolume after;
    bool formatted = false; // the volume was formatted before the fill

    int method = -1;
    QString methodName;
    int passesRequested = 0;
    int passesCompleted = 0;
    std::optional<uint32_t> randomSeed;
    QList<ReportPass> passes;
    std::optional<ReportVerification> verification;

    // Inputs of finish(): how the run ended before the outcome is judged.
    bool stopped = false;
    QString failure;

    // Set by finish().
    Outcome outcome = Outcome::Failed;
    QStringList reasons;

    // Judges the outcome from the figures and says why in reasons.
    void finish();
    double durationSeconds() const;
    bool flash() const { return disk.rotational.has_value() && !*disk.rotational; }
    // The honest limits of what was done, as sentences.
    QStringList scope() const;
    QJsonObject toJson() const;

    static QString outcomeText(Outcome outcome); // "Erased", "Erased with warnings", ...
    static QString operationText(Operation operation);
};

// Tool name and version, host, the invoking user and the start time.
WipeReport newReport(WipeReport::Operation operation);

// The PDF beside a JSON file: FILE.json -> FILE.pdf.
QString pdfPathFor(const QString &jsonPath);

// Writes the JSON document; empty on success, else why not.
QString writeReportJson(const WipeReport &report, const QString &path);

} // namespace oblivo
