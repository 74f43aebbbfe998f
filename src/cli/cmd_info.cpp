/*
 * Prints a drive's information rows as tab-separated name and value lines. runInfo finds the
 * drive's letter, opens it with ClusterReader and has decodeSelectedDrive turn what the reader
 * holds into rows. It prints those rows before judging whether the medium or the boot sector could
 * be read, so a failed read still leaves whatever rows were decoded on stdout.
 */
#include "cli/cli_command.h"
#include "rawdisk/drive_locator.h"
#include "rawdisk/raw_disk_access_component.h"
#include "rawdisk/drive_decoding.h"

namespace oblivo::cli {
namespace {

int runInfo(const QStringList &args)
{
    // Exactly one argument is taken, and one starting with '-' is a usage error.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
        err() << "Usage: oblivo-cli info DRIVE\n";
        return ExitUsage;
    }
    const QChar letter = DriveLocator::letterFor(args[0]);
    if (letter.isNull()) {
        err() << "oblivo-cli info: no such drive: " << args[0] << "\n";
        return ExitBadDrive;
    }
    ClusterReader disk;
    disk.setLogicalDrive(letter);
    if (disk.StatusCode() != ClusterReader::StatusSuccess) {
        err() << "oblivo-cli info: " << driveName(args[0]) << ": " << disk.StatusText() << "\n";
        return ExitBadDrive;
    }
    const DriveDecoding decoding = decodeSelectedDrive(disk);
    for (const InfoRow &row : decoding.rows)
        out() << row.name << '\t' << row.value << '\n';
    // Flushed so that the rows are written out before any error text goes to stderr.
    out().flush();
    // An empty file system name is read as no readable medium. This is checked before the boot
    // sector, so that case gets this message rather than the boot-sector one.
    if (disk.FileSystem().isEmpty()) {
        err() << "oblivo-cli info: " << driveName(args[0]) << ": no readable medium (reading a device needs root)\n";
        return ExitFailed;
    }
    if (decoding.bootSectorUnreadable) {
        err() << "oblivo-cli info: " << driveName(args[0]) << ": the boot sector cannot be read\n";
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

OBLIVO_CLI_COMMAND("info", "info DRIVE              the drive's information rows (label, serial, boot sector)",
                   "Usage: oblivo-cli info DRIVE\n\n"
                   "Prints the drive information rows of DRIVE, one per line, the name and the\n"
                   "value separated by a tab; a heading has an empty value. The boot sector\n"
                   "fields are shown for FAT, FAT32, exFAT and NTFS volumes, read raw from the\n"
                   "device. DRIVE is a letter (E or E:), a mount point, or a block device path\n"
                   "(also of a volume that is not mounted). Needs root to read the device.\n\n"
                   "Exit codes: 0 done, 1 no readable medium or unreadable boot sector,\n"
                   "2 usage, 3 no such drive.\n",
                   runInfo);

} // namespace oblivo::cli
