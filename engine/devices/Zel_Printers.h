#pragma once
// Printers and the default printer.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"

struct TPrinterInfo {
    std::string PrinterName;
    std::string ShareName;
    std::string PortName;
    std::string DriverName;
    std::string Comment;
    std::string Location;
    std::string DriverPath;
    std::string DriverVersion;
    std::string Monitor;
    std::string Status;  // "Idle", "Printing", "Stopped" or empty
};
using TPrinters = std::vector<TPrinterInfo>;

// A device address with the password of its user part masked
// ("smb://user:secret@host/q" gives "smb://user:****@host/q").
std::string MaskUriPassword(const std::string& uri);
// The name before the first comma, leading blanks skipped ("Laser,winspool,Ne00:").
std::string DefaultPrinterFromProfile(const std::string& text);
// A destination's record from its attributes; details (driver path, monitor)
// only from a second reading.
TPrinterInfo PrinterFromDestination(const platform::PrinterDestination& listed,
                                    const std::optional<platform::PrinterDestination>& detail);

class TTorvik_Printers : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    int32_t PrinterCount() const { return FPrinterCount; }
    const std::string& DefaultPrinter() const { return FDefaultPrinter; }
    // The caller keeps the index in range.
    const std::string& GetPrinterName(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].PrinterName; }
    const std::string& GetShare(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].ShareName; }
    const std::string& GetPort(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].PortName; }
    const std::string& GetDriver(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].DriverName; }
    const std::string& GetComment(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].Comment; }
    const std::string& GetLocation(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].Location; }
    const std::string& GetDriverPath(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].DriverPath; }
    const std::string& GetDriverVersion(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].DriverVersion; }
    const std::string& GetMonitor(int i) const { return FPrinterInfo[static_cast<std::size_t>(i)].Monitor; }
    const TPrinters& Printers() const { return FPrinterInfo; }

    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    TPrinters FPrinterInfo;
    int32_t FPrinterCount = 0;
    std::string FDefaultPrinter;
};
