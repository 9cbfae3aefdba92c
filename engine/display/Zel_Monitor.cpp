/*
 * Builds the monitor list by joining three sources: the kernel's connectors with their EDID
 * blocks, the desktop's screens, and the adapters that own the connectors. RefreshData makes a
 * record for each connected connector, gives it a matching screen at most once, then adds the
 * screens left over as records of their own. Numbers are assigned before the final sort by
 * DriverKey, so a position in FMR is not a monitor number and the IndexOf methods translate
 * between them.
 */
#include "engine/display/Zel_Monitor.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/TextUtils.h"

namespace {

// Without a desktop screen the scan-out depth is the one every KMS driver
// uses by default (XRGB8888).
constexpr int kDefaultBitsPerPixel = 32;

std::string OutputName(const std::string& connector)
{
    // "card1-HDMI-A-1" is output "HDMI-A-1" of card1.
    const auto dash = connector.find('-');
    return dash == std::string::npos ? connector : connector.substr(dash + 1);
}

// Replaces the first occurrence only; a text without `from` comes back unchanged.
std::string ReplaceOnce(std::string s, const std::string& from, const std::string& to)
{
    if (const auto at = s.find(from); at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

std::string ModeText(const std::string& modeName, int bitsPerPixel)
{
    int w = 0, h = 0;
    // Only the leading "WxH" is read, so "1920x1080i" and "1920x1080" both give "1920 x 1080 - 32
    // bit" at 32 bits. RefreshData drops the repeat.
    if (std::sscanf(modeName.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
        return {};
    return fmt::sprintf("%d x %d - %d bit", w, h, bitsPerPixel);
}

bool SameOutput(const std::string& screenName, const std::string& connectorName)
{
    // For "card1-HDMI-A-1" the output is "HDMI-A-1", which matches a screen of that name, the full
    // connector name, or "HDMI-1" after the replacement below. A screen without a name matches
    // nothing, so only the single-screen rule in RefreshData can place it.
    const std::string out = OutputName(connectorName);
    if (screenName.empty())
        return false;
    if (SameText(screenName, out) || SameText(screenName, connectorName))
        return true;
    // The modesetting X driver drops the "-A" of HDMI-A and the "-A"/"-D" of
    // DVI-D and DVI-I stay; compare both spellings.
    return SameText(ReplaceOnce(out, "HDMI-A-", "HDMI-"), screenName) ||
           SameText(ReplaceOnce(out, "DVI-D-", "DVI-"), screenName) ||
           SameText(ReplaceOnce(out, "DVI-I-", "DVI-"), screenName);
}

void TTorvik_Monitor::Clear() { FMR.clear(); }

void TTorvik_Monitor::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::Host& host = Host();
    std::vector<platform::ScreenInfo> screens;
    std::vector<platform::DisplayConnectorInfo> connectors;
    std::vector<platform::DisplayAdapterInfo> adapters;
    if (host.desktop)
        screens = host.desktop->screens();
    if (host.display) {
        connectors = host.display->connectors();
        if (auto list = host.display->adapters())
            adapters = std::move(*list);
    }

    // Copies what the desktop knows into a record. Right and Bottom are exclusive edges: left 1920
    // and width 2560 give Right 4480. It must run after the EDID step, because a physical size in
    // millimetres replaces the EDID's whole centimetres, and a size of 0 leaves them in place.
    auto fromScreen = [](TMonitorRecord& r, const platform::ScreenInfo& s) {
        r.Bounds = {s.left, s.top, s.left + s.width, s.top + s.height};
        r.WorkArea = {s.workLeft, s.workTop, s.workLeft + s.workWidth, s.workTop + s.workHeight};
        r.Primary = s.primary;
        r.DPI = static_cast<int32_t>(std::lround(s.logicalDpi));
        r.FontResolution = r.DPI;
        r.VerticalRefreshRate = static_cast<int32_t>(std::lround(s.refreshRate));
        r.HorzRes = s.width;
        r.VertRes = s.height;
        r.ColorDepth = s.depth;
        if (s.physicalWidthMm > 0 && s.physicalHeightMm > 0) {
            r.HorzSize = static_cast<int32_t>(std::lround(s.physicalWidthMm));
            r.VertSize = static_cast<int32_t>(std::lround(s.physicalHeightMm));
        }
    };

    std::vector<bool> screenUsed(screens.size(), false);
    // Holds pointers into `connectors`, which must not change from here on.
    std::vector<const platform::DisplayConnectorInfo*> connected;
    for (const auto& c : connectors)
        if (c.status == "connected")
            connected.push_back(&c);

    for (const auto* c : connected) {
        TMonitorRecord r;
        r.DeviceID = c->name;
        r.DriverKey = c->name;
        r.DeviceDescription = OutputName(c->name);
        r.EDID = c->edid;
        DecodeEDID(r.EDIDRecord, r.EDID);
        static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        // The size test comes first, since the comparison reads eight bytes of the block.
        if (r.EDID.size() >= 128 && std::equal(kHeader, kHeader + 8, r.EDID.begin())) {
            // The monitor's hardware id is its EDID maker and product code;
            // a block without the EDID header names no maker.
            r.Manufacturer = r.EDIDRecord.ManufacturerCode;
            // The product code is padded to four hex digits: maker "ABC" with code 0x12 gives
            // "ABC0012".
            r.Model = fmt::sprintf("%s%04X", r.EDIDRecord.ManufacturerCode, r.EDIDRecord.ProductCode);
            r.HorzSize = r.EDIDRecord.Width * 10;
            r.VertSize = r.EDIDRecord.Height * 10;
        }
        for (const auto& a : adapters)
            if (a.card == c->card)
                r.VideoAdapter = a.deviceName;
        // Its screen: by output name, else the only screen with the only
        // connected monitor.
        int screen = -1;
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (!screenUsed[i] && SameOutput(screens[i].name, c->name)) {
                screen = static_cast<int>(i);
                break;
            }
        // The names may differ entirely; with one screen and one connected monitor there is
        // nothing to confuse.
        if (screen < 0 && screens.size() == 1 && connected.size() == 1 && !screenUsed[0])
            screen = 0;
        if (screen >= 0) {
            screenUsed[std::size_t(screen)] = true;
            fromScreen(r, screens[std::size_t(screen)]);
        }
        // Decided after the screen was joined, because ColorDepth comes from it and is still 0
        // without one.
        const int bpp = r.ColorDepth > 0 ? r.ColorDepth : kDefaultBitsPerPixel;
        for (const auto& m : c->modes) {
            const std::string text = ModeText(m, bpp);
            if (text.empty())
                continue;
            // Modes that differ only in refresh rate share one name and so one text; the first
            // keeps its place.
            if (std::none_of(r.Modes.begin(), r.Modes.end(), [&](const std::string& x) { return SameText(x, text); }))
                r.Modes.push_back(text);
        }
        r.MonitorNum = static_cast<int32_t>(FMR.size());
        FMR.push_back(std::move(r));
    }
    // Screens of outputs the kernel does not list (a nested or remote
    // session) are monitors too, with what the session knows of them.
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screenUsed[i])
            continue;
        TMonitorRecord r;
        r.DeviceID = screens[i].name;
        r.DeviceDescription = screens[i].name;
        r.Model = screens[i].model;
        r.Manufacturer = screens[i].manufacturer;
        fromScreen(r, screens[i]);
        r.MonitorNum = static_cast<int32_t>(FMR.size());
        FMR.push_back(std::move(r));
    }

    for (auto& r : FMR) {
        // The screen is found by equal bounds, and the index stays 0 when none matches. Of several
        // screens with the same bounds, as when mirrored, the last one wins.
        r.ScreenMonIndex = 0;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const TRect b {screens[i].left, screens[i].top, screens[i].left + screens[i].width,
                           screens[i].top + screens[i].height};
            if (b == r.Bounds)
                r.ScreenMonIndex = static_cast<int32_t>(i);
        }
    }
    std::stable_sort(FMR.begin(), FMR.end(),
                     [](const TMonitorRecord& a, const TMonitorRecord& b) { return a.MonitorNum < b.MonitorNum; });
    // Taken while the records stand in MonitorNum order; after the next sort the position would no
    // longer be the number.
    for (std::size_t i = 0; i < FMR.size(); ++i)
        FMR[i].IdentityNum = static_cast<int32_t>(i);
    // Records made from a screen alone have no DriverKey and so come first. The stable sort keeps
    // those with equal keys in MonitorNum order.
    std::stable_sort(FMR.begin(), FMR.end(), [](const TMonitorRecord& a, const TMonitorRecord& b) {
        return LowerCase(a.DriverKey) < LowerCase(b.DriverKey);
    });
    FDA = true;
}

// Returns a copy, or a default record when the index is out of range, so the -1 of the index
// lookups may be passed on.
TMonitorRecord TTorvik_Monitor::Monitors(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= FMR.size())
        return {};
    return FMR[static_cast<std::size_t>(i)];
}

// Primary is set from a screen only, so without desktop screens the result is -1.
int TTorvik_Monitor::PrimaryMonitorIndex() const
{
    for (std::size_t i = 0; i < FMR.size(); ++i)
        if (FMR[i].Primary)
            return static_cast<int>(i);
    return -1;
}

int TTorvik_Monitor::IndexOfNum(int n) const
{
    for (std::size_t i = 0; i < FMR.size(); ++i)
        if (FMR[i].MonitorNum == n)
            return static_cast<int>(i);
    return -1;
}

int TTorvik_Monitor::IndexOfScreenMon(int n) const
{
    for (std::size_t i = 0; i < FMR.size(); ++i)
        if (FMR[i].ScreenMonIndex == n)
            return static_cast<int>(i);
    return -1;
}

std::vector<TPublishedProperty> TTorvik_Monitor::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.push_back({"Count", [this] { return std::optional<std::string>(std::to_string(FMR.size())); }});
    return list;
}
