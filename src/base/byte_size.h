#pragma once
#include <QLocale>
#include <QString>
#include <cstdint>

namespace oblivo {

// "#.## GB", "#.## MB", "#.## KB" or "#0.## bytes", with the locale's decimal separator.
QString FormatByteSize(int64_t bytes, const QLocale &locale = QLocale());

// Round to the nearest integer, halves to the even neighbour.
int64_t roundHalfEven(double value);

} // namespace oblivo
