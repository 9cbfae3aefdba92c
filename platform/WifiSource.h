#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One access point as NetworkManager lists it.
struct WifiAccessPoint {
    std::string ssid;  // raw bytes, not necessarily UTF-8
    uint32_t flags = 0, wpaFlags = 0, rsnFlags = 0;  // NM80211ApFlags, NM80211ApSecurityFlags
    uint32_t frequencyMhz = 0;
    std::string hwAddress;  // BSSID text "AA:BB:CC:DD:EE:FF"
    uint32_t mode = 0;      // NM80211Mode: 1 ad-hoc, 2 infrastructure
    uint32_t maxBitrateKbps = 0;
    uint8_t strength = 0;   // percent
    bool active = false;    // the device's active access point
};

// One cached BSS of the kernel's scan results.
struct WifiBss {
    std::vector<uint8_t> bssid;
    uint32_t frequencyMhz = 0;
    std::optional<int32_t> signalMbm;  // 1/100 dBm
    std::optional<uint8_t> signalUnspec;  // 0..100 on drivers without dBm
    uint16_t capability = 0;
    std::optional<uint32_t> status;  // 0 authenticated, 1 associated, 2 IBSS joined
    std::vector<uint8_t> ies;        // information elements of the last probe response or beacon
};

struct WifiDevice {
    std::string interfaceName;
    std::string description;     // the device behind it, when known
    std::string activeConnection;  // the active profile's name (NetworkManager only)
    std::vector<WifiAccessPoint> accessPoints;
    std::vector<WifiBss> bss;
};

struct WifiScan {
    bool available = false;  // a Wi-Fi service could be asked
    std::string source;      // "NetworkManager", "nl80211"
    std::string error;
    std::vector<WifiDevice> devices;
};

// Raw values of the Wi-Fi. Never triggers a scan; reads what is cached.
class WifiSource {
public:
    virtual ~WifiSource() = default;
    virtual WifiScan scan() = 0;
};

}  // namespace platform
