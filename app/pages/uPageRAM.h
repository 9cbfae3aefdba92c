#pragma once
// The RAM page's module texts (not translated).

#include <QString>
#include <cstdint>

QString FormFactorText(int ordinal);
QString MemoryTypeShortText(int ordinal);
QString MemoryTechnologyText(int value);
// Upper-case hexadecimal with at least `digits` digits.
QString HexText(uint64_t value, int digits);
// Millivolts as volts with at most three decimals, the user's separator.
QString VoltsText(uint16_t millivolts);
