/*
 * Checks FAT labels and builds the mkfs.fat command line, choosing FAT12, FAT16 or FAT32.
 */
#include "fs/file_system.h"

namespace oblivo::fs::fat {

LabelCheck checkLabel(const QString &label)
{
    LabelCheck c;
    // The checks run in this order: non-ASCII first, then forbidden punctuation, then length. A
    // long label with a bad character is reported for the character.
    for (QChar ch : label) {
        if (ch.unicode() > 0x7e) {
            c.reason = QStringLiteral("FAT labels take plain ASCII characters only");
            return c;
        }
        if (QStringLiteral("\"*+,./:;<=>?[\\]|").contains(ch)) {
            c.reason = QStringLiteral("the character %1 is not allowed").arg(ch);
            return c;
        }
    }
    if (label.size() > 11) {
        c.reason = QStringLiteral("FAT labels have at most 11 characters");
        return c;
    }
    // Only ASCII letters can reach this point, so upper-casing keeps the length at 11 or less.
    c.label = label.toUpper();
    c.ok = true;
    return c;
}

MkfsCommand mkfs(bool fat32, int64_t volumeSize, const QString &label)
{
    MkfsCommand c{QStringLiteral("mkfs.fat"), {QStringLiteral("-I"), QStringLiteral("-F")}};
    // Below 16 MiB (16777216 bytes) a non-FAT32 volume gets FAT12; at or above, FAT16.
    c.args << (fat32 ? QStringLiteral("32") : volumeSize < (16 << 20) ? QStringLiteral("12") : QStringLiteral("16"));
    // Attached to its option: a label that starts with '-' stays a label.
    if (!label.isEmpty())
        c.args << QStringLiteral("-n") + label;
    return c;
}

} // namespace oblivo::fs::fat
