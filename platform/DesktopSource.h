#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A screen of the desktop session, in desktop pixels.
struct ScreenInfo {
    std::string name;  // the output name the session uses ("DP-1", "HDMI-A-1")
    std::string manufacturer, model, serialNumber;  // as the session read them from the EDID
    int left = 0, top = 0, width = 0, height = 0;
    int workLeft = 0, workTop = 0, workWidth = 0, workHeight = 0;
    double refreshRate = 0;  // Hz
    int depth = 0;           // bits per pixel
    double logicalDpi = 0;   // horizontal
    double physicalWidthMm = 0, physicalHeightMm = 0;
    bool primary = false;
};

// The screens come from the desktop toolkit, which only the application
// links; it hands them over as a provider.
class DesktopSource {
public:
    using ScreenProvider = std::function<std::vector<ScreenInfo>()>;
    virtual ~DesktopSource() = default;
    // Empty when there is no desktop session (headless) or nobody provides one.
    virtual std::vector<ScreenInfo> screens() { return {}; }
    virtual void setScreenProvider(ScreenProvider provider) {}
};

}  // namespace platform
