/*
 * Formats byte counts in 1024-based units with at most two decimals, and rounds doubles with
 * halves going to the even neighbour.
 */
#include "base/byte_size.h"

#include <cmath>

namespace oblivo {

namespace {
// At most two decimals, trailing zeros and a bare separator dropped, no grouping.
QString formatTwoDecimals(double value, const QLocale &locale)
{
    // Two fixed decimals, then trimmed: 1.50 becomes 1.5 and 2.00 becomes 2, while -0.001 gives
    // "-0.00", is trimmed to "-0" and is then written as 0.
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty() || text == QLatin1String("-"))
        text = QStringLiteral("0");
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}
} // namespace

QString FormatByteSize(int64_t bytes, const QLocale &locale)
{
    constexpr int64_t GB = int64_t(1) << 30, MB = int64_t(1) << 20, KB = 1024;
    // For example 1610612736 bytes is 1.5 GB, and 1023 falls through every unit to "1023 bytes".
    if (bytes >= GB)
        return formatTwoDecimals(double(bytes) / double(GB), locale) + QStringLiteral(" GB");
    if (bytes >= MB)
        return formatTwoDecimals(double(bytes) / double(MB), locale) + QStringLiteral(" MB");
    if (bytes >= KB)
        return formatTwoDecimals(double(bytes) / double(KB), locale) + QStringLiteral(" KB");
    return formatTwoDecimals(double(bytes), locale) + QStringLiteral(" bytes");
}

int64_t roundHalfEven(double value)
{
    return static_cast<int64_t>(std::nearbyint(value)); // default rounding mode is to-nearest-even
}

} // namespace oblivo
