#pragma once
#include <mutex>

#include "platform/DesktopSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

// The screens the application provides, recorded as raw/screens.txt and
// replayed from it.
class LinuxDesktop final : public DesktopSource {
public:
    explicit LinuxDesktop(Context ctx) : ctx_(ctx), raw_(ctx, "screens.txt") {}
    std::vector<ScreenInfo> screens() override;
    void setScreenProvider(ScreenProvider provider) override;

private:
    Context ctx_;
    RawValues raw_;
    std::mutex mutex_;
    ScreenProvider provider_;
};

// The key=value form of raw/screens.txt.
std::map<std::string, std::string> formatScreens(const std::vector<ScreenInfo>& screens);
std::vector<ScreenInfo> parseScreens(const std::map<std::string, std::string>& values);

}  // namespace platform::linuxhost
