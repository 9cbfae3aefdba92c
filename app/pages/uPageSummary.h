#pragma once
// The Summary page's one-line texts per area.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

struct TSMBIOS_MemoryDevice;

// "16 GB DDR4 @ 3200 MHz": the installed size, the type when known, and the
// fastest module that is fitted.
QString MemorySummary(uint64_t installedBytes, const std::string& memoryType,
                      const std::vector<TSMBIOS_MemoryDevice>& devices);

// The first monitor as the summary reads it.
struct TSummaryMonitor {
    std::string EDIDName;
    std::string DeviceDescription;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Monitor 0 "Name (W x H)" over adapter 0's name (CR LF between them); empty
// when there is neither.
QString DisplaySummary(int adapterCount, const std::string& adapter0Name, const TSummaryMonitor* monitor0);

// "<size> <model> (<kind>)", or "<model> (<kind>)" for a size of 0.
QString FormatDiskSummary(const QString& model, uint64_t sizeBytes);

// A Realtek output first, else the first output with a name, else the sound
// card, else "Unknown" (translated).
QString AudioSummary(const std::vector<std::string>& waveOut, const std::string& soundCardName);
