#include "cli/cli_command.h"
#include "engine/byte_size.h"
#include "platform/volume_table.h"

namespace oblivo::cli {
namespace {

int runDrives(const QStringList &args)
{
    if (!args.isEmpty()) {
        err() << "oblivo-cli drives: takes no arguments\n";
        return ExitUsage;
    }
    const VolumeTable table = VolumeTable::live();
    for (const Volume &v : table.volumes()) {
        QStringList fields{v.letterText() + QLatin1Char(':'), driveTypeName(v.type),
                           v.label.isEmpty() ? QStringLiteral("-") : v.label,
                           v.fsName.isEmpty() ? QStringLiteral("-") : v.fsName,
                           v.size > 0 ? FormatByteSize(v.size) : QStringLiteral("-"),
                           v.mountPoint, v.device};
        if (v.system)
            fields << QStringLiteral("system");
        out() << fields.join(QLatin1Char('\t')) << "\n";
    }
    return ExitOk;
}

} // namespace

OBLIVO_CLI_COMMAND("drives", "drives                  list the lettered drives",
                   "Usage: oblivo-cli drives\n\n"
                   "Lists one drive per line, fields separated by tabs: letter, drive type\n"
                   "(fixed, removable, ramdisk, cdrom, remote, unknown), label, file system,\n"
                   "size, mount point, device, and \"system\" for a volume the system runs from\n"
                   "(mounted at /, /boot, /boot/efi, /usr, /var or /home, or backing swap).\n"
                   "A \"-\" stands for a field that is empty or unknown. Labels need root.\n",
                   runDrives);

} // namespace oblivo::cli
