/*
 * Turns the command-line pattern text into the single byte the free space should hold, plus a
 * label for the log. report:FILE reads a wipe report's method index and random seed and hands them
 * to lastPassPattern, which asks the erase methods for that method's final byte. Every failure
 * comes back as an empty optional with error filled in, and the caller should read error only in
 * that case.
 */
#include "verify/expected_pattern.h"

#include "engine/erase_methods.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace oblivo {

QString byteText(uint8_t value)
{
    // Qt's arg with base 16 and width 2 pads to two lowercase digits; upper-casing and then
    // restoring the prefix gives uppercase digits after a lowercase 0x, so 60 becomes 0x3C.
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

std::optional<ExpectedPattern> lastPassPattern(int method, uint32_t seed, QString &error)
{
    const auto byte = LastPassByte(method, seed);
    // When LastPassByte gives no value, no pattern is returned and error names the method index.
    if (!byte) {
        error = QStringLiteral("method %1 has no last pass that can be checked").arg(method);
        return std::nullopt;
    }
    return ExpectedPattern{*byte, QStringLiteral("%1 (last pass of %2)").arg(byteText(*byte), MethodCaption(method))};
}

std::optional<ExpectedPattern> parseExpectedPattern(const QString &text, QString &error)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("zeros"))
        return ExpectedPattern{0x00, QStringLiteral("0x00 (zeros)")};
    if (t == QLatin1String("ones"))
        return ExpectedPattern{0xFF, QStringLiteral("0xFF (ones)")};
    if (t.startsWith(QLatin1String("byte:"))) {
        bool ok = false;
        // Base 0 lets toUInt accept 0x3C, 60 or 074; values above 255 are refused so the cast to
        // uint8_t cannot wrap.
        const uint value = t.mid(5).toUInt(&ok, 0);
        if (!ok || value > 0xFF) {
            error = QStringLiteral("\"%1\" is not a byte (give byte:0xNN)").arg(t.mid(5));
            return std::nullopt;
        }
        return ExpectedPattern{uint8_t(value), byteText(uint8_t(value))};
    }
    if (t.startsWith(QLatin1String("report:"))) {
        const QString path = t.mid(7);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(path, f.errorString());
            return std::nullopt;
        }
        QJsonParseError parseError;
        const QJsonObject root = QJsonDocument::fromJson(f.readAll(), &parseError).object();
        const QJsonObject method = root.value(QStringLiteral("method")).toObject();
        if (root.value(QStringLiteral("schema")).toString() != QLatin1String("oblivo-wipe-report")
            || !method.contains(QStringLiteral("index"))) {
            error = QStringLiteral("%1 is not a wipe report").arg(path);
            return std::nullopt;
        }
        // A missing or non-numeric index becomes -1 and is left for lastPassPattern to refuse.
        const int index = method.value(QStringLiteral("index")).toInt(-1);
        bool ok = true;
        const QString seedText = method.value(QStringLiteral("randomSeed")).toString();
        // A missing or empty seed is taken as 0; a present one must parse, with a 0x prefix
        // accepted.
        const uint32_t seed = seedText.isEmpty() ? 0 : seedText.toUInt(&ok, 0);
        if (!ok) {
            error = QStringLiteral("%1: the random seed \"%2\" cannot be read").arg(path, seedText);
            return std::nullopt;
        }
        return lastPassPattern(index, seed, error);
    }
    error = QStringLiteral("unknown pattern \"%1\" (zeros, ones, byte:0xNN or report:FILE)").arg(t);
    return std::nullopt;
}

} // namespace oblivo
