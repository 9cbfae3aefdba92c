#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One destination of the printing system with its attributes
// ("device-uri", "printer-make-and-model", "printer-info", "printer-location",
// "printer-is-shared", "printer-state", ...).
struct PrinterDestination {
    std::string name;
    std::string instance;
    bool isDefault = false;
    std::map<std::string, std::string> options;
};

struct PrinterList {
    bool ok = false;  // the printing system answered
    std::string error;
    std::vector<PrinterDestination> destinations;
};

// Raw values of the printers.
class PrintersSource {
public:
    virtual ~PrintersSource() = default;
    virtual PrinterList printers() { return {}; }
    // The destination read again by name; nothing when it is gone.
    virtual std::optional<PrinterDestination> printer(const std::string& name, const std::string& instance)
    {
        return std::nullopt;
    }
    // The user's default destination when the list marks none (environment,
    // lpoptions, the server's default), as "name" or "name/instance".
    virtual std::string defaultDestination() { return {}; }
};

}  // namespace platform
