#include "platform/linux/LinuxFirmware.h"

namespace platform::linuxhost {

std::optional<std::string> LinuxFirmware::dmiField(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
        return std::nullopt;
    auto text = ctx_.files.read("/sys/class/dmi/id/" + name, 4096);
    if (!text)
        return std::nullopt;
    return trimRight(firstLine(*text));
}

}  // namespace platform::linuxhost
