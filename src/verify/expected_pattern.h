#pragma once
// What the free space should hold: one byte value, named on the command line as
// zeros, ones, byte:0xNN, or report:FILE (the last pass of the wipe a report describes,
// rebuilt from its method and random seed).
#include <QString>
#include <cstdint>
#include <optional>

namespace oblivo {

struct ExpectedPattern {
    uint8_t byte = 0;
    QString description; // "0x00 (zeros)", "0x3C (last pass of ...)"
};

// Empty with error set when the text names no pattern.
std::optional<ExpectedPattern> parseExpectedPattern(const QString &text, QString &error);

// The last pass of the method, rebuilt from the seed recorded for a wipe.
std::optional<ExpectedPattern> lastPassPattern(int method, uint32_t seed, QString &error);

QString byteText(uint8_t value); // "0x3C"

} // namespace oblivo
