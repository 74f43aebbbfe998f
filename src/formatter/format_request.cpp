/*
 * Parses format-style command-line arguments into a FormatRequest. The request is reset first,
 * then each argument is taken either as the single drive letter or as a case-insensitive slash
 * option. A drive and a /FS: value are both required, and the first bad argument stops parsing
 * with an error message.
 */
#include "formatter/format_request.h"

namespace oblivo::formatter {

bool parseFormatArguments(const QStringList &args, FormatRequest *r, QString *error)
{
    *r = FormatRequest{};
    bool haveDrive = false, haveFs = false;
    for (const QString &arg : args) {
        if (arg.isEmpty())
            continue;
        // A path ("/dev/sdb1", "/media/stick") is no drive and no option; a label may hold
        // a slash ("/v:A/B") and is still the label option.
        const bool valued = arg.startsWith(QLatin1String("/V:"), Qt::CaseInsensitive)
            || arg.startsWith(QLatin1String("/FS:"), Qt::CaseInsensitive);
        // A path is a leading slash with another slash after it, such as "/dev/sdb1". "/Q" is not
        // a path, and "/V:A/B" is exempt because it is a valued option.
        const bool path = !valued && arg.startsWith(QLatin1Char('/')) && arg.indexOf(QLatin1Char('/'), 1) > 0;
        if (!arg.startsWith(QLatin1Char('/')) || path) {
            // Only a lettered drive: "E:" (a trailing backslash is tolerated).
            QString d = arg;
            if (d.endsWith(QLatin1Char('\\')))
                d.chop(1);
            // A second drive, a path, or anything other than a letter followed by a colon is
            // rejected. For example, "e:\" becomes "e:" and is stored as 'E'.
            if (path || haveDrive || d.size() != 2 || d[1] != QLatin1Char(':')
                || !(d[0].toUpper() >= QLatin1Char('A') && d[0].toUpper() <= QLatin1Char('Z'))) {
                *error = QStringLiteral("Invalid drive - %1 (give a drive letter such as E:)").arg(arg);
                return false;
            }
            r->letter = d[0].toUpper();
            haveDrive = true;
            continue;
        }
        const QString upper = arg.toUpper();
        if (upper.startsWith(QLatin1String("/FS:"))) {
            // The value keeps the argument's original case; only the prefix match ignores case.
            if (const auto fs = fs::fileSystemFromName(arg.mid(4))) {
                r->fs = *fs;
            } else {
                *error = QStringLiteral("The file system %1 is not supported (%2).")
                             .arg(arg.mid(4), fs::fileSystemNames().join(QStringLiteral(", ")));
                return false;
            }
            // A repeated /FS: simply overwrites the earlier one.
            haveFs = true;
        } else if (upper.startsWith(QLatin1String("/V:"))) {
            r->labelGiven = true;
            // "/V:" with nothing after it still counts as a given, empty label.
            r->label = arg.mid(3);
        } else if (upper == QLatin1String("/Q")) {
            r->quick = true;
        } else if (upper == QLatin1String("/X")) {
            r->forceDismount = true;
        } else if (upper == QLatin1String("/Y")) {
            r->noPrompt = true;
        } else {
            *error = QStringLiteral("Invalid parameter - %1").arg(arg);
            return false;
        }
    }
    if (!haveDrive) {
        *error = QStringLiteral("Required parameter missing - drive");
        return false;
    }
    if (!haveFs) {
        *error = QStringLiteral("Required parameter missing - /FS:");
        return false;
    }
    return true;
}

} // namespace oblivo::formatter
