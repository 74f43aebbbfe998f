/*
 * Turns the figures gathered during a wipe, fill or verification into a verdict and a versioned
 * JSON document. newReport() fills in the tool version, host, invoking user and start time.
 * Callers fill the rest, set stopped or failure, and then call finish(), which derives outcome and
 * reasons. toJson() and writeReportJson() serialise the result, with scope() adding fixed
 * sentences on what the operation did not cover. outcomeText() and operationText() supply wording
 * shared with the PDF, and pdfPathFor() names the PDF placed beside the JSON file.
 */
#include "report/wipe_report.h"

#include "report/report_folder.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSysInfo>

namespace oblivo {

namespace {

QJsonValue optionalInt(const std::optional<int64_t> &v)
{
    // An absent value becomes JSON null, so readers can tell "unknown" from 0.
    return v ? QJsonValue(double(*v)) : QJsonValue(QJsonValue::Null);
}

QJsonObject volumeJson(const ReportVolume &v)
{
    return {{QStringLiteral("label"), v.label},
            {QStringLiteral("fileSystem"), v.fileSystem},
            {QStringLiteral("uuid"), v.uuid},
            {QStringLiteral("clusterSize"), double(v.clusterSize)},
            {QStringLiteral("sizeBytes"), double(v.size)}};
}

QString isoTime(const QDateTime &t)
{
    // An unset time becomes an empty string. Valid times are UTC with milliseconds.
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

} // namespace

QString WipeReport::outcomeText(Outcome outcome)
{
    // There is no default case: Failed falls through to the return after the switch, which also
    // covers any value outside the enum.
    switch (outcome) {
    case Outcome::Erased: return QStringLiteral("Erased");
    case Outcome::ErasedWithWarnings: return QStringLiteral("Erased with warnings");
    case Outcome::Stopped: return QStringLiteral("Stopped");
    case Outcome::Failed: break;
    }
    return QStringLiteral("Failed");
}

QString WipeReport::operationText(Operation operation)
{
    switch (operation) {
    case Operation::Wipe: return QStringLiteral("wipe");
    case Operation::Fill: return QStringLiteral("fill");
    case Operation::Verify: break;
    }
    return QStringLiteral("verify");
}

double WipeReport::durationSeconds() const
{
    // Either time unset gives 0. Otherwise the milliseconds between them are divided, e.g. 90500
    // ms gives 90.5.
    if (!started.isValid() || !ended.isValid())
        return 0;
    return double(started.msecsTo(ended)) / 1000.0;
}

void WipeReport::finish()
{
    // Reasons are cleared first, so calling finish() again rebuilds them instead of duplicating
    // them.
    reasons.clear();
    // A failure overrides every other figure, and its text is the only reason given.
    if (!failure.isEmpty()) {
        outcome = Outcome::Failed;
        reasons << failure;
        return;
    }
    const bool writes = operation != Operation::Verify;
    // A stop is recognised either from the flag or from a verification whose status is "stopped".
    // It is judged before passes and verification figures are looked at.
    if (stopped || (verification && verification->status == QLatin1String("stopped"))) {
        outcome = Outcome::Stopped;
        if (writes)
            reasons << QStringLiteral("Stopped by the user after %1 of %2 passes.").arg(passesCompleted).arg(passesRequested);
        else
            reasons << QStringLiteral("Stopped by the user before every free cluster was read.");
        return;
    }
    // Starts as Erased and is downgraded at the end if any reason was gathered. For example, 2 of
    // 3 passes yields one reason and so ErasedWithWarnings.
    outcome = Outcome::Erased;
    if (writes && passesCompleted < passesRequested)
        reasons << QStringLiteral("Only %1 of %2 passes were completed.").arg(passesCompleted).arg(passesRequested);
    if (!verification) {
        // A run without a verification always gets this reason, so it can never end as plain
        // Erased.
        reasons << QStringLiteral("The free space was not verified after the last pass.");
    } else if (verification->status == QLatin1String("failed")) {
        reasons << QStringLiteral("The verification failed: %1").arg(verification->error);
    } else {
        const ReportVerification &v = *verification;
        if (v.mismatchingClusters > 0) {
            QString first;
            if (!v.mismatches.isEmpty())
                first = QStringLiteral(" (the first at cluster %1)").arg(v.mismatches.first().first);
            // For example, 5 clusters in 2 ranges, expected "0x00", first range at 1234 reads "5
            // unallocated clusters in 2 ranges do not hold 0x00 (the first at cluster 1234)."
            reasons << QStringLiteral("%1 unallocated clusters in %2 ranges do not hold %3%4.")
                           .arg(v.mismatchingClusters).arg(v.mismatchRangeCount).arg(v.expected, first);
        }
        if (v.unreadableClusters > 0)
            reasons << QStringLiteral("%1 unallocated clusters could not be read.").arg(v.unreadableClusters);
        // A short read is reported only when nothing else went wrong. For example, 900 of 1000
        // clusters read cleanly gives "Only 900 of 1000 ...".
        if (v.mismatchingClusters == 0 && v.unreadableClusters == 0 && v.clustersRead < v.unallocatedClusters)
            reasons << QStringLiteral("Only %1 of %2 unallocated clusters were read.").arg(v.clustersRead).arg(v.unallocatedClusters);
    }
    if (!reasons.isEmpty())
        outcome = Outcome::ErasedWithWarnings;
}

QStringList WipeReport::scope() const
{
    QStringList lines;
    // "one volume (E:)" when a letter is known, otherwise just "one volume".
    const QString volume = letter.isEmpty() ? QStringLiteral("one volume") : QStringLiteral("one volume (%1:)").arg(letter);
    if (operation == Operation::Verify)
        lines << QStringLiteral("Scope: the free space of %1 was read back raw and compared; nothing was written.").arg(volume);
    else
        lines << QStringLiteral("Scope: the free space of %1 was overwritten through its file system%2. Other volumes "
                                "and partitions of the disk, and the areas the file system keeps for its own "
                                "structures, were not overwritten by the fill.")
                     .arg(volume, formatted ? QStringLiteral(", after a format") : QString());
    // The flash warning is added only when the media is known to be non-rotational; an unknown
    // rotational flag adds nothing.
    if (flash())
        lines << QStringLiteral("This is flash media (a USB stick, SD card or SSD). Wear levelling can keep old copies "
                                "of data in blocks that no file system write reaches. The device's own sanitize or "
                                "secure-erase command (ATA SANITIZE or SECURITY ERASE UNIT, NVMe Sanitize or Format "
                                "with secure erase, SCSI SANITIZE) is the stronger measure.");
    return lines;
}

QJsonObject WipeReport::toJson() const
{
    QJsonArray passList;
    for (const ReportPass &p : passes)
        passList.append(QJsonObject{{QStringLiteral("number"), p.number},
                                    {QStringLiteral("pattern"), p.pattern},
                                    {QStringLiteral("bytesWritten"), double(p.bytesWritten)},
                                    {QStringLiteral("deviceBytesWritten"), optionalInt(p.deviceBytesWritten)}});
    // Stays JSON null when no verification was recorded.
    QJsonValue verify(QJsonValue::Null);
    if (verification) {
        const ReportVerification &v = *verification;
        QJsonArray ranges;
        // Ranges are stored as first plus count; the JSON also gives the inclusive last cluster.
        // First 10 with count 3 gives lastCluster 12.
        for (const ReportMismatch &m : v.mismatches)
            ranges.append(QJsonObject{{QStringLiteral("firstCluster"), double(m.first)},
                                      {QStringLiteral("lastCluster"), double(m.first + m.count - 1)},
                                      {QStringLiteral("clusters"), double(m.count)}});
        verify = QJsonObject{{QStringLiteral("status"), v.status},
                             {QStringLiteral("error"), v.error},
                             {QStringLiteral("expected"), v.expected},
                             {QStringLiteral("fileSystem"), v.fileSystem},
                             {QStringLiteral("volumeHandling"), v.volumeHandling},
                             {QStringLiteral("clusterSize"), double(v.clusterSize)},
                             {QStringLiteral("unallocatedClusters"), double(v.unallocatedClusters)},
                             {QStringLiteral("clustersRead"), double(v.clustersRead)},
                             {QStringLiteral("clustersMatching"), double(v.clustersMatching)},
                             {QStringLiteral("mismatchingClusters"), double(v.mismatchingClusters)},
                             {QStringLiteral("unreadableClusters"), double(v.unreadableClusters)},
                             {QStringLiteral("coveragePercent"), v.coverage},
                             {QStringLiteral("mismatchRangeCount"), double(v.mismatchRangeCount)},
                             {QStringLiteral("mismatchRanges"), ranges},
                             {QStringLiteral("bytesRead"), double(v.bytesRead)},
                             {QStringLiteral("seconds"), v.seconds},
                             {QStringLiteral("passed"), v.passed}};
    }
    // An unknown rotational flag is written as null, not false.
    const QJsonValue rotational = disk.rotational ? QJsonValue(*disk.rotational) : QJsonValue(QJsonValue::Null);
    // Top-level document tagged with the schema name and kReportSchemaVersion. The random seed,
    // when present, is written as eight zero-padded lowercase hex digits, e.g. 0x3c becomes
    // "0x0000003c".
    return {
        {QStringLiteral("schema"), QStringLiteral("oblivo-wipe-report")},
        {QStringLiteral("schemaVersion"), kReportSchemaVersion},
        {QStringLiteral("operation"), operationText(operation)},
        {QStringLiteral("tool"), QJsonObject{{QStringLiteral("name"), toolName}, {QStringLiteral("version"), toolVersion}}},
        {QStringLiteral("host"), hostName},
        {QStringLiteral("user"), user},
        {QStringLiteral("startTime"), isoTime(started)},
        {QStringLiteral("endTime"), isoTime(ended)},
        {QStringLiteral("durationSeconds"), durationSeconds()},
        {QStringLiteral("disk"), QJsonObject{{QStringLiteral("device"), disk.device},
                                             {QStringLiteral("vendor"), disk.vendor},
                                             {QStringLiteral("model"), disk.model},
                                             {QStringLiteral("serial"), disk.serial},
                                             {QStringLiteral("bus"), disk.bus},
                                             {QStringLiteral("sizeBytes"), double(disk.size)},
                                             {QStringLiteral("rotational"), rotational}}},
        {QStringLiteral("volume"), QJsonObject{{QStringLiteral("letter"), letter},
                                               {QStringLiteral("mountPoint"), mountPoint},
                                               {QStringLiteral("device"), volumeDevice},
                                               {QStringLiteral("formatted"), formatted},
                                               {QStringLiteral("before"), volumeJson(before)},
                                               {QStringLiteral("after"), volumeJson(after)}}},
        {QStringLiteral("method"), QJsonObject{{QStringLiteral("index"), method},
                                               {QStringLiteral("name"), methodName},
                                               {QStringLiteral("passesRequested"), passesRequested},
                                               {QStringLiteral("passesCompleted"), passesCompleted},
                                               {QStringLiteral("randomSeed"),
                                                randomSeed ? QJsonValue(QStringLiteral("0x%1").arg(*randomSeed, 8, 16, QLatin1Char('0')))
                                                           : QJsonValue(QJsonValue::Null)}}},
        {QStringLiteral("passes"), passList},
        {QStringLiteral("verification"), verify},
        {QStringLiteral("outcome"), outcomeText(outcome)},
        {QStringLiteral("reasons"), QJsonArray::fromStringList(reasons)},
        {QStringLiteral("scope"), QJsonArray::fromStringList(scope())},
    };
}

WipeReport newReport(WipeReport::Operation operation)
{
    WipeReport r;
    r.operation = operation;
    // The application's version is used when it is set; otherwise the compile-time OBLIVO_VERSION
    // is used.
    r.toolVersion = QCoreApplication::applicationVersion();
    if (r.toolVersion.isEmpty())
        r.toolVersion = QStringLiteral(OBLIVO_VERSION);
    r.hostName = QSysInfo::machineHostName();
    // On Linux the name is the user who elevated the program rather than root.
    r.user = invokingUser().name;
    // Only the start time is set here; callers set the end time.
    r.started = QDateTime::currentDateTimeUtc();
    return r;
}

QString writeReportJson(const WipeReport &report, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing report in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    // The write result is not checked here, because a failed write makes commit() fail.
    f.write(QJsonDocument(report.toJson()).toJson(QJsonDocument::Indented));
    if (!f.commit())
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    return {};
}

QString pdfPathFor(const QString &jsonPath)
{
    QString base = jsonPath;
    // ".json" is matched case-insensitively: "run.JSON" gives "run.pdf", while "run.txt" gives
    // "run.txt.pdf".
    if (base.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        base.chop(5);
    return base + QStringLiteral(".pdf");
}

} // namespace oblivo
