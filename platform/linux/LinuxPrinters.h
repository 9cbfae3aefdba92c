#pragma once
#include "platform/PrintersSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

// Destinations from libcups. The server is the user's (CUPS_SERVER,
// client.conf, the local socket); a recording keeps the answers in
// raw/printers.txt.
class LinuxPrinters final : public PrintersSource {
public:
    explicit LinuxPrinters(Context ctx) : ctx_(ctx), raw_(ctx, "printers.txt") {}
    PrinterList printers() override;
    std::optional<PrinterDestination> printer(const std::string& name, const std::string& instance) override;
    std::string defaultDestination() override;

private:
    Context ctx_;
    RawValues raw_;
};

}  // namespace platform::linuxhost
