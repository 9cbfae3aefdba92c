#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The firmware's SMBIOS entry point and structure table, byte for byte.
struct SmbiosTables {
    std::string entryPoint;
    std::string table;
};

// Copies of the SMBIOS table that a system may keep besides the firmware's
// own, each in the raw layout (calling method, major, minor, DMI revision,
// 32-bit length, table).
enum class SmbiosCopy { Management, Registry };

// One trusted platform module as the system describes it: attribute name to
// text ("tpm_version_major", "caps", "enabled", "active", "description", ...).
using TpmAttributes = std::map<std::string, std::string>;

class FirmwareSource {
public:
    virtual ~FirmwareSource() = default;
    // One identity string of the firmware (the kernel's DMI id attribute of that
    // name: "sys_vendor", "product_name", "bios_version", ...), trimmed.
    virtual std::optional<std::string> dmiField(const std::string& name) = 0;

    // The SMBIOS entry point and table as the kernel hands them out; nothing
    // when they are missing or unreadable (they need root).
    virtual std::optional<SmbiosTables> smbiosTables() = 0;
    // The legacy BIOS area, physical 0xC0000 to 0xFFFFF (0x40000 bytes);
    // nothing when physical memory cannot be read.
    virtual std::optional<std::string> legacyBiosArea() = 0;
    // A system copy of the SMBIOS table; none on most systems.
    virtual std::optional<std::string> smbiosCopy(SmbiosCopy which) { return std::nullopt; }
    // Properties that the device manager attached to the firmware's identity
    // device (decoded memory arrays and modules): key to value.
    virtual std::map<std::string, std::string> dmiDeviceProperties() = 0;

    // ACPI tables by signature ("MSDM", "UEFI", "SSDT1", ...).
    virtual std::optional<std::string> acpiTable(const std::string& signature) = 0;
    virtual std::vector<std::string> acpiTableNames() = 0;

    // The machine booted through UEFI.
    virtual bool uefiFirmware() = 0;
    // The data of a UEFI variable (without its attribute word); the GUID in
    // lower-case text form without braces.
    virtual std::optional<std::string> uefiVariable(const std::string& name, const std::string& guid) = 0;

    // Trusted platform modules, in the system's order.
    virtual std::vector<TpmAttributes> tpmDevices() = 0;
    // Sends one command to module `index` and returns its reply; nothing when
    // the module cannot be opened (it needs root or the tss group).
    virtual std::optional<std::string> tpmCommand(int index, const std::string& command) = 0;
};

}  // namespace platform
