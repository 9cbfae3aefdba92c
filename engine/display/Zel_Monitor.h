#pragma once
// Monitors and their EDID blocks.

#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"
#include "engine/display/Torvik_EDID.h"

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect& o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

// Device-context capability sets, as the platform's capability bits.
using TRasterCaps = uint32_t;
using TCurveCaps = uint32_t;
using TLineCaps = uint32_t;
using TPolygonCaps = uint32_t;
using TTextCaps = uint32_t;
using TShadeBlendCaps = uint32_t;
using TColorMgmtCaps = uint32_t;

struct TMonitorRecord {
    uintptr_t Handle = 0;
    std::string DeviceID, DeviceDescription, Model, Manufacturer, RegistryKey, DriverKey;
    TRect Bounds, WorkArea;
    int32_t IdentityNum = 0, MonitorNum = 0, DPI = 0, VerticalRefreshRate = 0, HorzRes = 0, VertRes = 0;
    int32_t HorzSize = 0, VertSize = 0;  // mm
    int32_t ColorDepth = 0, DeviceDriverVersion = 0, Technology = 0;
    int32_t PixelWidth = 0, PixelHeight = 0, PixelDiagonal = 0, FontResolution = 0;
    TRasterCaps RasterCaps = 0;
    TCurveCaps CurveCaps = 0;
    TLineCaps LineCaps = 0;
    TPolygonCaps PolygonCaps = 0;
    TTextCaps TextCaps = 0;
    TShadeBlendCaps ShadeBlendCaps = 0;
    TColorMgmtCaps ColorMgmtCaps = 0;
    std::vector<std::string> Modes;
    bool Primary = false;
    int32_t ScreenMonIndex = 0;
    uintptr_t PhysicalMonitorHandle = 0;
    std::vector<uint8_t> EDID;
    TEDIDRecord EDIDRecord;
    std::string VideoAdapter;
};
using TMonitorList = std::vector<TMonitorRecord>;

// A DRM mode name ("1920x1080", "1920x1080i") as the mode text of the list
// ("1920 x 1080 - 32 bit"); empty when it is not a mode name.
std::string ModeText(const std::string& modeName, int bitsPerPixel);
// Whether a desktop output name and a DRM connector name ("card1-HDMI-A-1")
// mean the same output; X servers call HDMI-A-1 "HDMI-1".
bool SameOutput(const std::string& screenName, const std::string& connectorName);

class TTorvik_Monitor : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    std::vector<TPublishedProperty> PublishedProperties() const override;

    int Count() const { return static_cast<int>(FMR.size()); }
    TMonitorRecord Monitors(int i) const;
    TMonitorRecord GetMonitor(int i) const { return Monitors(i); }
    int PrimaryMonitorIndex() const;
    int IndexOfNum(int n) const;
    int IndexOfScreenMon(int n) const;

private:
    TMonitorList FMR;
};
