/*
 * Turns the application's list of screens into key=value pairs and back, so that a recording can
 * stand in for a live desktop. formatScreens and parseScreens share one set of keys and have to
 * change together. screens() chooses the path: a replay gathers the recorded values and parses
 * them, while a live run calls the stored provider and, when a recorder is present, writes the
 * formatted pairs out. The mutex protects the provider alone.
 */
#include "platform/linux/LinuxDesktop.h"

#include <fmt/format.h>

#include <cstdlib>

namespace platform::linuxhost {

namespace {

std::string number(double v) { return fmt::format("{}", v); }

// A missing key or a value without a leading number gives 0. Text after the number is ignored, so
// "60 Hz" reads as 60.
double toDouble(const std::map<std::string, std::string>& m, const std::string& key)
{
    const auto it = m.find(key);
    if (it == m.end())
        return 0;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    return end != it->second.c_str() ? v : 0;
}

std::string text(const std::map<std::string, std::string>& m, const std::string& key)
{
    const auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

}  // namespace

std::map<std::string, std::string> formatScreens(const std::vector<ScreenInfo>& screens)
{
    std::map<std::string, std::string> out;
    out["count"] = std::to_string(screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenInfo& s = screens[i];
        // The index keeps the screens apart: the second screen's name is stored under "1.name".
        const std::string p = std::to_string(i) + ".";
        out[p + "name"] = s.name;
        out[p + "manufacturer"] = s.manufacturer;
        out[p + "model"] = s.model;
        out[p + "serial"] = s.serialNumber;
        out[p + "geometry"] = fmt::format("{},{},{},{}", s.left, s.top, s.width, s.height);
        out[p + "work_area"] = fmt::format("{},{},{},{}", s.workLeft, s.workTop, s.workWidth, s.workHeight);
        out[p + "refresh_hz"] = number(s.refreshRate);
        out[p + "depth"] = std::to_string(s.depth);
        out[p + "dpi"] = number(s.logicalDpi);
        out[p + "size_mm"] = fmt::format("{},{}", s.physicalWidthMm, s.physicalHeightMm);
        out[p + "primary"] = std::string(s.primary ? "1" : "0");
    }
    return out;
}

std::vector<ScreenInfo> parseScreens(const std::map<std::string, std::string>& m)
{
    std::vector<ScreenInfo> out;
    const double count = toDouble(m, "count");
    // The limit of 64 keeps a damaged count from growing the list without end. A negative count
    // gives an empty list.
    for (int i = 0; i < static_cast<int>(count) && i < 64; ++i) {
        const std::string p = std::to_string(i) + ".";
        ScreenInfo s;
        s.name = text(m, p + "name");
        s.manufacturer = text(m, p + "manufacturer");
        s.model = text(m, p + "model");
        s.serialNumber = text(m, p + "serial");
        // sscanf stops at the first number it can't convert, so a missing or short value leaves
        // the remaining fields as ScreenInfo initialised them.
        std::sscanf(text(m, p + "geometry").c_str(), "%d,%d,%d,%d", &s.left, &s.top, &s.width, &s.height);
        std::sscanf(text(m, p + "work_area").c_str(), "%d,%d,%d,%d", &s.workLeft, &s.workTop, &s.workWidth,
                    &s.workHeight);
        s.refreshRate = toDouble(m, p + "refresh_hz");
        s.depth = static_cast<int>(toDouble(m, p + "depth"));
        s.logicalDpi = toDouble(m, p + "dpi");
        std::sscanf(text(m, p + "size_mm").c_str(), "%lf,%lf", &s.physicalWidthMm, &s.physicalHeightMm);
        s.primary = text(m, p + "primary") == "1";
        out.push_back(std::move(s));
    }
    return out;
}

void LinuxDesktop::setScreenProvider(ScreenProvider provider)
{
    std::lock_guard lock(mutex_);
    provider_ = std::move(provider);
}

std::vector<ScreenInfo> LinuxDesktop::screens()
{
    if (ctx_.replay) {
        std::map<std::string, std::string> values;
        const auto count = raw_.get("count");
        if (!count)
            return {};
        // RawValues hands out single keys; gather the ones parseScreens reads.
        values["count"] = *count;
        // The key names have to match those of formatScreens: one left out here would be recorded
        // but lost in the replay. Absent keys are skipped and left to the parser's defaults.
        for (int i = 0; i < std::atoi(count->c_str()) && i < 64; ++i)
            for (const char* k : {"name", "manufacturer", "model", "serial", "geometry", "work_area", "refresh_hz",
                                  "depth", "dpi", "size_mm", "primary"}) {
                const std::string key = std::to_string(i) + "." + k;
                if (const auto v = raw_.get(key))
                    values[key] = *v;
            }
        return parseScreens(values);
    }
    // The provider is copied under the lock and called after it is released, so a provider that
    // itself calls setScreenProvider does not deadlock.
    ScreenProvider provider;
    {
        std::lock_guard lock(mutex_);
        provider = provider_;
    }
    std::vector<ScreenInfo> list = provider ? provider() : std::vector<ScreenInfo> {};
    if (ctx_.recorder)
        for (const auto& [k, v] : formatScreens(list))
            raw_.put(k, v);
    return list;
}

}  // namespace platform::linuxhost
