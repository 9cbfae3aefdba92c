#pragma once
// Visible Wi-Fi networks.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"

struct TWiFiInterface {
    std::string Name;  // the interface's description
    std::string GUID;  // its identity as braced text
};

struct TWiFiNetwork {
    uint64_t ID = 0;  // CRC-64/WE of SSID + "_" + MACAddress
    TWiFiInterface Intf;
    std::string Profile;
    std::string SSID;
    uint32_t SignalQuality = 0;  // 0..100
    uint32_t AuthAlgorithm = 0;
    uint32_t CipherAlgorithm = 0;
    uint32_t PHYType = 0;
    uint32_t BSSType = 0;  // 1 infrastructure, 2 independent, 3 any
    bool SecurityEnabled = false, Connectable = false, Connected = false;
    std::string MACAddress;   // BSSID, "00-1a-2b-3c-4d-5e"
    uint32_t MaxSpeed = 0;    // Mbit/s
    uint32_t ChannelFreq = 0;  // kHz
    int32_t RSSI = 0;          // dBm
    uint32_t PhyID = 0;
};
using TWiFi = std::vector<TWiFiNetwork>;

// Authentication, cipher and PHY codes.
enum : uint32_t {
    kAuthOpen = 1, kAuthSharedKey = 2, kAuthWPA = 3, kAuthWPAPSK = 4, kAuthWPANone = 5, kAuthRSNA = 6,
    kAuthRSNAPSK = 7, kAuthWPA3 = 8, kAuthWPA3SAE = 9, kAuthOWE = 10, kAuthWPA3Enterprise = 11,
};
enum : uint32_t {
    kCipherNone = 0, kCipherWEP40 = 1, kCipherTKIP = 2, kCipherCCMP = 4, kCipherWEP104 = 5, kCipherGCMP = 8,
    kCipherGCMP256 = 9, kCipherCCMP256 = 10, kCipherWPAUseGroup = 256, kCipherWEP = 257,
};
enum : uint32_t {
    kPhyUnknown = 0, kPhyFHSS = 1, kPhyDSSS = 2, kPhyIR = 3, kPhyOFDM = 4, kPhyHRDSSS = 5, kPhyERP = 6,
    kPhyHT = 7, kPhyVHT = 8, kPhyDMG = 9, kPhyHE = 10,
};

// The literal texts of the codes; empty for codes without one.
std::string WiFiAuthText(uint32_t code);
std::string WiFiCipherText(uint32_t code);
std::string WiFiPHYText(uint32_t code);
std::string WiFiBSSTypeText(uint32_t code);
// Channel number of a centre frequency in kHz.
int WiFiChannel(uint32_t channelFreqKHz);
// CRC-64/WE over the bytes.
uint64_t CRC64WE(const std::string& bytes);
// The highest rate of a rate set, in Mbit/s: each entry's low 15 bits are
// 500 kbit/s units (the top bit marks a basic rate); at most 126 entries.
uint32_t MaxRateMbps(const std::vector<uint16_t>& rates);

// What the information elements of a beacon or probe response say.
struct TWiFiElements {
    bool HasSSID = false;
    std::string SSID;
    std::vector<uint16_t> Rates;  // as 16-bit rate-set entries (0x8000 = basic)
    uint32_t Channel = 0;         // from the DS parameter set, 0 when absent
    bool HasRSN = false, HasWPA = false;
    uint32_t AuthAlgorithm = 0, CipherAlgorithm = 0;  // from RSN, else WPA
    bool HT = false, VHT = false, HE = false, EHT = false;
};
// Reads the elements; a truncated element ends the walk, what came before stays.
TWiFiElements DecodeInformationElements(const std::vector<uint8_t>& ies);

class TTorvik_WiFi : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    int GetNetworkCount() const { return static_cast<int>(FData.size()); }
    int NetworkCount() const { return GetNetworkCount(); }
    TWiFiNetwork GetRecord(int AIndex) const { return FData.at(static_cast<std::size_t>(AIndex)); }
    int GetConnectedNetwork() const;
    std::string GetConnectedNetworkName(bool AIncludeFreq) const;
    bool Cached() const { return FCached; }
    void SetCached(bool v) { FCached = v; }
    // The platform's error when the networks could not be read.
    const std::string& LastError() const { return FError; }

private:
    void Add(const TWiFiNetwork& n);

    TWiFi FData;
    bool FCached = false;
    std::string FError;
};
