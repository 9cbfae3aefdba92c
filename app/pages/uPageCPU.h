#pragma once
// Pieces of the CPU page that are plain functions of their inputs.

#include <QString>

// "Enabled", "Disabled" or "Unknown" (untranslated) from the core and thread counts.
const char* HyperthreadingText(long long cores, long long threads);
// The bus clock in MHz that the "Bus speed" text gives, 100 when it gives none.
double BusClockFromText(const QString& text);
// "x43.00" with the user's decimal separator; empty when the quotient is not above 0.
QString MultiplierText(double speedMhz, double busMhz);
// "12.34%" with the user's decimal separator.
QString UsageText(double percent);
