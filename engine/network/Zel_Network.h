#pragma once
// Network adapters and their TCP/IP configuration.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"
#include "engine/devices/Zel_Devices.h"

enum TNodeType : int { ntUnknown = 0, ntBroadcast, ntPeerToPeer, ntMixed, ntHybrid };

enum TAdapterType : int {
    atOther = 0,
    atEthernet,
    atTokenRing,
    atFDDI,
    atPPP,
    atLoopback,
    atATM,
    atIEEE80211,
    atTunnel,
    atIEEE1394,
    atIEEE80216_WMAN,
    atWWANPP,
    atWWANPP2,
};

struct TAdapter {
    std::string Name;         // description (display name)
    std::string Alias;        // connection name
    std::string AdapterName;  // interface name
    std::string Address;      // MAC, "00:1a:2b:..."
    uint64_t MaxSpeed = 0;    // bits per second
    uint32_t MTU = 0;
    TAdapterType Typ = atOther;
    uint32_t AdminStatus = 0, OperStatus = 0;
    bool EnableDHCP = false, HaveWINS = false, DNSEnabled = false, NETBIOSEnabled = false, IPv4Enabled = false,
         IPv6Enabled = false;
    std::vector<std::string> IPAddress, IPAddressMask, Gateway_IPAddress, Gateway_IPAddressMask, DHCP_IPAddress,
        DHCP_IPAddressMask, PrimaryWINS_IPAddress, PrimaryWINS_IPAddressMask, SecondaryWINS_IPAddress,
        SecondaryWINS_IPAddressMask, DNSServers;
    std::vector<std::string> IPv6Address, Gateway_IPv6, DHCP_IPv6, PrimaryWINS_IPv6, DNSServers_IPv6;
    std::string DNSSuffix;
    uint32_t IntfIdx = 0;
    // The device behind the adapter ("/sys/devices/..."), empty for a virtual one.
    std::string DevicePath;
    std::string Driver;
};
using TAdapterList = std::vector<TAdapter>;

struct TAddressRecord {
    std::string IP, Mask;
    uint32_t IntfIdx = 0;
    uint16_t Typ = 0;
};
using TAddressTable = std::vector<TAddressRecord>;

// The shared text forms of addresses: four decimal numbers, and the standard
// (shortest, lower-case) IPv6 form.
std::string IPv4ToText(const std::array<uint8_t, 16>& bytes);
std::string IPv6ToText(const std::array<uint8_t, 16>& bytes);
std::string IPToText(const platform::IpAddress& address);
// A prefix length as a dotted IPv4 mask (24 → 255.255.255.0).
std::string PrefixToMask(int prefixLength);
// Hardware address bytes as two lower-case hexadecimal digits each, joined by `sep`.
std::string HardwareAddressText(const std::vector<uint8_t>& bytes, char sep = ':');
// The interface type code (IANA ifType) of the adapter information → the adapter type.
TAdapterType AdapterTypeFromCode(uint32_t code);
// The kernel's hardware type (ARPHRD) with the interface's kind → the ifType code.
uint32_t InterfaceTypeCode(const platform::NetInterface& n);
// The kernel's operational state → the interface row's status 0..5.
uint32_t OperStatusFromState(const std::string& operState, uint32_t flags);
// A comma-separated search list: its parts, the part after the last comma
// always added, even when empty.
std::vector<std::string> SplitSearchList(const std::string& text);
// The interface whose route to `destination` wins: the longest matching
// prefix, then the lowest metric. Empty when no route matches.
std::string BestRouteInterface(const std::vector<platform::NetRoute>& routes, const platform::IpAddress& destination);

// The device-list entry of an interface: the one whose kernel path is the
// interface's; nothing when none is.
const TDevice* FindInterfaceDevice(const TDeviceList& devices, const std::string& kernelPath);

// The address whose route picks the best interface: a well-known public
// resolver. Only the routing table is consulted; nothing is sent to it.
inline constexpr std::array<uint8_t, 4> kBestInterfaceProbe = {1, 1, 1, 1};

class TTorvik_TCPIP : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    int GetAdapterCount() const { return static_cast<int>(FAdapters.size()); }
    uint16_t AdapterCount() const { return static_cast<uint16_t>(FAdapters.size()); }
    TAdapter GetAdapter(int index) const { return FAdapters.at(static_cast<std::size_t>(index)); }
    const TAdapterList& Adapters() const { return FAdapters; }
    // By interface index; -1 when no adapter has it.
    int FindAdapter(uint32_t intfIdx) const;
    // The first adapter whose Name equals `name` without regard to case; -1 else.
    int FindAdapter(const std::string& name) const;
    uint16_t AddressRecordCount() const { return static_cast<uint16_t>(FAT.size()); }
    TAddressRecord GetAddrRec(int index) const { return FAT.at(static_cast<std::size_t>(index)); }
    int FindAddress(const std::string& ip) const;
    std::string GetSubnetMask(const std::string& ip) const;

    const std::string& HostName() const { return FHost; }
    const std::string& DomainName() const { return FDomain; }
    bool EnableProxy() const { return FProxy; }
    bool EnableRouting() const { return FRouting; }
    bool EnableDNS() const { return FDNS; }
    const std::string& PrimaryDNSSuffix() const { return FDNSSuf; }
    const std::string& DHCPScopeName() const { return FDHCPScope; }
    const std::vector<std::string>& DNSServers() const { return FDNSList; }
    const std::vector<std::string>& DNSSuffixes() const { return FDNSSuffix; }
    const std::vector<std::string>& InterfaceList() const { return FIL; }
    TNodeType NodeType() const { return FNode; }
    uint32_t BestInterfaceIdx() const { return FBII; }
    // The device list adapters take their names from during a refresh;
    // without one they keep the names the system's databases give.
    void SetDeviceList(const TDeviceList* devices) { FDeviceList = devices; }

private:
    const TDeviceList* FDeviceList = nullptr;
    TAdapterList FAdapters;
    TAddressTable FAT;
    bool FProxy = false, FRouting = false, FDNS = false;
    std::string FHost, FDomain, FDNSSuf;
    std::vector<std::string> FDNSList, FIL, FDNSSuffix;
    TNodeType FNode = ntUnknown;
    std::string FDHCPScope;
    uint32_t FBII = 0;
};

// The socket layer.
class TTorvik_Winsock : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    const std::string& Description() const { return FDescription; }
    const std::string& Status() const { return FStatus; }
    uint16_t MajorVersion() const { return FMajor; }
    uint16_t MinorVersion() const { return FMinor; }

private:
    std::string FDescription, FStatus;
    uint16_t FMajor = 0, FMinor = 0;
};

// Shares of the local file server and the network file systems mounted here.
class TTorvik_NetResources : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    const std::vector<platform::SambaShare>& Shares() const { return FShares; }
    const std::vector<platform::NetworkMount>& Connections() const { return FConnections; }

private:
    std::vector<platform::SambaShare> FShares;
    std::vector<platform::NetworkMount> FConnections;
};

class TTorvik_Network : public TTorvik_Component {
public:
    explicit TTorvik_Network(TTorvik_Component* owner, platform::Host* host = nullptr);
    ~TTorvik_Network() override;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    const std::vector<std::string>& IPAddresses() const { return FIPAddress; }
    const std::vector<std::string>& MACAddresses() const { return FMACAddress; }
    const std::vector<std::string>& PhysicalAdapters() const { return FPhysAdapter; }
    const std::vector<std::string>& VirtualAdapters() const { return FVirtAdapter; }
    const std::vector<std::string>& Protocols() const { return FProto; }
    const std::vector<std::string>& Services() const { return FServ; }
    const std::vector<std::string>& Clients() const { return FCli; }
    TTorvik_Winsock& WinSock() const { return *FWinsock; }
    TTorvik_NetResources& Resources() const { return *FNetResources; }
    TTorvik_TCPIP& TCPIP() const { return *FTCPIP; }


private:
    std::vector<std::string> FVirtAdapter, FPhysAdapter;
    std::unique_ptr<TTorvik_Winsock> FWinsock;
    std::vector<std::string> FIPAddress, FMACAddress, FCli, FServ, FProto;
    std::unique_ptr<TTorvik_TCPIP> FTCPIP;
    std::unique_ptr<TTorvik_NetResources> FNetResources;
};
