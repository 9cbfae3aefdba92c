#pragma once
// The monitor's own identification block, decoded from its bytes alone.

#include <cstdint>
#include <string>
#include <vector>

struct TEDIDRecord {
    std::string Name;           // monitor name descriptor
    std::string ProductNumber;  // serial-number descriptor
    std::string Text;           // unspecified-text descriptor
    uint8_t Width = 0, Height = 0;  // cm
    uint32_t SerialNumber = 0;
    uint16_t Week = 0, Year = 0;
    std::string ManufacturerCode;
    uint16_t ProductCode = 0;
    double Gamma = 0;
    std::string Version;
    uint16_t MaxHRes = 0, MaxVRes = 0;  // preferred detailed timing
    double Diagonal = 0;                // inches
    uint16_t MinVertFieldRate = 0, MaxVertFieldRate = 0;  // Hz
    uint16_t MinHorzLineRate = 0, MaxHorzLineRate = 0;    // kHz
    uint16_t MaxPixelClock = 0;                           // MHz
    uint8_t VideoInterface = 0;
    uint32_t IEEEID = 0;  // of the last vendor-specific data block of the CTA extensions
};

// Fills `record` from `bytes`; an empty block leaves it cleared. A short
// block reads as if padded with zero bytes; headers and checksums are not
// checked, and nothing outside `bytes` is ever read.
void DecodeEDID(TEDIDRecord& record, const std::vector<uint8_t>& bytes);
