#pragma once
// Value formatters shared by the pages, and the Windows MulDiv rounding rule
// that Scale uses.

#include <QString>
#include <cstdint>
#include <optional>

// a x b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

QString FormatGB(uint64_t bytes);
QString FormatPercent(double value);
QString GetDiskKind(const QString& model);
// What the drive says of itself decides (solid state or rotating); the model
// text only when it says nothing.
QString GetDiskKind(const QString& model, std::optional<bool> solidState);
QString FormatBytes(int64_t bytes);
QString CleanAudioDeviceName(const QString& name);
// "0.##" with the user's decimal separator: at most two decimals, no trailing zeros.
QString FormatFloat2(double value);
