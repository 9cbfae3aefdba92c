#pragma once
#include "platform/FirmwareSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxFirmware final : public FirmwareSource {
public:
    explicit LinuxFirmware(Context ctx) : ctx_(ctx), tpmReplies_(ctx, "tpm.txt") {}
    std::optional<std::string> dmiField(const std::string& name) override;
    std::optional<SmbiosTables> smbiosTables() override;
    std::optional<std::string> legacyBiosArea() override;
    std::map<std::string, std::string> dmiDeviceProperties() override;
    std::optional<std::string> acpiTable(const std::string& signature) override;
    std::vector<std::string> acpiTableNames() override;
    bool uefiFirmware() override;
    std::optional<std::string> uefiVariable(const std::string& name, const std::string& guid) override;
    std::vector<TpmAttributes> tpmDevices() override;
    std::optional<std::string> tpmCommand(int index, const std::string& command) override;

private:
    Context ctx_;
    RawValues tpmReplies_;
};

// "E:KEY=value" lines of a udev database record.
std::map<std::string, std::string> parseUdevProperties(const std::string& text);
// The properties of the record /run/udev/data/<id> ("b8:0", "+dmi:id"), read
// by hand (not through libudev) so that a recording holds the file; empty
// when there is none.
std::map<std::string, std::string> readUdevRecord(FileReader& files, const std::string& id,
                                                  std::size_t limit = 1 << 16);
// The record of a block device by its numbers; empty for 0:0.
std::map<std::string, std::string> readBlockUdevRecord(FileReader& files, unsigned major, unsigned minor);

}  // namespace platform::linuxhost
