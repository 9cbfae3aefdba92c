// The Peripherals page: input devices classified from the device list, the
// printers and the connected USB devices.

#include "app/pages/uPagePeripherals.h"

#include <algorithm>
#include <set>

#include "app/uMain.h"
#include "engine/core/Zel_SystemInfo.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"

namespace {

// Turns device, printer and USB records into the groups and rows of one page. ClassifyInputDevice
// works on a single TDevice without touching the form: it picks a name, type, connection and key,
// and asks InputDeviceVendor for the maker. BuildPeripheralsPage runs it over the device list and
// shows the first device for each key, then lists the printers and the connected USB nodes. AddRow
// takes no group argument, so a group has to be opened before the rows that belong to it. The
// search helpers are case-sensitive, so callers fold the case first.
bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

template <std::size_t N>
bool HasAny(const std::string& s, const char* const (&parts)[N])
{
    for (const char* p : parts)
        if (Has(s, p))
            return true;
    return false;
}

// True only when four hex digits stand at the given position. The length test comes first, so the
// loop never reads past the end of an id cut short, such as VID_04.
bool IsHex4(const std::string& s, std::size_t at)
{
    if (at + 4 > s.size())
        return false;
    for (std::size_t i = at; i < at + 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Case-blind, ordered by the list's own compare: the page's sorted list
// that ignores duplicates. The order of LowerCase(a) < LowerCase(b), without
// their two copies for each of a set's comparisons.
struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const
    {
        // Folds only A to Z and compares as unsigned bytes, so the bytes of non-ASCII letters keep
        // their value and sort after ASCII. "USB" and "usb" are neither less than the other, which
        // a set takes as equal.
        const auto lower = [](char c) {
            return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        };
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](char x, char y) { return lower(x) < lower(y); });
    }
};

}  // namespace

std::string InputDeviceVendor(const TDevice& d)
{
    const std::string m = Trim(d.Manufacturer);
    // A text in brackets, such as "(Standard keyboards)", names a group of devices and no maker,
    // so the search goes on with the id.
    if (!m.empty() && m[0] != '(')
        return m;
    const std::string U = UpperCase(Trim(d.HardwareID));
    const auto vid = U.find("VID_");
    // The hex test keeps std::stoul from throwing on a malformed id. For USB\VID_046D&PID_C52B the
    // four digits after VID_ are 046D, which gives Logitech; a number not in the table falls
    // through to the prefixes.
    if (vid != std::string::npos && IsHex4(U, vid + 4)) {
        static const std::pair<uint32_t, const char*> kVendors[] = {
            {0x045E, "Microsoft"}, {0x046D, "Logitech"}, {0x04F3, "ELAN"},
            {0x06CB, "Synaptics"}, {0x0BDA, "Realtek"},  {0x8086, "Intel"},
        };
        const uint32_t id = static_cast<uint32_t>(std::stoul(U.substr(vid + 4, 4), nullptr, 16));
        for (const auto& [v, name] : kVendors)
            if (v == id)
                return name;
    }
    // The makers' ACPI prefixes; Windows' own generic ids name no maker here.
    static const std::pair<const char*, const char*> kPrefixes[] = {
        {"ACPI\\HPQ", "HP"},    {"ACPI\\LEN", "Lenovo"}, {"ACPI\\DELL", "Dell"},    {"ACPI\\ASUS", "ASUS"},
        {"ACPI\\ACER", "Acer"}, {"ACPI\\TOS", "Toshiba"},
    };
    for (const auto& [prefix, name] : kPrefixes)
        if (StartsWith(U, prefix))
            return name;
    return {};
}

std::optional<TInputDeviceEntry> ClassifyInputDevice(const TDevice& d)
{
    std::string name = Trim(d.FriendlyName);
    if (name.empty())
        name = Trim(d.Description);
    if (name.empty())
        name = Trim(d.Name);
    if (name.empty())
        return std::nullopt;
    const std::string n = LowerCase(name);
    const std::string c = LowerCase(Trim(d.ClassName));
    const std::string dd = LowerCase(Trim(d.ClassDesc));
    std::string h = Trim(d.HardwareID);
    const std::string H = UpperCase(h);
    // The id text can hold several ids on separate lines; only the first is kept for display and
    // for the tests on hl.
    if (const auto cr = h.find('\r'); cr != std::string::npos)
        h = h.substr(0, cr);
    const std::string hl = LowerCase(h);

    static const char* const kTouchNames[] = {"touchpad", "trackpad", "precision touchpad", "synapt", "elan"};
    static const char* const kTouchIds[] = {"acpi\\elan", "hid\\elan", "acpi\\syn", "hid\\syn"};
    static const char* const kGameNames[] = {"gamepad", "joystick", "xbox", "dualshock", "playstation"};
    const bool touch = HasAny(n, kTouchNames) || HasAny(hl, kTouchIds);
    const bool keyboard = Has(c, "keyboard") || Has(c, "kbd") || Has(dd, "keyboard") || Has(hl, "acpi\\pnp03") ||
                          Has(hl, "pnp03") || Has(n, "keyboard");
    const bool mouse = touch || Has(c, "mouse") || Has(c, "mou") || Has(dd, "mice") || Has(dd, "point") ||
                       Has(n, "mouse");
    const bool game = HasAny(n, kGameNames) || (Has(c, "sound") && Has(n, "game"));

    TInputDeviceEntry e;
    // The order settles overlaps: a name with both "keyboard" and "mouse" in it becomes a
    // keyboard, and the HID test comes last because it would also take in the more exact types. A
    // device that meets none of the tests is not shown.
    if (keyboard)
        e.Type = N_("Keyboard");
    else if (mouse)
        e.Type = N_("Mouse / Touchpad");
    else if (game)
        e.Type = N_("Game controller");
    else if (Has(c, "hid") || Has(dd, "human") || StartsWith(hl, "hid\\"))
        e.Type = N_("Other HID");
    else
        return std::nullopt;
    if (Has(n, "filter") || Has(n, "event filter") || Has(n, "class filter"))
        return std::nullopt;
    const std::string m = Trim(d.Manufacturer);
    if (e.Type == std::string("Other HID")) {
        static const char* const kDropped[] = {"i2c hid", "input configuration", "portable device control",
                                               "wireless radio", "gpio", "laptop or slate", "button", "indicator",
                                               "hid-compliant"};
        static const char* const kKept[] = {"receiver", "keyboard", "mouse", "consumer", "control"};
        // The general HID type is kept narrow. A word from kDropped rules the device out even if a
        // kept word is present, while "device" does so only without one: "USB Input Device" goes,
        // "Wireless Receiver Device" stays.
        if (SameText(m, "Microsoft") || HasAny(n, kDropped) || (Has(n, "device") && !HasAny(n, kKept)))
            return std::nullopt;
    }
    const std::string Ht = UpperCase(Trim(d.HardwareID));
    const auto v = Ht.find("VID_"), p = Ht.find("PID_");
    // Vendor and product id make the key when both are complete, so the several entries of one
    // product fall together: ids with VID_046D&PID_C52B&MI_00 and with MI_01 both give
    // vid_046d|pid_c52b. Next comes the first hardware id, and last a mix of type, name and maker.
    if (v != std::string::npos && p != std::string::npos && Ht.size() >= v + 8 && Ht.size() >= p + 8)
        e.Key = LowerCase(Ht.substr(v, 8) + "|" + Ht.substr(p, 8));
    else if (!h.empty())
        e.Key = hl;
    else
        e.Key = LowerCase(e.Type + "|" + name + "|" + m);
    (void)H;
    e.Name = name;
    e.Vendor = InputDeviceVendor(d);
    // Reads hl, so only the first id decides. Another start leaves Connection empty, and the page
    // then leaves out the row.
    if (StartsWith(hl, "usb\\"))
        e.Connection = N_("USB");
    else if (StartsWith(hl, "bth"))
        e.Connection = N_("Bluetooth");
    else if (StartsWith(hl, "hid\\"))
        e.Connection = N_("HID");
    else if (StartsWith(hl, "acpi\\"))
        e.Connection = N_("ACPI");
    if (!SameText(m, "Microsoft"))
        e.DriverVersion = Trim(d.DriverVersion);
    e.HardwareID = h;
    e.Location = Trim(d.Location);
    return e;
}

void TfrmMain::BuildPeripheralsPage()
{
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };

    AddGroup(TranslateQ("Input devices"), true);
    if (!FDevices || FDevices->GetDeviceCount() == 0) {
        AddRow(TranslateQ("Status"), TranslateQ("No devices detected"));
    } else {
        std::set<std::string, TNoCase> keys;
        int shown = 0;
        for (int i = 0; i < FDevices->GetDeviceCount(); ++i) {
            const auto e = ClassifyInputDevice(FDevices->GetDevice(i));
            // insert reports false for a key already there, so of several entries with one key the
            // first in list order is shown.
            if (!e || !keys.insert(e->Key).second)
                continue;
            ++shown;
            AddGroup(q(e->Name), false);
            AddRow(TranslateQ("Type"), TranslateQ(e->Type));
            if (!e->Vendor.empty())
                AddRow(TranslateQ("Vendor"), q(e->Vendor));
            if (!e->Connection.empty())
                AddRow(TranslateQ("Connection"), TranslateQ(e->Connection));
            if (!e->DriverVersion.empty())
                AddRow(TranslateQ("Driver version"), q(e->DriverVersion));
            if (!e->HardwareID.empty())
                AddRow(TranslateQ("Hardware ID"), q(e->HardwareID));
            if (!e->Location.empty())
                AddRow(TranslateQ("Location"), q(e->Location));
        }
        if (shown == 0)
            AddRow(TranslateQ("Status"), TranslateQ("No relevant input devices detected"));
    }

    const TTorvik_Printers& printers = SI->Printers();
    AddGroup(TranslateQ("Printers"), true);
    if (printers.PrinterCount() == 0) {
        AddRow(TranslateQ("Status"), TranslateQ("No printers detected"));
    } else {
        for (int i = 0; i < printers.PrinterCount(); ++i) {
            QString title = q(Trim(printers.GetPrinterName(i)));
            if (title.isEmpty())
                title = q(Trim(printers.GetDriver(i)));
            if (title.isEmpty())
                title = TranslateQ("Printer %d").replace("%d", QString::number(i + 1));
            AddGroup(title, false);
            if (title.compare(q(printers.DefaultPrinter()), Qt::CaseInsensitive) == 0)
                AddRow(TranslateQ("Default"), TranslateQ("Yes"));
            // The captions are translated only when their row is added. Blank values are skipped,
            // and the port passes pkPrinterUri to AddRow where the others pass pkNone.
            const struct {
                const char* caption;
                std::string value;
                platform::TPersonalKind kind;
            } rows[] = {
                {N_("Port"), printers.GetPort(i), platform::pkPrinterUri},
                {N_("Driver"), printers.GetDriver(i), platform::pkNone},
                {N_("Location"), printers.GetLocation(i), platform::pkNone},
                {N_("Comment"), printers.GetComment(i), platform::pkNone},
                {N_("Share"), printers.GetShare(i), platform::pkNone},
            };
            for (const auto& r : rows)
                if (!Trim(r.value).empty())
                    AddRow(TranslateQ(r.caption), q(Trim(r.value)), r.kind);
        }
    }

    const TTorvik_USB& usb = SI->USB();
    AddGroup(TranslateQ("USB devices (connected)"), true);
    // This count comes from the USB object itself and can differ from the groups below, which
    // leave out host controllers, unnamed hubs and repeated entries.
    AddRow(TranslateQ("Connected devices"), QString::number(usb.GetConnectedDevices()));
    std::set<std::string, TNoCase> keys;
    int shown = 0;
    for (const auto& node : usb.Nodes()) {
        // A host controller is no device on a port.
        if (node.USBDevice.ConnectionStatus != 1 || node.USBClass == usbHostController)
            continue;
        std::string p = Trim(node.USBDevice.Product);
        const std::string k = Trim(node.USBDevice.USBClassname);
        if (p.empty() && (Has(LowerCase(k), "hub") || Has(LowerCase(k), "root")))
            continue;
        QString title = q(p.empty() ? k : p);
        if (title.isEmpty())
            title = TranslateQ("USB device");
        // The port is part of the key, so two equal devices on ports 3 and 4 both appear, while
        // the same title on the same port number appears once.
        const std::string key = LowerCase(std::to_string(node.USBDevice.Port) + "|" + title.toStdString());
        if (!keys.insert(key).second)
            continue;
        ++shown;
        // The port goes in before the title. The other way round, a product name holding "%d"
        // would have that text replaced by the port number.
        AddGroup(TranslateQ("Port %d - %s").replace("%d", QString::number(node.USBDevice.Port)).replace("%s", title),
                 false);
        AddRow(TranslateQ("Port"), QString::number(node.USBDevice.Port));
        if (!Trim(node.USBDevice.Product).empty())
            AddRow(TranslateQ("Product"), q(Trim(node.USBDevice.Product)));
        if (!k.empty())
            AddRow(TranslateQ("Class"), q(k));
    }
    if (shown == 0)
        AddRow(TranslateQ("Status"), TranslateQ("No connected USB devices detected"));
}
