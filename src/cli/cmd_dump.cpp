/*
 * Prints one raw cluster of a drive as a hex dump. runDump parses the drive and the cluster
 * number, finds the drive's letter and opens it through ClusterReader. It then selects the
 * cluster, reads one cluster and hands the buffer to HexLayout row by row. The reader's status is
 * checked after each step that sets it, and each failure is mapped to its own exit code.
 */
#include "cli/cli_command.h"
#include "rawdisk/drive_locator.h"
#include "rawdisk/raw_disk_access_component.h"
#include "rawdisk/hex_layout.h"

namespace oblivo::cli {
namespace {

int runDump(const QStringList &args)
{
    QString drive;
    QString clusterText;
    // Any argument that is neither a cluster option nor the first non-option word empties drive
    // and ends the loop. So a second drive, an unknown option or a trailing --cluster with no
    // value all end in the usage message.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cluster") && i + 1 < args.size())
            clusterText = args[++i];
        else if (args[i].startsWith(QLatin1String("--cluster=")))
            clusterText = args[i].mid(10);
        else if (drive.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            drive = args[i];
        else
            drive.clear(), i = args.size();
    }
    bool ok = false;
    // An absent or non-numeric value leaves ok false and gives the usage message; 0 is the first
    // cluster accepted.
    const qint64 cluster = clusterText.toLongLong(&ok);
    if (drive.isEmpty() || !ok || cluster < 0) {
        err() << "Usage: oblivo-cli dump DRIVE --cluster N   (N from 0)\n";
        return ExitUsage;
    }
    // letterFor gets the argument as typed. Only afterwards is drive replaced by driveName's form,
    // which every later message prints.
    const QChar letter = DriveLocator::letterFor(drive);
    drive = driveName(drive);
    if (letter.isNull()) {
        err() << "oblivo-cli dump: no such drive: " << drive << "\n";
        return ExitBadDrive;
    }
    ClusterReader disk;
    disk.setLogicalDrive(letter);
    if (disk.StatusCode() != ClusterReader::StatusSuccess) {
        err() << "oblivo-cli dump: " << drive << ": " << disk.StatusText() << "\n";
        return ExitBadDrive;
    }
    // A cluster size of zero or less is taken as no readable medium, and the message puts it down
    // to missing root rights.
    if (disk.ClusterSize() <= 0) {
        err() << "oblivo-cli dump: " << drive << ": no readable medium (reading a device needs root)\n";
        return ExitFailed;
    }
    disk.setClusterNumber(cluster);
    // A volume of 1000 clusters accepts 0 to 999, so cluster 1000 gets this message, showing "0 to
    // 999", and exit 1.
    if (disk.StatusCode() == ClusterReader::StatusClusterTooHigh) {
        err() << "oblivo-cli dump: " << drive << ": cluster " << cluster << " is beyond the volume (it has "
              << disk.TotalClusters() << " clusters, 0 to " << disk.TotalClusters() - 1 << ")\n";
        return ExitFailed;
    }
    disk.setClusterCount(1);
    disk.ReadDrive();
    if (disk.StatusCode() != ClusterReader::StatusSuccess) {
        err() << "oblivo-cli dump: " << drive << ": cluster " << cluster << ": " << disk.StatusText() << "\n";
        return ExitFailed;
    }
    const QByteArray &data = disk.DiskBuffer();
    // Per the help text a row holds 16 bytes, so a 4096-byte cluster prints 256 lines.
    const HexLayout layout(data.size());
    for (qint64 row = 0; row < layout.rowCount(); ++row)
        out() << layout.dumpLine(data, row) << '\n';
    return ExitOk;
}

} // namespace

// The command name, its one-line summary, its help text and runDump are handed together to
// OBLIVO_CLI_COMMAND.
OBLIVO_CLI_COMMAND("dump", "dump DRIVE --cluster N  one cluster of the drive as a hex dump",
                   "Usage: oblivo-cli dump DRIVE --cluster N\n\n"
                   "Reads cluster N of DRIVE raw and prints it 16 bytes a row: the offset from\n"
                   "the cluster's first byte in hex (0x...), the bytes in hex, and the bytes as\n"
                   "characters ('.' where not printable). Clusters are counted from the first\n"
                   "sector of the volume, so cluster 0 begins with the boot sector, and the last\n"
                   "one ends at the volume's end (number of clusters - 1). DRIVE is a\n"
                   "letter, a mount point or a block device path. Needs root.\n\n"
                   "Exit codes: 0 done, 1 unreadable medium, failed read or a cluster beyond\n"
                   "the volume, 2 usage, 3 no such drive.\n",
                   runDump);

} // namespace oblivo::cli
