/*
 * Declares the Wi-Fi source that replays a recording or asks NetworkManager and then the kernel,
 * together with the text form in which a scan is stored.
 */
#pragma once
#include <string>

#include "platform/WifiSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxWifi final : public WifiSource {
public:
    explicit LinuxWifi(Context ctx) : ctx_(ctx) {}
    WifiScan scan() override;

private:
    WifiScan fromNetworkManager();
    WifiScan fromKernel();

    Context ctx_;
};

// "raw/wifi.txt" of a recording.
std::string formatWifiScan(const WifiScan& scan);
WifiScan parseWifiScan(const std::string& text);

}  // namespace platform::linuxhost
