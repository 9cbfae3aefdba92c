/*
 * Builds a list of Wi-Fi networks from two kinds of scan record: access points described by flags,
 * and BSS entries whose raw information elements are decoded here. TTorvik_WiFi::RefreshData
 * converts both into TWiFiNetwork, merges them per device through addToGroups, then gives each
 * merged entry an ID and passes it to Add. The ID is a hash of name and hardware address, so both
 * paths must write addresses in the same form. With FCached set, results are kept between
 * refreshes and updated by ID; otherwise each refresh starts from an empty list. The text and
 * channel functions are plain lookups on the stored codes.
 */
#include "engine/network/Zel_WIFI.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "engine/core/TextUtils.h"
#include "engine/network/Zel_Network.h"

// ---------------------------------------------------------------------------
// Tables

std::string WiFiAuthText(uint32_t code)
{
    // A code without a case gives empty text, so a caller can tell an unknown code from a named
    // one.
    switch (code) {
    case 1: return "80211 Open";
    case 2: return "80211 Shared Key";
    case 3: return "WPA";
    case 4: return "WPA-PSK";
    case 5: return "WPA-NONE";
    case 6: return "RSNA";
    case 7: return "RSNA-PSK";
    case 0x80000000u: return "IHV-START";
    case 0xFFFFFFFFu: return "IHV-END";
    default: return {};
    }
}

std::string WiFiCipherText(uint32_t code)
{
    switch (code) {
    case 0: return "None";
    case 1: return "WEP40";
    case 2: return "TKIP";
    case 4: return "CCMP";
    case 5: return "WEP104";
    case 256: return "WPA Use Group Key / RSN Use Group Key";
    case 257: return "WEP";
    case 0x80000000u: return "IHV-START";
    case 0xFFFFFFFFu: return "IHV-END";
    default: return {};
    }
}

std::string WiFiPHYText(uint32_t code)
{
    static const char* const kNames[] = {"Unknown",        "FHSS",         "DSSS",         "IR",
                                         "802.11a",        "High-rate DSSS", "IEEE 802.11g", "IEEE 802.11n",
                                         "IEEE 802.11ac",  "IEEE 802.11ad", "IEEE 802.11ax"};
    // Codes 0 to 10 index the table directly, so the order of the names is part of the mapping.
    // The two large values lie far outside it and are tested on their own.
    if (code < std::size(kNames))
        return kNames[code];
    if (code == 0x80000000u)
        return "IHV-START";
    if (code == 0xFFFFFFFFu)
        return "IHV-END";
    return {};
}

std::string WiFiBSSTypeText(uint32_t code)
{
    switch (code) {
    case 1: return "Infrastructure";
    case 2: return "Independent";
    case 3: return "Any";
    default: return {};
    }
}

// The input is in kHz and is rounded to whole MHz before the bands are compared. Examples: 2412000
// gives (2412 - 2407) / 5 = 1, 5180000 gives 5180 / 5 - 1000 = 36, and 5955000 gives (5955 - 5950)
// / 5 = 1. Zero means no frequency and gives channel 0.
int WiFiChannel(uint32_t channelFreqKHz)
{
    if (channelFreqKHz == 0)
        return 0;
    const long long f = RoundHalfEven(channelFreqKHz / 1000.0);
    // Channel 14 lies off the 5 MHz grid of its band, and since 2484 is above 2483 the 5 GHz rule
    // would give a negative number.
    if (f == 2484)
        return 14;
    // The 6 GHz band and the 60 GHz band number their channels from their
    // own starting frequencies; the 5 GHz rule would give 191 for channel 1.
    if (f >= 5955 && f <= 7115)
        return static_cast<int>(RoundHalfEven((f - 5950) / 5.0));
    if (f >= 58320 && f <= 70200)
        return static_cast<int>(RoundHalfEven((f - 56160) / 2160.0));
    if (f > 2483)
        return static_cast<int>(RoundHalfEven(f / 5.0) - 1000);
    // Frequencies below the band's base would come out negative, so they are held at 0.
    return static_cast<int>(std::max<long long>(0, RoundHalfEven((f - 2407) / 5.0)));
}

uint64_t CRC64WE(const std::string& bytes)
{
    constexpr uint64_t kPoly = 0x42F0E1EBA9EA3693ull;
    // The register starts with all bits set and is inverted at the end, so empty input gives 0.
    // Bytes enter at the top and bits leave from the top. A change to any of this changes the
    // network IDs, and cached entries would no longer be matched.
    uint64_t crc = ~uint64_t(0);
    for (unsigned char c : bytes) {
        crc ^= static_cast<uint64_t>(c) << 56;
        for (int i = 0; i < 8; ++i)
            crc = (crc & (uint64_t(1) << 63)) ? (crc << 1) ^ kPoly : crc << 1;
    }
    return ~crc;
}

uint32_t MaxRateMbps(const std::vector<uint16_t>& rates)
{
    uint32_t best = 0;
    const std::size_t n = std::min<std::size_t>(rates.size(), 126);
    // Rates count in units of 0.5 Mbit/s, with the top bit as a flag that must be masked off:
    // 0x8016 is 22 units, or 11 Mbit/s. Entries past the first 126 are ignored, and an empty list
    // gives 0.
    for (std::size_t i = 0; i < n; ++i)
        best = std::max(best, static_cast<uint32_t>(RoundHalfEven((rates[i] & 0x7FFF) * 0.5)));
    return best;
}

// ---------------------------------------------------------------------------
// Information elements

namespace {

uint32_t rsnAkmToAuth(uint8_t type)
{
    // Several key management types share one code. The 0 for an unknown type makes readSuites go
    // on to the next suite in the list.
    switch (type) {
    case 1:
    case 3:
    case 5: return kAuthRSNA;
    case 2:
    case 4:
    case 6: return kAuthRSNAPSK;
    case 8:
    case 9:
    case 24:
    case 25: return kAuthWPA3SAE;
    case 12:
    case 13: return kAuthWPA3Enterprise;
    case 18: return kAuthOWE;
    default: return 0;
    }
}

// The cipher suite types of RSN and WPA elements have the same numbers as the codes.
uint32_t suiteToCipher(uint8_t type)
{
    switch (type) {
    case 1: return kCipherWEP40;
    case 2: return kCipherTKIP;
    case 4: return kCipherCCMP;
    case 5: return kCipherWEP104;
    case 8: return kCipherGCMP;
    case 9: return kCipherGCMP256;
    case 10: return kCipherCCMP256;
    default: return 0;
    }
}

// The suites of an RSN body or of a WPA body after its OUI and type.
// `oui` is what each suite must start with.
void readSuites(const uint8_t* p, std::size_t len, const uint8_t oui[3], bool wpa, TWiFiElements& out)
{
    std::size_t pos = 2;  // version
    // The version and the group suite take 6 bytes. A shorter body returns with out unchanged, so
    // the caller keeps the default codes even though it has noted the element.
    if (len < pos + 4)
        return;
    uint32_t groupCipher = memcmp(p + pos, oui, 3) == 0 ? suiteToCipher(p[pos + 3]) : 0;
    pos += 4;
    uint32_t cipher = 0;
    if (len >= pos + 2) {
        // Counts are little-endian. The loop is bounded by the count and by the remaining length,
        // so a count larger than the body stops at the last whole suite.
        const std::size_t count = p[pos] | p[pos + 1] << 8;
        pos += 2;
        // The first known pairwise cipher wins, but the loop still steps over the rest, because
        // pos must end where the key management list begins.
        for (std::size_t i = 0; i < count && len >= pos + 4; ++i, pos += 4)
            if (!cipher && memcmp(p + pos, oui, 3) == 0)
                cipher = suiteToCipher(p[pos + 3]);
    }
    uint32_t auth = 0;
    if (len >= pos + 2) {
        const std::size_t count = p[pos] | p[pos + 1] << 8;
        pos += 2;
        // The first known entry decides here too: an RSN list with types 2 and 8 in that order is
        // reported as kAuthRSNAPSK.
        for (std::size_t i = 0; i < count && len >= pos + 4; ++i, pos += 4)
            if (!auth && memcmp(p + pos, oui, 3) == 0)
                auth = wpa ? (p[pos + 3] == 1 ? kAuthWPA : p[pos + 3] == 2 ? kAuthWPAPSK : 0) : rsnAkmToAuth(p[pos + 3]);
    }
    if (!auth)
        auth = wpa ? kAuthWPA : kAuthRSNA;  // the element's defaults: 802.1X
    // Without a usable pairwise suite the group cipher is taken, and CCMP when that is unknown as
    // well.
    if (!cipher)
        cipher = groupCipher ? groupCipher : kCipherCCMP;
    out.AuthAlgorithm = auth;
    out.CipherAlgorithm = cipher;
}

}  // namespace

TWiFiElements DecodeInformationElements(const std::vector<uint8_t>& ies)
{
    static const uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};
    static const uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
    TWiFiElements out;
    std::size_t pos = 0;
    bool wpaSeen = false;
    TWiFiElements wpa;
    while (pos + 2 <= ies.size()) {
        const uint8_t id = ies[pos];
        const std::size_t len = ies[pos + 1];
        // An element that claims more bytes than are left ends the walk; what was decoded before
        // it is kept.
        if (pos + 2 + len > ies.size())
            break;
        const uint8_t* body = ies.data() + pos + 2;
        switch (id) {
        case 0:
            // The first SSID element counts. HasSSID is set even for length 0, which tells an
            // empty name from a missing element.
            if (!out.HasSSID) {
                out.HasSSID = true;
                out.SSID.assign(reinterpret_cast<const char*>(body), len);
            }
            break;
        case 1:
        case 50:
            // The flag in bit 7 moves to bit 15 and the low seven bits stay: 0x82 becomes 0x8002.
            // Elements 1 and 50 feed the same list, since the second continues the first.
            for (std::size_t i = 0; i < len; ++i)
                out.Rates.push_back(static_cast<uint16_t>((body[i] & 0x80 ? 0x8000 : 0) | (body[i] & 0x7F)));
            break;
        case 3:
            if (len >= 1)
                out.Channel = body[0];
            break;
        case 45: out.HT = true; break;
        case 191: out.VHT = true; break;
        case 48:
            if (!out.HasRSN) {
                out.HasRSN = true;
                readSuites(body, len, kRsnOui, false, out);
            }
            break;
        case 221:
            // A vendor element counts as WPA when its first four bytes are the OUI and type 1. Its
            // suites go into a separate result, so an RSN element takes precedence whichever of
            // the two comes first.
            if (!wpaSeen && len >= 4 && memcmp(body, kWpaOui, 3) == 0 && body[3] == 1) {
                wpaSeen = true;
                readSuites(body + 4, len - 4, kWpaOui, true, wpa);
            }
            break;
        case 255:
            // Element 255 holds its real identifier in the first body byte, so an empty body must
            // be ruled out before that byte is read.
            if (len >= 1 && body[0] == 35)
                out.HE = true;
            else if (len >= 1 && body[0] == 108)
                out.EHT = true;
            break;
        default: break;
        }
        pos += 2 + len;
    }
    if (!out.HasRSN && wpaSeen) {
        out.HasWPA = true;
        out.AuthAlgorithm = wpa.AuthAlgorithm;
        out.CipherAlgorithm = wpa.CipherAlgorithm;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The component

namespace {

// NetworkManager's access point security flags.
constexpr uint32_t kApPrivacy = 0x1;
constexpr uint32_t kPairWEP40 = 0x1, kPairWEP104 = 0x2, kPairTKIP = 0x4, kPairCCMP = 0x8, kGroupAny = 0xF0;
constexpr uint32_t kMgmtPSK = 0x100, kMgmt8021X = 0x200, kMgmtSAE = 0x400, kMgmtOWE = 0x800, kMgmtOWETM = 0x1000,
                   kMgmtSuiteB = 0x2000;

void securityFromFlags(const platform::WifiAccessPoint& ap, TWiFiNetwork& n)
{
    // RSN flags take precedence when an access point announces both generations, and the cipher is
    // then read from the same set as the authentication.
    const uint32_t sec = ap.rsnFlags ? ap.rsnFlags : ap.wpaFlags;
    n.SecurityEnabled = (ap.flags & kApPrivacy) || ap.rsnFlags || ap.wpaFlags;
    if (ap.rsnFlags) {
        // The order of the tests decides for mixed access points: flags 0x500, PSK together with
        // SAE, give kAuthRSNAPSK.
        n.AuthAlgorithm = (sec & kMgmt8021X)          ? kAuthRSNA
                          : (sec & kMgmtPSK)          ? kAuthRSNAPSK
                          : (sec & kMgmtSAE)          ? kAuthWPA3SAE
                          : (sec & (kMgmtOWE | kMgmtOWETM)) ? kAuthOWE
                          : (sec & kMgmtSuiteB)       ? kAuthWPA3Enterprise
                                                      : kAuthRSNA;
    } else if (ap.wpaFlags) {
        n.AuthAlgorithm = (sec & kMgmtPSK) ? kAuthWPAPSK : kAuthWPA;
    } else {
        n.AuthAlgorithm = kAuthOpen;
        // Privacy without WPA or RSN flags means WEP, which has no key management bits of its own.
        n.CipherAlgorithm = (ap.flags & kApPrivacy) ? kCipherWEP : kCipherNone;
        return;
    }
    // The strongest pairwise cipher is tested first, so 0xC, TKIP with CCMP, gives CCMP. Group
    // bits matter when no pairwise bit is set.
    n.CipherAlgorithm = (sec & kPairCCMP)    ? kCipherCCMP
                        : (sec & kPairTKIP)  ? kCipherTKIP
                        : (sec & kPairWEP104) ? kCipherWEP104
                        : (sec & kPairWEP40) ? kCipherWEP40
                        : (sec & kGroupAny)  ? kCipherWPAUseGroup
                                             : kCipherNone;
}

std::string bssidText(std::string text)
{
    // The result has the form HardwareAddressText gives with '-': "AA:BB:CC:00:11:22" becomes
    // "aa-bb-cc-00-11-22". IDs depend on this, as the address is part of the hashed text.
    for (char& c : text) {
        if (c == ':')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

uint32_t phyFromElements(const TWiFiElements& e, uint32_t mhz)
{
    // The newest standard is tested first because newer access points also send the older
    // elements. EHT is reported as kPhyHE too.
    if (e.EHT || e.HE || (mhz >= 5955 && mhz <= 7115))
        return kPhyHE;
    if (e.VHT)
        return kPhyVHT;
    if (e.HT)
        return kPhyHT;
    if (mhz >= 58320)
        return kPhyDMG;
    if (mhz >= 4900)
        return kPhyOFDM;
    bool hr = false;
    // With no newer element the rates decide: above 22 units, or 11 Mbit/s, means kPhyERP, while
    // 11 or 22 units mean kPhyHRDSSS. The loop cannot stop at the latter, since a higher rate may
    // follow.
    for (uint16_t r : e.Rates) {
        const uint16_t units = r & 0x7FFF;
        if (units > 22)
            return kPhyERP;
        if (units == 11 || units == 22)
            hr = true;
    }
    return hr ? kPhyHRDSSS : kPhyDSSS;
}

struct Candidate {
    TWiFiNetwork network;
    int strength = 0;  // to pick the strongest BSS of a network
};

// Networks are grouped as a WLAN list does: one per name, security and kind;
// the entry shows the connected BSS, else the strongest one.
void addToGroups(std::vector<Candidate>& groups, const TWiFiNetwork& n, int strength)
{
    for (auto& g : groups) {
        const auto& o = g.network;
        if (o.SSID == n.SSID && o.AuthAlgorithm == n.AuthAlgorithm && o.CipherAlgorithm == n.CipherAlgorithm &&
            o.BSSType == n.BSSType && o.Intf.Name == n.Intf.Name) {
            // The flag is computed before the assignment below, because o refers to g.network and
            // changes with it.
            const bool connected = o.Connected || n.Connected;
            // A connected BSS replaces the entry whatever its strength, and a stronger unconnected
            // one cannot displace it: a connected entry at 40 stays when one at 80 arrives.
            if (n.Connected || (!o.Connected && strength > g.strength)) {
                g.network = n;
                g.strength = strength;
            }
            g.network.SignalQuality = std::max(o.SignalQuality, n.SignalQuality);
            g.network.Connected = connected;
            return;
        }
    }
    groups.push_back({n, strength});
}

}  // namespace

void TTorvik_WiFi::Clear()
{
    FData.clear();
    FError.clear();
    FDA = false;
}

void TTorvik_WiFi::Add(const TWiFiNetwork& n)
{
    // Only networks with a BSS entry are listed.
    if (n.ChannelFreq == 0)
        return;
    // In cached mode a known ID is overwritten in place, so the entry keeps its position, and
    // networks missing from the latest scan remain listed.
    if (FCached)
        for (auto& o : FData)
            if (o.ID == n.ID) {
                o = n;
                return;
            }
    FData.push_back(n);
}

void TTorvik_WiFi::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    if (!FCached)
        Clear();
    platform::WifiSource* source = Host().wifi.get();
    if (!source)
        return;
    const platform::WifiScan scan = source->scan();
    // The error is stored before availability is checked, so the reason stays readable when the
    // scan gave nothing.
    FError = scan.error;
    if (!scan.available)
        return;
    for (const auto& dev : scan.devices) {
        TWiFiInterface intf;
        intf.Name = dev.description.empty() ? dev.interfaceName : dev.description;
        intf.GUID = "{" + dev.interfaceName + "}";
        // Groups are built per device, so the same network seen by two devices is not merged.
        std::vector<Candidate> groups;
        for (const auto& ap : dev.accessPoints) {
            TWiFiNetwork n;
            n.Intf = intf;
            n.SSID = ap.ssid.substr(0, ap.ssid.find('\0'));
            n.SignalQuality = std::min<uint32_t>(ap.strength, 100);
            securityFromFlags(ap, n);
            // The access point modes number the kinds the other way round from the BSS type codes:
            // mode 1 becomes 2, Independent, and mode 2 becomes 1, Infrastructure.
            n.BSSType = ap.mode == 1 ? 2 : ap.mode == 2 ? 1 : 0;
            n.Connectable = true;
            n.Connected = ap.active;
            n.Profile = ap.active ? dev.activeConnection : std::string();
            n.MACAddress = bssidText(ap.hwAddress);
            n.MaxSpeed = ap.maxBitrateKbps / 1000;
            // Stored in kHz, the unit WiFiChannel expects. An unknown frequency of 0 makes Add
            // drop the network.
            n.ChannelFreq = ap.frequencyMhz * 1000;
            // The inverse of the usual quality scale (0 % at -100 dBm, 100 % at -50 dBm).
            n.RSSI = static_cast<int32_t>(n.SignalQuality / 2) - 100;
            // Access point records carry no information elements here, so the PHY type is set just
            // where the 6 GHz range implies it.
            n.PHYType = (ap.frequencyMhz >= 5955 && ap.frequencyMhz <= 7115) ? kPhyHE : kPhyUnknown;
            addToGroups(groups, n, ap.strength);
        }
        for (const auto& b : dev.bss) {
            const TWiFiElements e = DecodeInformationElements(b.ies);
            TWiFiNetwork n;
            n.Intf = intf;
            n.SSID = e.SSID.substr(0, e.SSID.find('\0'));
            int32_t dbm = -100;
            if (b.signalMbm) {
                // The signal comes in hundredths of a dBm: -6500 is -65 dBm, and 2 * (-65 + 100)
                // gives 70 %. Values above -50 dBm are held at 100 %.
                dbm = static_cast<int32_t>(RoundHalfEven(*b.signalMbm / 100.0));
                n.SignalQuality = static_cast<uint32_t>(std::clamp(2 * (dbm + 100), 0, 100));
            } else if (b.signalUnspec) {
                n.SignalQuality = std::min<uint32_t>(*b.signalUnspec, 100);
                dbm = static_cast<int32_t>(n.SignalQuality / 2) - 100;
            }
            n.RSSI = dbm;
            const bool privacy = b.capability & 0x10;
            n.SecurityEnabled = privacy || e.HasRSN || e.HasWPA;
            if (e.HasRSN || e.HasWPA) {
                n.AuthAlgorithm = e.AuthAlgorithm;
                n.CipherAlgorithm = e.CipherAlgorithm;
            } else {
                n.AuthAlgorithm = kAuthOpen;
                n.CipherAlgorithm = privacy ? kCipherWEP : kCipherNone;
            }
            n.BSSType = (b.capability & 0x1) ? 1 : (b.capability & 0x2) ? 2 : 0;
            n.Connectable = true;
            n.Connected = b.status && (*b.status == 1 || *b.status == 2);
            n.MACAddress = HardwareAddressText(b.bssid, '-');
            // Rates holds the values of elements 1 and 50, so the higher speeds of HT and later
            // standards do not enter this figure.
            n.MaxSpeed = MaxRateMbps(e.Rates);
            n.ChannelFreq = b.frequencyMhz * 1000;
            n.PHYType = phyFromElements(e, b.frequencyMhz);
            addToGroups(groups, n, n.SignalQuality);
        }
        for (auto& g : groups) {
            // The ID is computed after grouping because it includes the address of the BSS that
            // represents the group. A different representative in a later scan therefore gives a
            // different ID.
            g.network.ID = CRC64WE(g.network.SSID + "_" + g.network.MACAddress);
            Add(g.network);
        }
    }
    FDA = true;
}

int TTorvik_WiFi::GetConnectedNetwork() const
{
    // With several connected networks the first in list order is returned.
    for (std::size_t i = 0; i < FData.size(); ++i)
        if (FData[i].Connected)
            return static_cast<int>(i);
    return -1;
}

std::string TTorvik_WiFi::GetConnectedNetworkName(bool AIncludeFreq) const
{
    const int i = GetConnectedNetwork();
    if (i < 0)
        return {};
    const auto& n = FData[static_cast<std::size_t>(i)];
    std::string out = n.SSID;
    // The frequency is in kHz, so dividing by 1e6 gives GHz: 2412000 is shown as " - 2.41 GHz".
    if (AIncludeFreq)
        out += fmt::format(" - {:.2f} GHz", n.ChannelFreq / 1e6);
    return out;
}
