// The network texts the platform reads and the Wi-Fi decoders: /proc/net
// route, ipv6_route and tcp tables, resolv.conf, smb.conf, mountinfo, DHCP
// lease files (dhclient -6's too), KDE's proxy settings and GNOME's settings
// database, the recorded Wi-Fi scan, and the information elements of a beacon.
// seeds: tests/fixtures/fuzz/network tests/fixtures/machines/vm-kvm-debian12/proc/9254/net @shared/sysfs_trees/procfs-fixtures/proc/net
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/Zel_Network.h"
#include "engine/network/Zel_WIFI.h"
#include "platform/linux/LinuxNetwork.h"
#include "platform/linux/LinuxWifi.h"

using namespace platform::linuxhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& r : parseProcNetRoute(text))
        if (r.prefixLength > 32)
            __builtin_trap();
    for (const auto& r : parseProcNetIpv6Route(text)) {
        if (r.prefixLength > 128)
            __builtin_trap();
        IPToText(r.destination);
    }
    for (int family : {4, 6})
        for (const auto& c : parseProcNetTcp(text, family))
            if (c.local.family != family)
                __builtin_trap();
    const auto dns = parseResolvConf(text);
    if (dns.servers.size() > 3)
        __builtin_trap();
    parseSambaShares(text);
    parseNetworkMounts(text);
    parseDhclientLeases(text);
    parseNetworkdLease(text);
    parseKdeProxySettings(text);
    parseGnomeProxySettings(text);
    socketInode(text);
    SplitSearchList(text);
    for (const auto& dev : parseWifiScan(text).devices)
        for (const auto& b : dev.bss)
            DecodeInformationElements(b.ies);
    const std::vector<uint8_t> bytes(data, data + size);
    const TWiFiElements e = DecodeInformationElements(bytes);
    if (e.SSID.size() > 255)
        __builtin_trap();
    MaxRateMbps(e.Rates);
    if (size >= 4) {
        uint32_t khz;
        __builtin_memcpy(&khz, data, 4);
        WiFiChannel(khz);
    }
    CRC64WE(text);
    return 0;
}
