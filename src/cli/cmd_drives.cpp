/*
 * Implements the "drives" subcommand of oblivo-cli. It reads the live volume table once and prints
 * each volume either as one tab-separated line or as an object in an indented JSON array. The
 * command registers itself during static initialisation through OBLIVO_CLI_COMMAND, which passes
 * its name, synopsis, help text and runDrives. Text fields are escaped only in the line format;
 * the JSON output carries the raw values and leaves quoting to the JSON writer.
 */
#include "cli/cli_command.h"
#include "base/byte_size.h"
#include "platform/volume_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace oblivo::cli {
namespace {

// Control characters (a newline in a mount point) would split a row: written as \xNN,
// and a backslash as \\, so that every row is one line with seven or eight fields.
QString escapeField(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QJsonObject driveObject(const Volume &v)
{
    return QJsonObject{
        {QStringLiteral("letter"), v.letterText()},
        {QStringLiteral("type"), driveTypeName(v.type)},
        {QStringLiteral("label"), v.label},
        {QStringLiteral("fileSystem"), v.fsDisplayName},
        {QStringLiteral("size"), double(v.size)},
        {QStringLiteral("deviceSize"), double(v.deviceSize)},
        {QStringLiteral("mountPoint"), v.mountPoint},
        {QStringLiteral("device"), v.device},
        {QStringLiteral("majorMinor"), v.deviceNumber ? deviceNumberText(v.deviceNumber) : QString()},
        {QStringLiteral("uuid"), v.uuid},
        {QStringLiteral("identity"), v.identity},
        {QStringLiteral("disk"), QJsonObject{{QStringLiteral("vendor"), v.disk.vendor},
                                             {QStringLiteral("model"), v.disk.model},
                                             {QStringLiteral("serial"), v.disk.serial},
                                             {QStringLiteral("bus"), v.disk.bus},
                                             {QStringLiteral("backingFile"), v.disk.backingFile}}},
        {QStringLiteral("system"), v.system},
    };
}

int runDrives(const QStringList &args)
{
    bool json = false;
    // Only --json is accepted, and repeating it changes nothing. The first other argument ends the
    // command with a usage error, and that argument is escaped so the message stays on one line.
    for (const QString &a : args) {
        if (a == QLatin1String("--json")) {
            json = true;
        } else {
            err() << "oblivo-cli drives: unknown argument " << escapeField(a) << "\n";
            return ExitUsage;
        }
    }
    const VolumeTable table = VolumeTable::live();
    if (json) {
        QJsonArray drives;
        for (const Volume &v : table.volumes())
            drives.append(driveObject(v));
        // An empty table prints an empty JSON array.
        out() << QJsonDocument(drives).toJson(QJsonDocument::Indented);
        return ExitOk;
    }
    // In text mode an empty table prints nothing and still succeeds.
    for (const Volume &v : table.volumes()) {
        // The label and file system show "-" when empty, and the size shows "-" when it is not
        // positive. The mount point and device are escaped but printed even when empty, so a field
        // can be blank.
        QStringList fields{v.letterText() + QLatin1Char(':'), driveTypeName(v.type),
                           v.label.isEmpty() ? QStringLiteral("-") : escapeField(v.label),
                           v.fsName.isEmpty() ? QStringLiteral("-") : escapeField(v.fsName),
                           v.size > 0 ? FormatByteSize(v.size) : QStringLiteral("-"),
                           escapeField(v.mountPoint), escapeField(v.device)};
        // The "system" field is added only for system volumes; all others stop after the device.
        if (v.system)
            fields << QStringLiteral("system");
        out() << fields.join(QLatin1Char('\t')) << "\n";
    }
    return ExitOk;
}

} // namespace

// The synopsis keeps at least two blanks between the usage and the description, as Command
// requires for the aligned overview.
OBLIVO_CLI_COMMAND("drives", "drives [--json]         list the lettered drives",
                   "Usage: oblivo-cli drives [--json]\n\n"
                   "Lists one drive per line, fields separated by tabs: letter, drive type\n"
                   "(fixed, removable, ramdisk, cdrom, remote, unknown), label, file system,\n"
                   "size, mount point, device, and \"system\" for a volume the system runs from\n"
                   "(mounted at /, /boot, /boot/efi, /usr, /var or /home, or backing swap).\n"
                   "A \"-\" stands for a field that is empty or unknown; control characters in a\n"
                   "field are written as \\xNN and a backslash as \\\\. Labels need root.\n\n"
                   "A drive keeps its letter while the volume exists: across unmount, mount at\n"
                   "another place and restarts (the bindings are kept per machine, by file-system\n"
                   "UUID). \"/\" is C:, /dev/fd0 and /dev/fd1 are A: and B:.\n\n"
                   "  --json   one object per drive: letter, type, label, fileSystem, size,\n"
                   "           deviceSize, mountPoint, device, majorMinor, uuid, identity,\n"
                   "           disk {vendor, model, serial, bus, backingFile}, system\n\n"
                   "Exit codes: 0 listed; 2 bad arguments.\n",
                   runDrives);

} // namespace oblivo::cli
