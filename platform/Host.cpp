#include "platform/Host.h"

#include <mutex>

namespace platform {

namespace {
std::unique_ptr<Host>& defaultSlot()
{
    static std::unique_ptr<Host> host;
    return host;
}
std::mutex defaultMutex;
}  // namespace

Host& defaultHost()
{
    std::lock_guard lock(defaultMutex);
    auto& slot = defaultSlot();
    if (!slot)
        slot = makeLiveHost();
    return *slot;
}

void setDefaultHost(std::unique_ptr<Host> host)
{
    std::lock_guard lock(defaultMutex);
    defaultSlot() = std::move(host);
}

}  // namespace platform
