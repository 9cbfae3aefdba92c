#include "platform/linux/LinuxStorage.h"

namespace platform::linuxhost {

std::vector<std::string> LinuxStorage::driveIdentities()
{
    std::vector<std::string> ids;
    const auto blocks = ctx_.files.list("/sys/block");
    if (!blocks)
        return ids;
    for (const auto& e : *blocks) {
        const std::string dev = "/sys/block/" + e.name + "/device/";
        std::string id;
        for (const char* attr : {"vendor", "model"}) {
            if (const auto v = ctx_.files.read(dev + attr, 4096)) {
                const std::string t = trimRight(firstLine(*v));
                if (!t.empty())
                    id += (id.empty() ? "" : " ") + t;
            }
        }
        if (!id.empty())
            ids.push_back(id);
    }
    return ids;
}

}  // namespace platform::linuxhost
