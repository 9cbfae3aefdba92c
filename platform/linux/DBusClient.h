#pragma once
// A small client of the system bus for the read-only questions the network
// sources ask (NetworkManager, resolved). Every call has a short time-out, a
// service that is not running is never started by activation, and without
// sd-bus in the build every question simply has no answer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::linuxhost {

class DBusClient {
public:
    // The system bus (DBUS_SYSTEM_BUS_ADDRESS honoured); nothing when it
    // cannot be reached.
    static std::unique_ptr<DBusClient> system(uint64_t callTimeoutUs, std::string* error = nullptr);
    ~DBusClient();
    DBusClient(const DBusClient&) = delete;
    DBusClient& operator=(const DBusClient&) = delete;

    // The service owns its name now (asked of the bus itself, nothing started).
    bool hasOwner(const std::string& service);

    std::optional<std::string> getString(const std::string& service, const std::string& path,
                                         const std::string& iface, const std::string& name);
    std::optional<std::string> getObjectPath(const std::string& service, const std::string& path,
                                             const std::string& iface, const std::string& name);
    std::optional<uint32_t> getU32(const std::string& service, const std::string& path, const std::string& iface,
                                   const std::string& name);
    std::optional<uint8_t> getByte(const std::string& service, const std::string& path, const std::string& iface,
                                   const std::string& name);
    std::optional<std::vector<uint8_t>> getBytes(const std::string& service, const std::string& path,
                                                 const std::string& iface, const std::string& name);
    std::optional<std::vector<std::string>> getObjectPaths(const std::string& service, const std::string& path,
                                                           const std::string& iface, const std::string& name);
    // An a{sv} property: the string-valued entries (others are left out).
    std::optional<std::map<std::string, std::string>> getStringMap(const std::string& service,
                                                                   const std::string& path,
                                                                   const std::string& iface,
                                                                   const std::string& name);
    // A method without arguments that answers with "ao".
    std::optional<std::vector<std::string>> callObjectPaths(const std::string& service, const std::string& path,
                                                            const std::string& iface, const std::string& method);

    // Addresses with their interface: resolved's DNS a(iiay) or
    // FallbackDNS; `withPort` reads DNSEx a(iiayqs).
    struct IndexedAddress {
        int32_t ifIndex = 0;
        int32_t family = 0;  // AF_INET / AF_INET6
        std::vector<uint8_t> bytes;
    };
    std::optional<std::vector<IndexedAddress>> getAddressList(const std::string& service, const std::string& path,
                                                              const std::string& iface, const std::string& name);
    // resolved's Domains a(isb): interface, domain, routing-only.
    struct IndexedDomain {
        int32_t ifIndex = 0;
        std::string domain;
        bool routeOnly = false;
    };
    std::optional<std::vector<IndexedDomain>> getDomainList(const std::string& service, const std::string& path,
                                                            const std::string& iface, const std::string& name);

    // The message of the last failed call.
    const std::string& lastError() const { return lastError_; }
    // A call ran into its time-out; every later question fails at once, so
    // that a hanging service costs one time-out, not one per question.
    bool timedOut() const { return timedOut_; }

private:
    struct Impl;
    explicit DBusClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::string lastError_;
    bool timedOut_ = false;
};

}  // namespace platform::linuxhost
