// Feeds arbitrary text to the formatter's command line parsing and the label rules.
#include "formatter/format_request.h"

#include <cstddef>
#include <cstdint>

using namespace oblivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList args = text.split(QLatin1Char('\n'));
    formatter::FormatRequest request;
    QString error;
    if (formatter::parseFormatArguments(args, &request, &error)) {
        if (request.letter < QLatin1Char('A') || request.letter > QLatin1Char('Z'))
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    for (const fs::FileSystem f : {fs::FileSystem::Ntfs, fs::FileSystem::Fat, fs::FileSystem::Fat32, fs::FileSystem::Exfat}) {
        const fs::LabelCheck c = fs::checkLabel(f, text);
        if (c.ok && c.label.size() > fs::maxLabelLength(f))
            __builtin_trap();
        if (c.ok) {
            const fs::MkfsCommand m = fs::mkfsCommand(f, qint64(size) << 20, c.label, QStringLiteral("/dev/x"));
            const fs::MkfsCommand bare = fs::mkfsCommand(f, qint64(size) << 20, QString(), QStringLiteral("/dev/x"));
            // The label is one more argument, attached to its option: it never stands
            // alone where a tool could read it as an option or a device.
            if (!c.label.isEmpty()) {
                if (m.args.size() != bare.args.size() + 1)
                    __builtin_trap();
                for (const QString &a : m.args)
                    if (!bare.args.contains(a) && !(a.startsWith(QLatin1Char('-')) && a.endsWith(c.label) && a.size() > c.label.size()))
                        __builtin_trap();
            }
        }
    }
    for (const char *type : {"vfat", "ntfs", "exfat", "ext4"})
        (void)fs::labelsMatch(QString::fromLatin1(type), text, args.value(0));
    return 0;
}
