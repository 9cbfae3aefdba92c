#include "platform/Host.h"

#include "platform/DevicesSource.h"
#include "platform/UsbSource.h"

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

// Destroys the Host held until now, so references from an earlier defaultHost() call dangle; call
// this before them.
void setDefaultHost(std::unique_ptr<Host> host)
{
    std::lock_guard lock(defaultMutex);
    defaultSlot() = std::move(host);
}

void prefetchSlowSources(Host& host)
{
    // The USB area is the refresh's first and waits for its devices; the
    // storage area comes next, the block devices its longest step; the CPU
    // area after it is the refresh's longest for the topology; the device
    // list is asked for after that, the PCI listing by a page.
    if (host.usb)
        host.usb->prefetch();
    if (host.storage)
        host.storage->prefetch();
    if (host.cpu)
        host.cpu->prefetch();
    if (host.devices)
        host.devices->prefetch();
}

bool listedSubsystem(const std::string& subsystem)
{
    static const char* const kListed[] = {"block", "bluetooth", "dmi",   "hdaudio", "hid",          "input",
                                          "net",   "pci",       "sound", "usb",     "power_supply", "video4linux"};
    for (const char* s : kListed)
        if (subsystem == s)
            return true;
    return false;
}

}  // namespace platform
