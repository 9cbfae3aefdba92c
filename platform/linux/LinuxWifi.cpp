// Visible Wi-Fi networks: NetworkManager's access points over the system bus,
// else the kernel's cached scan results over nl80211. No scan is started
// (that needs privileges and takes seconds); what is cached is what is shown.

#include "platform/linux/LinuxWifi.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "platform/RawText.h"
#include "platform/linux/DBusClient.h"

#ifdef VINTREL_HAVE_NL80211
#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#endif

namespace platform::linuxhost {

namespace {

// Half a second in microseconds. It is also used as the microsecond part of a timeval, so it has
// to stay below one million.
constexpr uint64_t kServiceTimeoutUs = 500 * 1000;
// These two bounds apply to live reads and to parsed recordings alike, so a wrong count in a text
// cannot make the loops run on.
constexpr std::size_t kMaxDevices = 64;
constexpr std::size_t kMaxAccessPoints = 1024;
// Bytes of information elements kept per network; a longer block is cut off here.
constexpr std::size_t kMaxIes = 4096;

constexpr const char* kNM = "org.freedesktop.NetworkManager";
constexpr const char* kNMPath = "/org/freedesktop/NetworkManager";

// An SSID is raw bytes and may hold line breaks or other control characters; as hex it fits in a
// line of key-value text. "Ab" becomes "4162".
std::string hexOf(const std::string& bytes)
{
    std::string out;
    // The unsigned type matters: a signed byte above 0x7f would be formatted as a negative number
    // instead of two digits.
    for (unsigned char c : bytes)
        out += fmt::format("{:02x}", c);
    return out;
}
std::string hexOf(const std::vector<uint8_t>& bytes) { return hexOf(std::string(bytes.begin(), bytes.end())); }

// Reverses hexOf, two digits at a time. A single digit left at the end is ignored, and a pair that
// does not parse empties the whole result.
std::string fromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (!end || *end)
            return {};
        out += static_cast<char>(v);
    }
    return out;
}

// A missing key and text that does not start with a number both read as 0, so a recording without
// a field still parses.
uint64_t number(const std::map<std::string, std::string>& kv, const std::string& key)
{
    const auto it = kv.find(key);
    return it == kv.end() ? 0 : std::strtoull(it->second.c_str(), nullptr, 10);
}
std::string text(const std::map<std::string, std::string>& kv, const std::string& key)
{
    const auto it = kv.find(key);
    return it == kv.end() ? std::string() : it->second;
}

}  // namespace

// Flattens the scan into numbered keys: the SSID of the second access point on the first device is
// "d0.ap1.ssid". The counts "devices", "aps" and "bss" tell parseWifiScan how many numbers to try,
// so key names must be changed in both functions together.
std::string formatWifiScan(const WifiScan& scan)
{
    std::map<std::string, std::string> kv;
    kv["available"] = scan.available ? "1" : "0";
    kv["source"] = scan.source;
    kv["error"] = scan.error;
    kv["devices"] = std::to_string(scan.devices.size());
    for (std::size_t d = 0; d < scan.devices.size(); ++d) {
        const auto& dev = scan.devices[d];
        const std::string k = "d" + std::to_string(d) + ".";
        kv[k + "interface"] = dev.interfaceName;
        kv[k + "description"] = dev.description;
        kv[k + "active_connection"] = dev.activeConnection;
        kv[k + "aps"] = std::to_string(dev.accessPoints.size());
        for (std::size_t i = 0; i < dev.accessPoints.size(); ++i) {
            const auto& ap = dev.accessPoints[i];
            const std::string a = k + "ap" + std::to_string(i) + ".";
            kv[a + "ssid"] = hexOf(ap.ssid);
            kv[a + "flags"] = std::to_string(ap.flags);
            kv[a + "wpa_flags"] = std::to_string(ap.wpaFlags);
            kv[a + "rsn_flags"] = std::to_string(ap.rsnFlags);
            kv[a + "frequency_mhz"] = std::to_string(ap.frequencyMhz);
            kv[a + "hw_address"] = ap.hwAddress;
            kv[a + "mode"] = std::to_string(ap.mode);
            kv[a + "max_bitrate_kbps"] = std::to_string(ap.maxBitrateKbps);
            kv[a + "strength"] = std::to_string(ap.strength);
            kv[a + "active"] = ap.active ? "1" : "0";
        }
        kv[k + "bss"] = std::to_string(dev.bss.size());
        for (std::size_t i = 0; i < dev.bss.size(); ++i) {
            const auto& b = dev.bss[i];
            const std::string a = k + "bss" + std::to_string(i) + ".";
            kv[a + "bssid"] = hexOf(b.bssid);
            kv[a + "frequency_mhz"] = std::to_string(b.frequencyMhz);
            // An absent reading is written as empty text, which keeps it apart from a measured 0.
            kv[a + "signal_mbm"] = b.signalMbm ? std::to_string(*b.signalMbm) : "";
            kv[a + "signal_unspec"] = b.signalUnspec ? std::to_string(*b.signalUnspec) : "";
            kv[a + "capability"] = std::to_string(b.capability);
            kv[a + "status"] = b.status ? std::to_string(*b.status) : "";
            kv[a + "ies"] = hexOf(b.ies);
        }
    }
    return formatKeyValues(kv);
}

// Rebuilds a scan from the text of formatWifiScan. The counts drive the loops, not the keys
// present, so a counted entry without keys still appears with empty or zero fields.
WifiScan parseWifiScan(const std::string& raw)
{
    const auto kv = parseKeyValues(raw);
    WifiScan scan;
    scan.available = text(kv, "available") == "1";
    scan.source = text(kv, "source");
    scan.error = text(kv, "error");
    // A count of 100 devices is read as 64. Taking the minimum in 64 bits keeps a huge count from
    // being shortened first.
    const auto devices = std::min<uint64_t>(number(kv, "devices"), kMaxDevices);
    for (uint64_t d = 0; d < devices; ++d) {
        WifiDevice dev;
        const std::string k = "d" + std::to_string(d) + ".";
        dev.interfaceName = text(kv, k + "interface");
        dev.description = text(kv, k + "description");
        dev.activeConnection = text(kv, k + "active_connection");
        const auto aps = std::min<uint64_t>(number(kv, k + "aps"), kMaxAccessPoints);
        for (uint64_t i = 0; i < aps; ++i) {
            const std::string a = k + "ap" + std::to_string(i) + ".";
            WifiAccessPoint ap;
            ap.ssid = fromHex(text(kv, a + "ssid"));
            ap.flags = static_cast<uint32_t>(number(kv, a + "flags"));
            ap.wpaFlags = static_cast<uint32_t>(number(kv, a + "wpa_flags"));
            ap.rsnFlags = static_cast<uint32_t>(number(kv, a + "rsn_flags"));
            ap.frequencyMhz = static_cast<uint32_t>(number(kv, a + "frequency_mhz"));
            ap.hwAddress = text(kv, a + "hw_address");
            ap.mode = static_cast<uint32_t>(number(kv, a + "mode"));
            ap.maxBitrateKbps = static_cast<uint32_t>(number(kv, a + "max_bitrate_kbps"));
            // Limited before it is narrowed: 300 becomes 255, where a plain cast would give 44.
            ap.strength = static_cast<uint8_t>(std::min<uint64_t>(number(kv, a + "strength"), 255));
            ap.active = text(kv, a + "active") == "1";
            dev.accessPoints.push_back(std::move(ap));
        }
        const auto bss = std::min<uint64_t>(number(kv, k + "bss"), kMaxAccessPoints);
        for (uint64_t i = 0; i < bss; ++i) {
            const std::string a = k + "bss" + std::to_string(i) + ".";
            WifiBss b;
            const std::string id = fromHex(text(kv, a + "bssid"));
            b.bssid.assign(id.begin(), id.end());
            b.frequencyMhz = static_cast<uint32_t>(number(kv, a + "frequency_mhz"));
            // Empty text leaves the optional unset, matching what the formatter writes for an
            // absent value; "0" sets it to zero.
            if (const auto s = text(kv, a + "signal_mbm"); !s.empty())
                b.signalMbm = static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
            if (const auto s = text(kv, a + "signal_unspec"); !s.empty())
                b.signalUnspec = static_cast<uint8_t>(std::strtoul(s.c_str(), nullptr, 10));
            b.capability = static_cast<uint16_t>(number(kv, a + "capability"));
            if (const auto s = text(kv, a + "status"); !s.empty())
                b.status = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 10));
            const std::string ies = fromHex(text(kv, a + "ies"));
            b.ies.assign(ies.begin(), ies.end());
            dev.bss.push_back(std::move(b));
        }
        scan.devices.push_back(std::move(dev));
    }
    return scan;
}

// Picks one source per call: the recording on replay, else NetworkManager, else the kernel.
// Results of the two live sources are not mixed.
WifiScan LinuxWifi::scan()
{
    // A replay returns from this block in both cases, so it does not reach the bus or the kernel
    // of the machine it runs on.
    if (ctx_.replay) {
        const auto raw = ctx_.files.read("/raw/wifi.txt");
        if (!raw) {
            WifiScan none;
            none.error = "The recording holds no Wi-Fi facts";
            return none;
        }
        return parseWifiScan(*raw);
    }
    WifiScan result = fromNetworkManager();
    // The fallback depends on availability, not on the number of networks: NetworkManager
    // answering with no Wi-Fi device is a valid result. When the kernel is asked, its error
    // replaces the earlier one.
    if (!result.available)
        result = fromKernel();
    // Recorded after the choice, so a replay sees the result that the live run returned, including
    // a failure and its reason.
    if (ctx_.recorder)
        ctx_.recorder->raw("wifi.txt", formatWifiScan(result));
    return result;
}

// Walks from devices to access points with one property read at a time. A timeout discards
// everything collected, so the caller gets a whole answer or an unavailable one.
WifiScan LinuxWifi::fromNetworkManager()
{
    WifiScan scan;
    std::string error;
    auto bus = DBusClient::system(kServiceTimeoutUs, &error);
    // Two different failures: without a bus the connection error is passed on; with a bus but no
    // owner of the name, the service is not running.
    if (!bus || !bus->hasOwner(kNM)) {
        scan.error = bus ? "NetworkManager is not running" : error;
        return scan;
    }
    const auto devices = bus->callObjectPaths(kNM, kNMPath, kNM, "GetDevices");
    if (!devices) {
        scan.error = bus->lastError();
        return scan;
    }
    // Set before the devices are read, and withdrawn at the end if the bus timed out on the way.
    scan.available = true;
    scan.source = "NetworkManager";
    const std::string device = std::string(kNM) + ".Device";
    const std::string wireless = device + ".Wireless";
    const std::string apIface = std::string(kNM) + ".AccessPoint";
    for (const auto& path : *devices) {
        // Stops asking once the bus has timed out, since the result is dropped below in that case.
        if (scan.devices.size() >= kMaxDevices || bus->timedOut())
            break;
        // An unreadable type counts as 0 and is skipped like a wired device.
        if (bus->getU32(kNM, path, device, "DeviceType").value_or(0) != 2)  // NM_DEVICE_TYPE_WIFI
            continue;
        WifiDevice dev;
        dev.interfaceName = bus->getString(kNM, path, device, "Interface").value_or("");
        if (const auto active = bus->getObjectPath(kNM, path, device, "ActiveConnection"); active && *active != "/")
            dev.activeConnection =
                bus->getString(kNM, *active, std::string(kNM) + ".Connection.Active", "Id").value_or("");
        // The default "/" equals no access point's path, so without an active one each entry stays
        // inactive.
        const std::string activeAp = bus->getObjectPath(kNM, path, wireless, "ActiveAccessPoint").value_or("/");
        const auto aps = bus->callObjectPaths(kNM, path, wireless, "GetAllAccessPoints");
        // A failed list call is treated as an empty list, and the device itself is still reported.
        for (const auto& apPath : aps.value_or(std::vector<std::string> {})) {
            if (dev.accessPoints.size() >= kMaxAccessPoints || bus->timedOut())
                break;
            WifiAccessPoint ap;
            // Read first because it doubles as a test that the access point still exists. The
            // other properties fall back to zero or empty text.
            const auto ssid = bus->getBytes(kNM, apPath, apIface, "Ssid");
            if (!ssid)
                continue;  // gone since the list was read
            ap.ssid.assign(ssid->begin(), ssid->end());
            ap.flags = bus->getU32(kNM, apPath, apIface, "Flags").value_or(0);
            ap.wpaFlags = bus->getU32(kNM, apPath, apIface, "WpaFlags").value_or(0);
            ap.rsnFlags = bus->getU32(kNM, apPath, apIface, "RsnFlags").value_or(0);
            ap.frequencyMhz = bus->getU32(kNM, apPath, apIface, "Frequency").value_or(0);
            ap.hwAddress = bus->getString(kNM, apPath, apIface, "HwAddress").value_or("");
            ap.mode = bus->getU32(kNM, apPath, apIface, "Mode").value_or(0);
            ap.maxBitrateKbps = bus->getU32(kNM, apPath, apIface, "MaxBitrate").value_or(0);
            ap.strength = bus->getByte(kNM, apPath, apIface, "Strength").value_or(0);
            // Object paths identify the access point in use; the SSID would not do, as several
            // access points can share one.
            ap.active = apPath == activeAp;
            dev.accessPoints.push_back(std::move(ap));
        }
        scan.devices.push_back(std::move(dev));
    }
    // Clearing the list avoids showing a partial scan as complete, and the false flag makes scan()
    // turn to the kernel.
    if (bus->timedOut()) {
        scan.available = false;
        scan.error = "NetworkManager did not answer in time";
        scan.devices.clear();
    }
    return scan;
}

#ifdef VINTREL_HAVE_NL80211
namespace {

// Passed to the netlink callbacks as their argument, one per interface. It borrows the device,
// which must stay in place until the dump loop has ended.
struct DumpState {
    WifiDevice* device = nullptr;
    bool done = false;
    int error = 0;
};

// Handles one message of the dump, which carries at most one network, and appends it to the
// device. NL_SKIP moves on to the next message, so a malformed entry costs just itself.
int onBss(nl_msg* msg, void* arg)
{
    auto* state = static_cast<DumpState*>(arg);
    auto* gnlh = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(msg)));
    // Indexed by attribute number, hence the extra slot; an attribute the kernel did not send
    // stays null.
    nlattr* tb[NL80211_ATTR_MAX + 1] = {};
    if (nla_parse(tb, NL80211_ATTR_MAX, genlmsg_attrdata(gnlh, 0), genlmsg_attrlen(gnlh, 0), nullptr) < 0 ||
        !tb[NL80211_ATTR_BSS])
        return NL_SKIP;
    nlattr* bss[NL80211_BSS_MAX + 1] = {};
    if (nla_parse_nested(bss, NL80211_BSS_MAX, tb[NL80211_ATTR_BSS], nullptr) < 0)
        return NL_SKIP;
    // Networks past the bound are dropped, but their messages are still consumed so that the dump
    // can reach its finish message.
    if (state->device->bss.size() >= kMaxAccessPoints)
        return NL_SKIP;
    WifiBss b;
    // A hardware address has six bytes; with another length the address stays empty and the rest
    // of the entry is kept.
    if (bss[NL80211_BSS_BSSID] && nla_len(bss[NL80211_BSS_BSSID]) == 6) {
        const auto* p = static_cast<const uint8_t*>(nla_data(bss[NL80211_BSS_BSSID]));
        b.bssid.assign(p, p + 6);
    }
    // The length is tested first because the libnl getters read the payload without checking its
    // size. The same holds for the fields below.
    if (bss[NL80211_BSS_FREQUENCY] && nla_len(bss[NL80211_BSS_FREQUENCY]) >= 4)
        b.frequencyMhz = nla_get_u32(bss[NL80211_BSS_FREQUENCY]);
    // The signal is signed but travels as an unsigned value: 4294961696 converts to -5600, which
    // is -56 dBm.
    if (bss[NL80211_BSS_SIGNAL_MBM] && nla_len(bss[NL80211_BSS_SIGNAL_MBM]) >= 4)
        b.signalMbm = static_cast<int32_t>(nla_get_u32(bss[NL80211_BSS_SIGNAL_MBM]));
    if (bss[NL80211_BSS_SIGNAL_UNSPEC] && nla_len(bss[NL80211_BSS_SIGNAL_UNSPEC]) >= 1)
        b.signalUnspec = nla_get_u8(bss[NL80211_BSS_SIGNAL_UNSPEC]);
    if (bss[NL80211_BSS_CAPABILITY] && nla_len(bss[NL80211_BSS_CAPABILITY]) >= 2)
        b.capability = nla_get_u16(bss[NL80211_BSS_CAPABILITY]);
    if (bss[NL80211_BSS_STATUS] && nla_len(bss[NL80211_BSS_STATUS]) >= 4)
        b.status = nla_get_u32(bss[NL80211_BSS_STATUS]);
    // Prefers the general information elements and falls back to those of the beacon when the
    // first are absent.
    nlattr* ies = bss[NL80211_BSS_INFORMATION_ELEMENTS] ? bss[NL80211_BSS_INFORMATION_ELEMENTS]
                                                        : bss[NL80211_BSS_BEACON_IES];
    if (ies) {
        const auto* p = static_cast<const uint8_t*>(nla_data(ies));
        // A negative length is raised to 0 before the conversion to an unsigned size, where it
        // would become huge.
        b.ies.assign(p, p + std::min<std::size_t>(static_cast<std::size_t>(std::max(nla_len(ies), 0)), kMaxIes));
    }
    state->device->bss.push_back(std::move(b));
    return NL_SKIP;
}

// Runs on the message that closes a multi-part dump; setting done ends the receive loop in
// fromKernel().
int onFinish(nl_msg*, void* arg)
{
    static_cast<DumpState*>(arg)->done = true;
    return NL_STOP;
}

// An error reply ends the dump as well. Without done the loop would go on waiting for a finish
// message that does not come.
int onError(sockaddr_nl*, nlmsgerr* err, void* arg)
{
    auto* state = static_cast<DumpState*>(arg);
    state->error = err->error;
    state->done = true;
    return NL_STOP;
}

}  // namespace
#endif

// Asks the kernel for its cached results, one dump per wireless interface. The scan counts as
// available once nl80211 is resolved, even when no interface or network is found.
WifiScan LinuxWifi::fromKernel()
{
    WifiScan scan;
#ifdef VINTREL_HAVE_NL80211
    // The wireless interfaces, from the same folder the adapters come from.
    std::vector<std::pair<std::string, uint32_t>> wireless;
    if (const auto entries = ctx_.files.list("/sys/class/net"))
        for (const auto& e : *entries) {
            const std::string base = "/sys/class/net/" + e.name;
            // Either entry marks a wireless interface; wired and virtual ones have neither and are
            // passed over.
            if (!ctx_.files.exists(base + "/wireless") && !ctx_.files.exists(base + "/phy80211"))
                continue;
            // The request names an interface by its index, so one without a readable index cannot
            // be asked.
            const auto index = ctx_.files.read(base + "/ifindex", 64);
            if (index)
                wireless.emplace_back(e.name, static_cast<uint32_t>(std::strtoul(index->c_str(), nullptr, 10)));
        }
    // From here each way out has to free the socket, which also closes the connection.
    nl_sock* sock = nl_socket_alloc();
    if (!sock) {
        scan.error = "No netlink socket";
        return scan;
    }
    if (genl_connect(sock) < 0) {
        nl_socket_free(sock);
        scan.error = "No generic netlink";
        return scan;
    }
    // Generic netlink gives out family numbers at run time, so the number is looked up by name on
    // each call.
    const int family = genl_ctrl_resolve(sock, "nl80211");
    if (family < 0) {
        nl_socket_free(sock);
        scan.error = "The kernel has no wireless interface support loaded";
        return scan;
    }
    // A dump that does not end in time is abandoned.
    timeval tv {0, static_cast<suseconds_t>(kServiceTimeoutUs)};
    // Bounds each single receive. When it expires, nl_recvmsgs fails and the loop below breaks,
    // keeping the networks that arrived until then.
    setsockopt(nl_socket_get_fd(sock), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    scan.available = true;
    scan.source = "nl80211";
    for (const auto& [name, index] : wireless) {
        if (scan.devices.size() >= kMaxDevices)
            break;
        WifiDevice dev;
        dev.interfaceName = name;
        DumpState state;
        state.device = &dev;
        nl_msg* msg = nlmsg_alloc();
        if (!msg)
            break;
        // The dump flag asks for every cached entry; the automatic port and sequence number are
        // filled in when the message is sent.
        genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, NL80211_CMD_GET_SCAN, 0);
        nla_put_u32(msg, NL80211_ATTR_IFINDEX, index);
        // Starts from the library's default handlers and replaces those for data, finish and
        // error, all of which share this interface's state.
        nl_cb* cb = nl_cb_alloc(NL_CB_DEFAULT);
        nl_cb_set(cb, NL_CB_VALID, NL_CB_CUSTOM, onBss, &state);
        nl_cb_set(cb, NL_CB_FINISH, NL_CB_CUSTOM, onFinish, &state);
        nl_cb_err(cb, NL_CB_CUSTOM, onError, &state);
        // One receive may deliver just a part of the dump, so it repeats until a callback sets
        // done or a receive fails. After a failed send the device is listed without networks.
        if (nl_send_auto(sock, msg) >= 0)
            while (!state.done)
                if (nl_recvmsgs(sock, cb) < 0)
                    break;
        nl_cb_put(cb);
        nlmsg_free(msg);
        // The move comes after the loop because the callbacks write through a pointer to dev.
        scan.devices.push_back(std::move(dev));
    }
    nl_socket_free(sock);
#else
    scan.error = "This build has no nl80211 support";
#endif
    return scan;
}

}  // namespace platform::linuxhost
