#pragma once
#include <optional>
#include <string>

namespace platform {

class FirmwareSource {
public:
    virtual ~FirmwareSource() = default;
    // One identity string of the firmware (the kernel's DMI id attribute of that
    // name: "sys_vendor", "product_name", "bios_version", ...), trimmed.
    virtual std::optional<std::string> dmiField(const std::string& name) = 0;
};

}  // namespace platform
