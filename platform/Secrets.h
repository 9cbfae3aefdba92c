#pragma once
// Recordings are attached to bug reports: environment values whose names
// look like they hold a secret are stored masked.

#include <string>

namespace platform {

inline constexpr const char* kMaskedValue = "********";

// True for names containing TOKEN, SECRET, PASSWORD, PASSWD, KEY, CREDENTIAL
// or AUTH, in any case.
bool looksSecret(const std::string& name);
// An environment value as a recording keeps it.
std::string maskedValue(const std::string& name, const std::string& value);
// An environment file ("NAME=value" lines) with the secret-looking values
// masked; every other line stays as it was.
std::string maskEnvironmentText(const std::string& text);
// A URL ("http://user:pw@proxy:3128") with the password of its user part
// masked; anything without one stays as it is.
std::string maskUrlPassword(const std::string& url);

}  // namespace platform

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Personal data a report can hide: every row that shows one of these carries
// its kind, and hiding goes through kPersonalKinds alone.
enum TPersonalKind : uint8_t {
    pkNone = 0,
    pkSerial,       // serial numbers of machines, boards, disks, monitors
    pkUuid,         // UUIDs and GUIDs of machines, boards, disks, volumes
    pkMacAddress,   // hardware addresses, one or a list
    pkIpAddress,    // IP addresses, one or a list; a "/prefix" stays
    pkHostName,
    pkDomainName,
    pkUserName,
    pkSsid,         // Wi-Fi network names
    pkBssid,        // Wi-Fi access point addresses
    pkEnvironment,  // environment values
    pkPrinterUri,   // device addresses of printers (may hold credentials)
    kPersonalKindCount
};

// How a kind's value is hidden: the whole text, or each address of a list
// (separated by commas, semicolons, blanks or line breaks) keeping its
// "/prefix", or a URI keeping its scheme.
enum TRedactShape : uint8_t { rsWhole, rsAddressList, rsUri };

struct TPersonalKindInfo {
    TPersonalKind kind;
    const char* tag;  // the replacement's prefix: "serial-1a2b3c4d"
    TRedactShape shape;
};

inline constexpr TPersonalKindInfo kPersonalKinds[] = {
    {pkNone, "", rsWhole},
    {pkSerial, "serial", rsWhole},
    {pkUuid, "uuid", rsWhole},
    {pkMacAddress, "mac", rsAddressList},
    {pkIpAddress, "ip", rsAddressList},
    {pkHostName, "host", rsWhole},
    {pkDomainName, "domain", rsWhole},
    {pkUserName, "user", rsWhole},
    {pkSsid, "ssid", rsWhole},
    {pkBssid, "bssid", rsAddressList},
    {pkEnvironment, "env", rsWhole},
    {pkPrinterUri, "uri", rsUri},
};
static_assert(std::size(kPersonalKinds) == kPersonalKindCount);

// Replaces personal values by a keyed hash of the value: equal values stay
// equal within one report (one key), and nothing of the value can be read
// back without the key, which is random per report and never written.
class TRedactor {
public:
    TRedactor();  // a random key
    explicit TRedactor(const std::array<uint64_t, 2>& key);

    // The value as a report shows it: unchanged for pkNone and for an empty
    // value.
    std::string redact(TPersonalKind kind, const std::string& value) const;
    // The placeholder of one value: tag, "-", 8 hex digits. A value that
    // already is a placeholder of its kind stays as it is, so that a
    // redacted recording, replayed and hidden again, shows the same tokens.
    std::string token(TPersonalKind kind, std::string_view value) const;
    // Each piece of `value` that redact() replaces, with its replacement.
    void pieces(TPersonalKind kind, const std::string& value,
                std::vector<std::pair<std::string, std::string>>& out) const;

private:
    std::string redactInto(TPersonalKind kind, const std::string& value,
                           std::vector<std::pair<std::string, std::string>>* pieces) const;
    std::array<uint64_t, 2> key_;
};

// SipHash-2-4 of `data` under a 128-bit key.
uint64_t sipHash24(const std::array<uint64_t, 2>& key, std::string_view data);

}  // namespace platform
