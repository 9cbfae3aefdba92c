#include "engine/devices/Zel_Printers.h"

#include "engine/core/TextUtils.h"

namespace {

std::string Option(const platform::PrinterDestination& d, const char* key)
{
    const auto it = d.options.find(key);
    return it == d.options.end() ? std::string() : it->second;
}

std::string StateText(const std::string& state)
{
    // IPP printer-state: 3 idle, 4 processing, 5 stopped.
    if (state == "3")
        return "Idle";
    if (state == "4")
        return "Printing";
    if (state == "5")
        return "Stopped";
    return {};
}

}  // namespace

std::string MaskUriPassword(const std::string& uri)
{
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri;
    const std::size_t authority = scheme + 3;
    const std::size_t end = uri.find_first_of("/?#", authority);
    const std::size_t at = uri.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority)
        return uri;
    const std::size_t colon = uri.find(':', authority);
    if (colon == std::string::npos || colon > at)
        return uri;
    return uri.substr(0, colon + 1) + "****" + uri.substr(at);
}

std::string DefaultPrinterFromProfile(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    const auto comma = text.find(',', start);
    return text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

TPrinterInfo PrinterFromDestination(const platform::PrinterDestination& listed,
                                    const std::optional<platform::PrinterDestination>& detail)
{
    TPrinterInfo p;
    p.PrinterName = listed.instance.empty() ? listed.name : listed.name + "/" + listed.instance;
    p.ShareName = SameText(Option(listed, "printer-is-shared"), "true") ? listed.name : std::string();
    p.PortName = MaskUriPassword(Option(listed, "device-uri"));
    p.DriverName = Option(listed, "printer-make-and-model");
    p.Comment = Option(listed, "printer-info");
    p.Location = Option(listed, "printer-location");
    p.Status = StateText(Option(listed, "printer-state"));
    if (detail) {
        // The backend that talks to the device plays the port monitor's part.
        const std::string uri = Option(*detail, "device-uri");
        const auto colon = uri.find(':');
        p.Monitor = colon == std::string::npos ? std::string() : uri.substr(0, colon);
        p.Status = StateText(Option(*detail, "printer-state"));
    }
    return p;
}

void TTorvik_Printers::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    if (!Host().printers)
        return;
    platform::PrintersSource& src = *Host().printers;
    const platform::PrinterList list = src.printers();
    // Nothing listed: the data is not marked present, as with an empty spooler.
    if (!list.ok || list.destinations.empty())
        return;
    for (const auto& d : list.destinations) {
        FPrinterInfo.push_back(PrinterFromDestination(d, src.printer(d.name, d.instance)));
        if (d.isDefault && FDefaultPrinter.empty())
            FDefaultPrinter = FPrinterInfo.back().PrinterName;
    }
    FPrinterCount = static_cast<int32_t>(FPrinterInfo.size());
    if (FDefaultPrinter.empty())
        FDefaultPrinter = DefaultPrinterFromProfile(src.defaultDestination());
    FDA = true;
}

void TTorvik_Printers::Clear()
{
    FPrinterCount = 0;
    FPrinterInfo.clear();
    FDefaultPrinter.clear();
}

std::vector<TPublishedProperty> TTorvik_Printers::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.insert(list.end(), {
                                {"PrinterCount", [this] { return std::optional<std::string>(std::to_string(FPrinterCount)); }},
                                {"DefaultPrinter", [this] { return std::optional<std::string>(FDefaultPrinter); }},
                            });
    return list;
}
