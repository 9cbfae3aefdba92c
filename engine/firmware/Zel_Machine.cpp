/*
 * Collects facts about a computer, its firmware and its TPM from the host's platform sources and
 * publishes them as named text properties. TTorvik_Machine owns the SMBIOS, BIOS and TPM
 * components, and its RefreshData clears old values, reads the operating system's facts and
 * refreshes the three children. The getters and property lambdas read stored fields, so they show
 * what the last refresh left there. The BIOS component keeps firmware fields as "name=value"
 * lines, which the machine's BIOS and mainboard names look up, turning to SMBIOS when there are
 * none. Source reads are grouped in separate try blocks, so one failing group leaves the others
 * standing.
 */
#include "engine/firmware/Zel_Machine.h"

#include <fmt/printf.h>

#include <chrono>
#include <cmath>

#include "engine/core/TextUtils.h"

namespace {

// 1970-01-01 in days since 1899-12-30.
constexpr double kUnixEpochDays = 25569.0;

std::optional<std::string> Text(const std::string& s) { return s; }
std::optional<std::string> BoolText(bool b) { return std::string(b ? "True" : "False"); }
// Stands for a property that is listed by name but has no text of its own, which differs from a
// property whose text is empty.
std::optional<std::string> NoValue() { return std::nullopt; }

// Formats a day count as UTC. Zero means "not known" and comes out as "0" instead of a date in
// 1899.
std::string DateTimeText(TDateTime d)
{
    if (d == 0)
        return "0";
    // Rounding to the nearest second matters because a fraction of a day is seldom exact in
    // binary; truncation could show one second too few. For 25569.5 the difference is 0.5 days, or
    // 43200 seconds, printed as 1970-01-01 12:00:00.
    const auto seconds = static_cast<int64_t>(std::llround((d - kUnixEpochDays) * 86400.0));
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    gmtime_r(&t, &tm);
    return fmt::sprintf("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                        tm.tm_min, tm.tm_sec);
}

std::string SessionSetText(TSessionTypes kinds)
{
    // Bit i of the set selects names[i], so the order here must follow the bits of TSessionTypes,
    // and the loop bound must follow the length of the table. A set of 0x5 gives "stLocal,stVPC";
    // an empty set gives an empty string.
    static const char* const names[] = {"stLocal",    "stVMWare", "stVPC",    "stVBOX", "stQEMU",
                                        "stTerminal", "stCitrix", "stHyperV", "stAzure"};
    std::string s;
    for (int i = 0; i < 9; ++i)
        if (kinds & (1u << i))
            s += (s.empty() ? "" : ",") + std::string(names[i]);
    return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The position moves past the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. The searched text must not be empty, since an empty one
    // matches at every position and the loop would not end.
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
}

// Reads four bytes, highest first. The caller must make sure that p + 3 is inside the string. The
// casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is signed.
uint32_t BigEndian32(const std::string& b, std::size_t p)
{
    return uint32_t(uint8_t(b[p])) << 24 | uint32_t(uint8_t(b[p + 1])) << 16 | uint32_t(uint8_t(b[p + 2])) << 8 |
           uint32_t(uint8_t(b[p + 3]));
}

// Appends the lowest bytes of v, highest first: 0x8001 with a width of 2 becomes the bytes 80 01.
// Higher bits that do not fit the width are dropped.
void PutBigEndian(std::string& b, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Four bytes of a property as text, without the zero padding.
std::string FourChars(uint32_t v)
{
    std::string s;
    // Starts at the top byte because the text is packed in reading order: 0x322E3000 yields '2',
    // '.', '0' and a dropped zero, so "2.0". A value of 0 yields an empty string, which callers
    // use for a missing property.
    for (int i = 3; i >= 0; --i) {
        const char c = static_cast<char>((v >> (8 * i)) & 0xFF);
        if (c != '\0')
            s += c;
    }
    return Trim(s);
}

}  // namespace

namespace {

// Firmware texts that only say the maker left the field unset.
bool PlaceholderText(const std::string& text)
{
    // Entries must be in lower case, because the text is lowered before it is compared.
    static const char* const kPlaceholders[] = {"to be filled by o.e.m.", "system manufacturer", "system product name",
                                                "default string", "not specified", "not applicable", "none",
                                                "o.e.m.", "oem", "unknown", "0123456789"};
    const std::string t = LowerCase(Trim(text));
    if (t.empty())
        return true;
    // The whole trimmed text has to match, so a real name that merely contains one of these words,
    // such as "OEM Board 5", is kept.
    for (const char* p : kPlaceholders)
        if (t == p)
            return true;
    return false;
}

}  // namespace

// Picks the best available name in falling order: device tree model, maker with model, model
// alone, maker alone, and at last the architecture. Placeholder texts count as empty, so maker
// "Acme" with model "Default string" gives "Acme".
std::string ComputerDescription(const platform::ComputerFacts& facts, const std::string& architecture,
                                const std::string& maker, const std::string& model)
{
    if (!facts.deviceTreeModel.empty())
        return facts.deviceTreeModel;
    const std::string mk = PlaceholderText(maker) ? std::string() : Trim(maker);
    const std::string md = PlaceholderText(model) ? std::string() : Trim(model);
    // The maker is put in front only if the model does not already begin with it, ignoring case.
    // "Acme" and "X1" give "Acme X1", while "Acme" and "ACME X1" give "ACME X1" without a doubled
    // name.
    if (!md.empty() && !mk.empty() && LowerCase(md).rfind(LowerCase(mk), 0) != 0)
        return mk + " " + md;
    if (!md.empty())
        return md;
    if (!mk.empty())
        return mk;
    return architecture;
}

// Tries the CPUID signature first and the firmware's maker and model second, also when a signature
// is present but not in the table. An empty result means that neither told of a known hypervisor.
std::string HypervisorName(const std::string& cpuidSignature, const std::string& maker, const std::string& model)
{
    // The signatures of CPUID leaf 0x40000000 (EBX, ECX, EDX).
    static const std::pair<const char*, const char*> kSignatures[] = {
        {"KVMKVMKVM", "KVM"},        {"TCGTCGTCGTCG", "QEMU"},      {"VMwareVMware", "VMware"},
        {"VBoxVBoxVBox", "VirtualBox"}, {"Microsoft Hv", "Hyper-V"}, {"XenVMMXenVMM", "Xen"},
        {" lrpepyh  vr", "Parallels"}, {"bhyve bhyve ", "bhyve"},   {"ACRNACRNACRN", "ACRN"},
        {"QNXQVMBSQG", "QNX"},        {"Linux KVM Hv", "KVM"},
    };
    std::string sig = cpuidSignature;
    // The signature fills twelve bytes in three registers, so a shorter one such as KVMKVMKVM
    // arrives with zero bytes at its end, which would defeat the comparison.
    while (!sig.empty() && sig.back() == '\0')
        sig.pop_back();
    // The trimmed comparison accepts signatures that lost their outer spaces on the way, such as
    // "lrpepyh  vr" or "bhyve bhyve". No table entry is blank, so an empty signature matches
    // nothing and falls through to the firmware names.
    for (const auto& [signature, name] : kSignatures)
        if (sig == signature || Trim(sig) == Trim(signature))
            return name;
    // Without the leaf (another architecture, a recording without CPUID):
    // what the firmware of the common hypervisors calls the machine.
    const std::string mk = LowerCase(maker), md = LowerCase(model);
    // KVM guests often carry QEMU as their maker, so the model decides: maker "QEMU" with model
    // "KVM Virtual Machine" is KVM, and with model "Standard PC" it is QEMU.
    if (mk == "qemu" || md.rfind("kvm", 0) == 0)
        return md.rfind("kvm", 0) == 0 ? "KVM" : "QEMU";
    if (mk.find("vmware") != std::string::npos || md.rfind("vmware", 0) == 0)
        return "VMware";
    if (md == "virtualbox" || mk == "innotek gmbh")
        return "VirtualBox";
    // Both texts are required, because the same maker also sells physical computers.
    if (mk == "microsoft corporation" && md == "virtual machine")
        return "Hyper-V";
    if (mk == "xen")
        return "Xen";
    if (mk.rfind("parallels", 0) == 0)
        return "Parallels";
    return {};
}

// Gives one "name=degrees" line per reading, in the order received and without merging equal
// names. A reading of 47800 for acpitz becomes "acpitz=48".
std::vector<std::string> ThermalZoneLines(const std::vector<platform::ThermalZoneReading>& zones)
{
    std::vector<std::string> lines;
    for (const auto& z : zones)
        lines.push_back(fmt::sprintf("%s=%1.0f", z.name, static_cast<double>(z.milliCelsius) / 1000.0));
    return lines;
}

// ---------------------------------------------------------------------------
// BIOS

void TTorvik_BIOS::Clear() { FBIOSData.clear(); }

// Works without a firmware source too: the texts then stay empty and no lines are collected. The
// data lines are emptied before they are filled, so repeated refreshes do not pile up duplicates.
void TTorvik_BIOS::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    platform::FirmwareSource* fw = Host().firmware.get();
    // Absent, failing and empty fields all come back as an empty string, so one bad field does not
    // stop the refresh.
    const auto field = [&](const char* name) -> std::string {
        if (!fw)
            return {};
        try {
            return fw->dmiField(name).value_or("");
        } catch (...) {
            return {};
        }
    };
    // The hardware description's version text and date; it has no
    // identifier of its own on this system.
    FBIOSCopyright = field("bios_version");
    ReplaceAll(FBIOSCopyright, "\r\n", " ");
    FBIOSName.clear();
    FBIOSDate = field("bios_date");
    FBIOSExtendedInfo.clear();
    FUEFI = TFirmware::IsUEFI(fw);

    // The firmware's identity under the names of the hardware description.
    FBIOSData.clear();
    // Unlike the helper above, this one adds no line for an absent field but does add "name=" for
    // a present, empty one. It lets exceptions through to the try block below, which ends the
    // collection and keeps the lines gathered so far.
    const auto addText = [&](const char* name, const char* attribute) {
        if (const auto value = fw ? fw->dmiField(attribute) : std::nullopt)
            FBIOSData.push_back(fmt::sprintf("%s=%s", name, *value));
    };
    // Splits a release such as "5.17" into a major line of 5 and a minor line of 17. Both lines
    // are added or neither is.
    const auto addRelease = [&](const char* majorName, const char* minorName, const char* attribute) {
        const std::string release = field(attribute);
        const auto dot = release.find('.');
        if (dot == std::string::npos)
            return;
        char* end = nullptr;
        const long major = std::strtol(release.c_str(), &end, 10);
        // The number has to end exactly at the dot, so "5a.17" is refused. The check after the
        // minor number likewise refuses "5.17.1", where parsing stops at the second dot.
        if (end != release.c_str() + dot)
            return;
        const long minor = std::strtol(release.c_str() + dot + 1, &end, 10);
        if (*end != '\0')
            return;
        FBIOSData.push_back(fmt::sprintf("%s=%d", majorName, major));
        FBIOSData.push_back(fmt::sprintf("%s=%d", minorName, minor));
    };
    try {
        addText("BaseBoardManufacturer", "board_vendor");
        addText("BaseBoardProduct", "board_name");
        addText("BaseBoardVersion", "board_version");
        addRelease("BiosMajorRelease", "BiosMinorRelease", "bios_release");
        addText("BIOSReleaseDate", "bios_date");
        addText("BIOSVendor", "bios_vendor");
        addText("BIOSVersion", "bios_version");
        addRelease("ECFirmwareMajorRelease", "ECFirmwareMinorRelease", "ec_firmware_release");
        addText("SystemFamily", "product_family");
        addText("SystemManufacturer", "sys_vendor");
        addText("SystemProductName", "product_name");
        addText("SystemSKU", "product_sku");
        addText("SystemVersion", "product_version");
    } catch (...) {
    }

    // The Secure Boot variable is readable by every user here, so the
    // firmware decides in every case.
    FUEFISB = TFirmware::UEFISecureBoot(fw);
    // Set whether or not any field was found, in contrast to the TPM component, which sets it only
    // after it has read details.
    FDA = true;
}

// An index outside the list gives an empty pair, so callers need not check the range first.
TBIOSValue TTorvik_BIOS::GetValue(int i) const
{
    if (i < 0 || i >= BIOSDataCount())
        return {};
    const std::string& line = FBIOSData[static_cast<std::size_t>(i)];
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return {line, ""};
    // Only the first '=' separates, so a value may contain more of them: "BIOSVersion=A=1" gives
    // the value "A=1".
    return {line.substr(0, eq), line.substr(eq + 1)};
}

// Returns the first match under the spelling the caller used. A missing name gives an empty value,
// which cannot be told from a field that is present but empty.
TBIOSValue TTorvik_BIOS::GetNameValue(const std::string& name) const
{
    for (int i = 0; i < BIOSDataCount(); ++i) {
        const TBIOSValue v = GetValue(i);
        if (SameText(v.Name, name))
            return {name, v.Value};
    }
    return {name, ""};
}

// Puts its own entries behind those of the base class. The lambdas capture this and read the
// fields when called, so the list must not be used after the component is gone.
std::vector<TPublishedProperty> TTorvik_BIOS::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.insert(list.end(), {
                                {"ExtendedInfo", [this] { return Text(FBIOSExtendedInfo); }},
                                {"Copyright", [this] { return Text(FBIOSCopyright); }},
                                {"NameString", [this] { return Text(FBIOSName); }},
                                {"Date", [this] { return Text(FBIOSDate); }},
                                {"UEFI", [this] { return BoolText(FUEFI); }},
                                {"SecureBoot",
                                 [this] {
                                     static const char* const n[] = {"uefisbNotPresent", "uefisbDisabled",
                                                                     "uefisbEnabled"};
                                     // The value indexes the table, so the names must stay in the
                                     // order of the enumeration. A value above uefisbEnabled is
                                     // shown as the first name instead of reading past the end.
                                     return Text(n[FUEFISB <= uefisbEnabled ? FUEFISB : 0]);
                                 }},
                            });
    return list;
}

// ---------------------------------------------------------------------------
// TPM

namespace {
// Numbers of the TPM 2.0 protocol: the capability group to ask for, then property tags. Tags from
// 0x100 are fixed for a module, and those from 0x200 can change while it runs.
constexpr uint32_t kTpmCapProperties = 6;
constexpr uint32_t kPtFixed = 0x100;
constexpr uint32_t kPtFamilyIndicator = 0x100;
constexpr uint32_t kPtRevision = 0x102;
constexpr uint32_t kPtManufacturer = 0x105;
// The vendor text is spread over four consecutive tags, 0x106 to 0x109, of which only the first is
// named here.
constexpr uint32_t kPtVendorString1 = 0x106;
constexpr uint32_t kPtFirmwareVersion1 = 0x10B;
constexpr uint32_t kPtFirmwareVersion2 = 0x10C;
constexpr uint32_t kPtStartupClear = 0x201;
}  // namespace

// Builds the request for up to count properties, starting with tag first. The fields take 2 + 4 +
// 4 + 4 + 4 + 4 = 22 bytes, which is the size written into the header; a change to the fields has
// to change that number as well.
std::string Tpm2PropertiesCommand(uint32_t first, uint32_t count)
{
    std::string c;
    PutBigEndian(c, 0x8001, 2);      // no sessions
    PutBigEndian(c, 22, 4);          // command size
    PutBigEndian(c, 0x0000017A, 4);  // TPM2_GetCapability
    PutBigEndian(c, kTpmCapProperties, 4);
    PutBigEndian(c, first, 4);
    PutBigEndian(c, count, 4);
    return c;
}

// Reads tag and value pairs from a reply. False means a short, failed or unrelated reply and
// leaves the list empty; true can still come with an empty list, so callers that need data must
// check for it.
bool ParseTpm2Properties(const std::string& reply, std::vector<std::pair<uint32_t, uint32_t>>& properties)
{
    properties.clear();
    // tag, size, response code, more-data flag, capability, count
    if (reply.size() < 19)
        return false;
    const uint32_t size = BigEndian32(reply, 2);
    // The fixed part puts the size at byte 2, the response code at 6, the capability at 11 and the
    // count at 15, with pairs from 19. The stated size may not exceed the bytes received, because
    // the loop relies on it as its bound.
    if (BigEndian32(reply, 6) != 0 || size > reply.size() || size < 19 || BigEndian32(reply, 11) != kTpmCapProperties)
        return false;
    const uint32_t count = BigEndian32(reply, 15);
    // Takes only pairs that fit completely, whatever the count says: with size 35 and count 5, the
    // pairs end at 27 and 35, the third would end at 43, and two are read. The 64-bit index keeps
    // the multiplication from wrapping for a huge count.
    for (uint64_t i = 0; i < count && 19 + (i + 1) * 8 <= size; ++i) {
        const std::size_t p = static_cast<std::size_t>(19 + i * 8);
        properties.emplace_back(BigEndian32(reply, p), BigEndian32(reply, p + 4));
    }
    return true;
}

void TTorvik_TPM::Clear()
{
    sl.clear();
    FVer.clear();
    FEnabled = false;
    FModel.clear();
    FActivated = false;
    FIntfVer.clear();
    FMnf.clear();
    FMnfVer.clear();
    FMnfId = 0;
}

// Asks a 2.0 module for its properties. The caller must have checked that there is a firmware
// source. A false return comes before any field is written, so the interface version set by
// RefreshData stays.
bool TTorvik_TPM::ReadVersion2(int index)
{
    platform::FirmwareSource* fw = Host().firmware.get();
    std::vector<std::pair<uint32_t, uint32_t>> props;
    const auto reply = fw->tpmCommand(index, Tpm2PropertiesCommand(kPtFixed, 64));
    if (!reply || !ParseTpm2Properties(*reply, props) || props.empty())
        return false;
    std::map<uint32_t, uint32_t> p(props.begin(), props.end());
    // A missing property reads as 0, which turns into empty text or a zero version part. The
    // family and revision are guarded by p.count instead, so that they keep their earlier value.
    const auto get = [&](uint32_t key) { return p.count(key) ? p[key] : 0u; };
    if (p.count(kPtFamilyIndicator))
        FIntfVer = FourChars(get(kPtFamilyIndicator));
    // The revision is stored times one hundred: 138 gives "1.38" and 105 gives "1.05", where the
    // two-digit format keeps the zero.
    if (p.count(kPtRevision))
        FVer = fmt::sprintf("%d.%02d", get(kPtRevision) / 100, get(kPtRevision) % 100);
    FMnf = FourChars(get(kPtManufacturer));
    FMnfId = static_cast<int32_t>(get(kPtManufacturer));
    std::string model;
    for (uint32_t k = kPtVendorString1; k < kPtVendorString1 + 4; ++k)
        model += FourChars(get(k));
    FModel = Trim(model);
    const uint32_t fw1 = get(kPtFirmwareVersion1), fw2 = get(kPtFirmwareVersion2);
    // Each of the two words holds two 16-bit parts. 0x00070055 and 0x00000A00 give "7.85.0.2560".
    FMnfVer = fmt::sprintf("%d.%d.%d.%d", fw1 >> 16, fw1 & 0xFFFF, fw2 >> 16, fw2 & 0xFFFF);
    // A module that answers is on; the start-up hierarchy flags tell whether
    // its storage and endorsement hierarchies are open.
    FEnabled = FActivated = true;
    std::vector<std::pair<uint32_t, uint32_t>> vars;
    // If this second request fails, both flags keep the value true set above, and the module still
    // counts as read.
    if (const auto r = fw->tpmCommand(index, Tpm2PropertiesCommand(kPtStartupClear, 1));
        r && ParseTpm2Properties(*r, vars))
        for (const auto& [key, value] : vars)
            if (key == kPtStartupClear) {
                // Bit 1 is the storage hierarchy and bit 2 the endorsement hierarchy, so a value
                // of 0x3 means enabled but not activated.
                FEnabled = (value & 0x2) != 0;
                FActivated = (value & 0x4) != 0;
            }
    return true;
}

// Reads the "key: value" lines of a 1.2 module's caps attribute. It succeeds if at least one known
// key was found; otherwise the flags and the model are left alone.
bool TTorvik_TPM::ReadVersion12(const platform::TpmAttributes& a)
{
    // "Manufacturer: 0x49465800", "TCG version: 1.2", "Firmware version: 6.40"
    const auto caps = a.find("caps");
    if (caps == a.end())
        return false;
    sl = SplitString(caps->second, '\n');
    bool any = false;
    for (const auto& line : sl) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "Manufacturer") {
            // Base 0 lets the 0x prefix choose hexadecimal. The number is kept as the identifier
            // and also unpacked into letters: 0x49465800 is published as 1229346816 in
            // ManufacturerId.
            const uint32_t id = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
            FMnfId = static_cast<int32_t>(id);
            FMnf = FourChars(id);
            any = true;
        } else if (key == "TCG version") {
            FVer = value;
            any = true;
        } else if (key == "Firmware version") {
            FMnfVer = value;
            any = true;
        }
    }
    if (!any)
        return false;
    const auto flag = [&](const char* name) {
        const auto it = a.find(name);
        // The attribute may carry a line break from its source, hence the trimming. A missing
        // attribute counts as off.
        return it != a.end() && Trim(it->second) == "1";
    };
    FEnabled = flag("enabled");
    FActivated = flag("active");
    if (const auto d = a.find("description"); d != a.end())
        FModel = d->second;
    return true;
}

// Describes the first module only. Everything is cleared first, so a host without a module, or
// without a firmware source, ends with empty values.
void TTorvik_TPM::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::FirmwareSource* fw = Host().firmware.get();
    if (!fw)
        return;
    try {
        const auto devices = fw->tpmDevices();
        if (devices.empty())
            return;
        const auto& d = devices.front();
        const auto major = d.find("tpm_version_major");
        std::string version = major != d.end() ? Trim(major->second) : std::string();
        // Without a version attribute the caps text can still identify a 1.2 module. If that fails
        // too, the interface version stays empty and the 1.2 attributes are tried anyway.
        if (version.empty()) {
            const auto caps = d.find("caps");
            if (caps != d.end() && caps->second.find("TCG version: 1.2") != std::string::npos)
                version = "1";
        }
        if (version == "1")
            FIntfVer = "1.2";
        else if (version == "2")
            FIntfVer = "2.0";
        // The details: a 1.2 module tells them in its attributes, a 2.0
        // module only to who may open it (root or the tss group).
        int index = 0;
        // Skips the three letters in front of the number, so "tpm1" gives 1. A name of three
        // characters or fewer leaves the index at 0.
        if (const auto n = d.find("name"); n != d.end() && n->second.size() > 3)
            index = std::atoi(n->second.c_str() + 3);
        // The interface version is set before this call on purpose: it remains known when the
        // details may not be read, and a 2.0 module that answers can replace it with its own
        // family text.
        const bool details = version == "2" ? ReadVersion2(index) : ReadVersion12(d);
        if (details)
            FDA = true;
    } catch (...) {
    }
}

std::vector<TPublishedProperty> TTorvik_TPM::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.insert(list.end(), {
                                {"Version", [this] { return Text(FVer); }},
                                {"Enabled", [this] { return BoolText(FEnabled); }},
                                {"Model", [this] { return Text(FModel); }},
                                {"Activated", [this] { return BoolText(FActivated); }},
                                {"InterfaceVersion", [this] { return Text(FIntfVer); }},
                                {"Manufacturer", [this] { return Text(FMnf); }},
                                {"ManufacturerVersion", [this] { return Text(FMnfVer); }},
                                {"ManufacturerId", [this] { return Text(std::to_string(FMnfId)); }},
                            });
    return list;
}

// ---------------------------------------------------------------------------
// Machine

TTorvik_Machine::TTorvik_Machine(TTorvik_Component* owner, platform::Host* host)
    : TTorvik_Component(owner, host),
      FSMBIOS(std::make_unique<TTorvik_SMBIOS>(this)),
      FBIOS(std::make_unique<TTorvik_BIOS>(this)),
      FTPM(std::make_unique<TTorvik_TPM>(this))
{
    FSMBIOS->SetName("SMBIOS");
    FBIOS->SetName("BIOS");
    FTPM->SetName("TPM");
    // Thermal zones are read only on request. The flag must be set before RefreshData to have an
    // effect, and Clear does not reset it.
    FETZ = false;
}

TTorvik_Machine::~TTorvik_Machine() = default;

// Passes the handler on to the BIOS and SMBIOS components, so setting it once on the machine is
// enough for them; the write handler below works the same way.
void TTorvik_Machine::SetOnReadHeader(THeaderReader handler)
{
    TTorvik_Component::SetOnReadHeader(handler);
    FBIOS->SetOnReadHeader(handler);
    FSMBIOS->SetOnReadHeader(handler);
}

void TTorvik_Machine::SetOnWriteHeader(THeaderWriter handler)
{
    TTorvik_Component::SetOnWriteHeader(handler);
    FBIOS->SetOnWriteHeader(handler);
    FSMBIOS->SetOnWriteHeader(handler);
}

void TTorvik_Machine::Clear()
{
    FBIOS->Clear();
    FSMBIOS->Clear();
    // The machine's own facts go as well, so that a failing source in the
    // next refresh leaves its value empty instead of the previous one.
    FName.clear();
    FLastBoot = 0;
    FUser.clear();
    FSystemUpTime = 0;
    FScrollLock = FNumLock = FCapsLock = false;
    FComp.clear();
    FHypervisor.clear();
    FJoinName.clear();
    FSP = 0xFF;
    FIsInDomain = false;
    FLastShut = 0;
    FIsAdmin = false;
}

// The order matters: Clear runs before any source is read, and the session facts come first
// because the user name and FSP further down need them again.
void TTorvik_Machine::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::OsSource* os = Host().os.get();
    platform::SessionFacts session;
    try {
        if (os)
            session = os->sessionFacts();
    } catch (...) {
    }
    FIsAdmin = session.administrator;
    try {
        if (os) {
            const auto domain = os->domainFacts();
            FIsInDomain = domain.member;
            FJoinName = domain.name;
        }
    } catch (...) {
        // Resets the pair together, so a failure between the two assignments cannot leave a
        // membership without its name.
        FIsInDomain = false;
        FJoinName.clear();
    }
    try {
        if (os) {
            // Without a firmware source, maker and model are empty; the description can then still
            // come from the device tree or the architecture, and the hypervisor from its
            // signature.
            platform::FirmwareSource* fw = Host().firmware.get();
            const std::string maker = fw ? fw->dmiField("sys_vendor").value_or("") : std::string();
            const std::string model = fw ? fw->dmiField("product_name").value_or("") : std::string();
            FComp = ComputerDescription(os->computerFacts(), os->machineArchitecture(), maker, model);
            FHypervisor = HypervisorName(HypervisorSignature(Host()), maker, model);
        }
    } catch (...) {
        FComp.clear();
        FHypervisor.clear();
    }

    // The children are refreshed in full, whatever scan objects the caller chose for the machine.
    FBIOS->RefreshData(kAllScanObjects);
    FSMBIOS->RefreshData(kAllScanObjects);
    FTPM->RefreshData(kAllScanObjects);

    try {
        if (os) {
            if (const auto ms = os->millisecondsSinceBoot()) {
                // The uptime is kept in seconds. If the system gives no boot time, it is worked
                // out as the current time minus the uptime in days: 43200000 ms is 0.5 days before
                // now.
                FSystemUpTime = RoundHalfEven(static_cast<double>(*ms) / 1000.0);
                // The kernel's own boot time is the same instant, and does not
                // move with the moment a recording is replayed.
                if (const auto boot = os->bootTimeUnix())
                    FLastBoot = UnixToDateTime(*boot);
                else
                    FLastBoot = UnixToDateTime(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()) -
                                static_cast<double>(*ms) / 86400000.0;
            }
        }
    } catch (...) {
        // The uptime is stored before the boot time is read, so a failure there has to take back
        // both.
        FSystemUpTime = 0;
        FLastBoot = 0;
    }

    try {
        if (os)
            FName = os->hostName().substr(0, 255);
    } catch (...) {
    }
    // The logged-on user takes precedence; the owner of the process is the substitute when no such
    // name is known.
    FUser = !LoggedUser().empty() ? LoggedUser() : session.processUser;

    try {
        if (os) {
            // Each key state is optional, and one the system cannot tell is shown as off.
            const auto keys = os->lockKeys();
            FScrollLock = keys.scrollLock.value_or(false);
            FNumLock = keys.numLock.value_or(false);
            FCapsLock = keys.capsLock.value_or(false);
        }
    } catch (...) {
    }
    // The console is protocol 0; a remote shell has no such protocol.
    FSP = session.remote ? 0xFF : 0;

    // An unknown shutdown time leaves the 0 from Clear, which is published as "0".
    try {
        if (os)
            if (const auto shut = os->lastShutdownUnix())
                FLastShut = UnixToDateTime(*shut);
    } catch (...) {
    }

    if (FETZ) {
        try {
            const auto zones = os ? os->thermalZones() : std::vector<platform::ThermalZoneReading> {};
            // The firmware's own zones, and every zone the system counts.
            std::vector<platform::ThermalZoneReading> acpi;
            for (const auto& z : zones)
                if (z.name == "acpitz")
                    acpi.push_back(z);
            // With readings for "acpitz" and "x86_pkg_temp", FTZ gets one line and FTZC gets two.
            // The name must match exactly to count as a firmware zone.
            FTZ = ThermalZoneLines(acpi);
            FTZC = ThermalZoneLines(zones);
        } catch (...) {
            FTZ.clear();
            FTZC.clear();
        }
    }
    FDA = true;
}

// Builds "vendor version (date)" from the values of the last refresh. All three parts come from
// one source, chosen by whether the BIOS component holds any lines, so the two sources are not
// mixed.
std::string TTorvik_Machine::GetBIOSName() const
{
    std::string vendor, version, date;
    if (FBIOS->BIOSDataCount() == 0) {
        vendor = FSMBIOS->BIOSVendor();
        version = FSMBIOS->BIOSVersion();
        date = FSMBIOS->BIOSDate();
    } else {
        vendor = FBIOS->GetNameValue("BIOSVendor").Value;
        version = FBIOS->GetNameValue("BIOSVersion").Value;
        date = FBIOS->GetNameValue("BIOSReleaseDate").Value;
    }
    // Trimming removes the joining space when the vendor or the version is empty.
    std::string name = Trim(vendor + " " + version);
    if (!date.empty())
        name += " (" + date + ")";
    return name;
}

std::string TTorvik_Machine::GetMainboardName() const
{
    std::string maker, model, version;
    if (FBIOS->BIOSDataCount() == 0) {
        maker = FSMBIOS->MainBoardManufacturer();
        model = FSMBIOS->MainBoardModel();
        version = FSMBIOS->MainBoardVersion();
    } else {
        maker = FBIOS->GetNameValue("BaseBoardManufacturer").Value;
        model = FBIOS->GetNameValue("BaseBoardProduct").Value;
        version = FBIOS->GetNameValue("BaseBoardVersion").Value;
    }
    std::string name = Trim(maker + " " + model);
    // SMBIOS or firmware may give "N/A" as the board version, which is left out of the name. An
    // empty version adds only a space, and the trimming removes it.
    if (!SameText(version, "N/A"))
        name = Trim(name + " " + version);
    return name;
}

// The child components and the zone lists appear here by name only, through NoValue. Unknown times
// show as "0", because DateTimeText handles the zero that Clear leaves.
std::vector<TPublishedProperty> TTorvik_Machine::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.insert(list.end(), {
                                {"MachineName", [this] { return Text(FName); }},
                                {"LastBoot", [this] { return Text(DateTimeText(FLastBoot)); }},
                                {"User", [this] { return Text(FUser); }},
                                {"SystemUpTime", [this] { return Text(std::to_string(FSystemUpTime)); }},
                                {"ScrollLock", [this] { return BoolText(FScrollLock); }},
                                {"NumLock", [this] { return BoolText(FNumLock); }},
                                {"CapsLock", [this] { return BoolText(FCapsLock); }},
                                {"Computer", [this] { return Text(FComp); }},
                                {"SMBIOS", NoValue},
                                {"BIOS", NoValue},
                                {"JoinedTo", [this] { return Text(FJoinName); }},
                                {"Session", [this] { return Text(SessionSetText(FST)); }},
                                {"IsInDomain", [this] { return BoolText(FIsInDomain); }},
                                {"LastShutdown", [this] { return Text(DateTimeText(FLastShut)); }},
                                {"AdminRights", [this] { return BoolText(FIsAdmin); }},
                                {"TPM", NoValue},
                                {"ThermalZones", NoValue},
                                {"ThermalZoneCounters", NoValue},
                                {"EvaluateThermalZones", [this] { return BoolText(FETZ); }},
                            });
    return list;
}
