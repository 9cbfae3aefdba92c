/*
 * Sets up the state that components share: the user, the session and machine kind, and the header
 * record FSIR. The constructor copies these facts from an owner on the same host, or gathers them
 * itself by collecting platform evidence, reducing it to a bit set and turning that into text.
 * RefreshData later renews the system names and host addresses, borrowing them from an ancestor
 * that is sharing its own. Platform sources may be null, so they are tested before use, and a
 * missing one leaves its facts empty. TSharedRefresh stands apart and brackets a refresh during
 * which the sources hold their results.
 */
#include "engine/core/Zel_Common.h"

#include <algorithm>
#include <cctype>

#include "engine/core/TextUtils.h"
#include "platform/RawText.h"

namespace {

bool ContainsNoCase(const std::string& text, const std::string& word)
{
    return UpperCase(text).find(UpperCase(word)) != std::string::npos;
}

bool AnyContainsNoCase(const std::vector<std::string>& list, const std::string& word)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return ContainsNoCase(s, word); });
}

bool AnyContains(const std::vector<std::string>& list, const std::string& word)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return s.find(word) != std::string::npos; });
}

// The os-release PRETTY_NAME (or NAME) and the kernel release stand for the
// process-wide operating-system strings.
std::string ProcessOSName(platform::Host& host)
{
    if (!host.os)
        return {};
    const auto text = host.os->osReleaseText();
    if (!text)
        return {};
    const auto kv = platform::parseKeyValues(*text);
    // PRETTY_NAME is tried first; NAME is reached when it is missing or empty once unquoted.
    for (const char* key : {"PRETTY_NAME", "NAME"}) {
        if (const auto it = kv.find(key); it != kv.end()) {
            std::string v = it->second;
            // The length test keeps a lone quote character from counting as both the opening and
            // the closing one.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            if (!v.empty())
                return v;
        }
    }
    return {};
}

}  // namespace

TSessionTypes DetectSessionKind(const TSessionEvidence& e)
{
    // Disk names as the Windows enumeration spells them ("QEMU_HARDDISK").
    std::vector<std::string> drives;
    for (std::string d : e.driveIds) {
        // The loop works on copies, so the evidence keeps its spelling while "Virtual Disk"
        // becomes "Virtual_Disk" and can match VIRTUAL_DISK below.
        std::replace(d.begin(), d.end(), ' ', '_');
        drives.push_back(d);
    }
    const std::string& hv = e.hypervisorVendor;
    TSessionTypes kinds = 0;
    // The chain yields at most one machine kind and the first match wins, so reordering the
    // branches changes the answer for a machine that fits several.
    if (AnyContainsNoCase(drives, "VMWARE") || hv == "VMwareVMware")
        kinds = SessionBit(stVMWare);
    else if (AnyContains(e.firmwareStrings, "VirtualBox") || hv == "VBoxVBoxVBox")
        kinds = SessionBit(stVBOX);
    else if (((AnyContainsNoCase(drives, "VIRTUAL_DISK") || AnyContainsNoCase(drives, "VIRTUAL_HD")) &&
              AnyContains(e.firmwareStrings, "VRTUAL")) ||
             hv == "Microsoft Hv")
        kinds = SessionBit(stHyperV);
    else if (AnyContainsNoCase(drives, "QEMU") || hv == "KVMKVMKVM" || hv == "TCGTCGTCGTCG" ||
             AnyContains(e.firmwareStrings, "QEMU"))
        kinds = SessionBit(stQEMU);
    else if (e.azureAssetTag == "7783-7084-3265-9085-8269-3286-77")
        kinds = SessionBit(stAzure);
    if (e.citrix)
        kinds |= SessionBit(stCitrix);
    // Exactly one of these two bits is added, so the result is never 0. A local QEMU guest gives
    // 16 | 1 = 17, which SessionText prints as "Local+QEMU".
    kinds |= SessionBit(e.remote ? stTerminal : stLocal);
    return kinds;
}

std::string SessionText(TSessionTypes kinds)
{
    // The table fixes the order of the text, which differs from the bit order: stTerminal comes
    // second here but is bit 5.
    static const std::pair<TSessionType, const char*> order[] = {
        {stLocal, "Local"},       {stTerminal, "Terminal"},   {stCitrix, "Citrix"},
        {stVMWare, "VMWare"},     {stVPC, "VirtualPC"},       {stVBOX, "VirtualBox"},
        {stHyperV, "Hyper-V"},    {stQEMU, "QEMU"},           {stAzure, "Azure"},
    };
    std::string s;
    for (const auto& [kind, name] : order)
        if (kinds & SessionBit(kind))
            s += std::string(name) + "+";
    // Drops the "+" left after the last name; with no kinds set the string is empty, and pop_back
    // on it would be undefined.
    if (!s.empty())
        s.pop_back();
    return s;
}

// "15.3.0" gives 15 * 100 + 3 = 1503, and the third part is ignored. Results order correctly only
// while the minor stays below 100: "1.100" and "2.0" both give 200.
int VersionNumberFromText(const std::string& text)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return 0;
    auto num = [](const std::string& s) {
        int v = 0;
        std::size_t i = 0;
        // Stops at the first non-digit, so text without leading digits counts as 0. The bound
        // keeps v at 999999 or less, so the multiplication by 100 still fits an int.
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000)
            v = v * 10 + (s[i++] - '0');
        return v;
    };
    const std::string rest = text.substr(dot + 1);
    return num(text.substr(0, dot)) * 100 + num(rest.substr(0, rest.find('.')));
}

TSharedRefresh::TSharedRefresh(platform::Host& host) : FHost(host)
{
    if (FHost.devices)
        FHost.devices->holdResults(true);
    if (FHost.cpu)
        FHost.cpu->holdResults(true);
    if (FHost.display)
        FHost.display->holdResults(true);
    if (FHost.storage)
        FHost.storage->holdResults(true);
}

TSharedRefresh::~TSharedRefresh()
{
    // Mirrors the constructor's calls. The pointers are tested afresh, so the host must outlive
    // this scope and keep the same sources for the holds to pair up.
    if (FHost.devices)
        FHost.devices->holdResults(false);
    if (FHost.cpu)
        FHost.cpu->holdResults(false);
    if (FHost.display)
        FHost.display->holdResults(false);
    if (FHost.storage)
        FHost.storage->holdResults(false);
}

TTorvik_Component::TTorvik_Component(TTorvik_Component* owner, platform::Host* host)
    : FOwner(owner),
      FHost(host ? host : owner ? &owner->Host() : &platform::defaultHost())
{
    FCTTL = true;
    FAbout = std::string(kEngineProductName) + " " + kEngineVersionText;
    FRefresh = "Double-click to get data";
    FLiveData = true;
    FFilename.clear();
    FDA = false;
    FSessionID = 0xFFFFFFFF;
    // An explicit host takes precedence over the owner's, so the two can differ; facts are copied
    // only when both describe the same machine.
    if (FOwner && &FOwner->Host() == FHost) {
        // The session of a sub-component is its owner's: the same process on
        // the same machine.
        FLU = FOwner->FLU;
        FSID = FOwner->FSID;
        FST = FOwner->FST;
        FSIR.OSName = FOwner->FSIR.OSName;
        FSIR.OSVersion = FOwner->FSIR.OSVersion;
        FSIR.CSVersion = kEngineVersionText;
        FSIR.CSName = kEngineProductName;
        FSIR.EXEBits = 64;
    } else {
        DetectSessionFacts();
        FillHeader();
    }
    // Runs after both branches because the text is derived from FST. The id is not inherited: it
    // stays 0xFFFFFFFF until SetSession is called.
    FSIR.SessionID = FSessionID;
    FSIR.Session = SessionText(FST);
    FHeaderReader = nullptr;
    FHeaderWriter = nullptr;
}

TTorvik_Component::~TTorvik_Component() = default;

void TTorvik_Component::FillHeader()
{
    // A throw while reading the name also skips the version, and fields not yet assigned keep
    // their earlier values.
    try {
        FSIR.OSName = ProcessOSName(*FHost);
        FSIR.OSVersion = FHost->os ? FHost->os->kernelRelease() : std::string();
    } catch (...) {
    }
    FSIR.CSVersion = kEngineVersionText;
    FSIR.CSName = kEngineProductName;
    FSIR.EXEBits = 64;
}

void TTorvik_Component::DetectSessionFacts()
{
    // Failures leave the value empty or the kind absent; they never fail the
    // constructor.
    platform::SessionFacts facts;
    try {
        if (FHost->os)
            facts = FHost->os->sessionFacts();
    } catch (...) {
    }
    FLU = !facts.sessionUser.empty() ? facts.sessionUser : facts.processUser;
    FSID = facts.userId;  // the uid stands for the security identifier
    // A separate try, so that a failing hardware probe costs only the session kind and not the
    // user found above.
    try {
        FST = DetectSession(facts.remote);
    } catch (...) {
        // Detection that succeeds sets at least one bit, so 0 marks a failure and gives an empty
        // session text.
        FST = 0;
    }
}

TSessionTypes TTorvik_Component::DetectSession(bool remote)
{
    TSessionEvidence e;
    e.remote = remote;
    if (FHost->storage)
        e.driveIds = FHost->storage->driveIdentities();
    if (FHost->firmware) {
        for (const char* field : {"bios_version", "bios_vendor", "sys_vendor", "product_name", "board_vendor"})
            if (auto v = FHost->firmware->dmiField(field); v && !v->empty())
                e.firmwareStrings.push_back(*v);
        e.azureAssetTag = FHost->firmware->dmiField("chassis_asset_tag").value_or("");
    }
    e.hypervisorVendor = HypervisorSignature(*FHost);
    return DetectSessionKind(e);
}

std::string HypervisorSignature(platform::Host& host)
{
    if (!host.cpu || !host.cpu->hasCpuid())
        return {};
    const auto cpus = host.cpu->logicalProcessors();
    const int cpu = cpus.empty() ? 0 : cpus.front();
    platform::CpuidRegs r;
    // Leaf 1 must come first: ECX bit 31 says whether a hypervisor is present, and without it leaf
    // 0x40000000 has no defined meaning. Both calls fill the same r, so the bit is tested before
    // the second overwrites it.
    if (!host.cpu->cpuid(cpu, 1, 0, r) || !(r.ecx & (1u << 31)) || !host.cpu->cpuid(cpu, 0x40000000, 0, r))
        return {};
    // Twelve signature bytes plus a terminating zero. The registers are read in the order EBX,
    // ECX, EDX, lowest byte first. KVM pads its nine letters with zeros, so the returned string
    // ends there and equals "KVMKVMKVM".
    char sig[13] = {};
    for (int i = 0; i < 4; ++i) {
        sig[i] = static_cast<char>(r.ebx >> (8 * i));
        sig[4 + i] = static_cast<char>(r.ecx >> (8 * i));
        sig[8 + i] = static_cast<char>(r.edx >> (8 * i));
    }
    return sig;
}

void TTorvik_Component::RefreshData(TScanObjects)
{
    FLiveData = true;
    // The aggregate asked a moment ago, in the same refresh: also for the
    // parts of its areas (the time zone of the system, the firmware of the
    // machine), which asked again, each a name lookup of the host.
    const TTorvik_Component* sharing = FOwner;
    // Climbs to the nearest sharing ancestor, giving up at one on another host. The walk starts at
    // the owner, so an aggregate never borrows from itself.
    while (sharing && &sharing->Host() == FHost && !sharing->FSharesFacts)
        sharing = sharing->FOwner;
    // The loop can also end on null or on a foreign host, hence the repeated tests. The ancestor
    // must have filled its own header before it sets FSharesFacts, as these values are copied as
    // they stand.
    if (sharing && sharing->FSharesFacts && &sharing->Host() == FHost) {
        FSIR.OSName = sharing->FSIR.OSName;
        FSIR.OSVersion = sharing->FSIR.OSVersion;
        FSIR.CSVersion = kEngineVersionText;
        FSIR.CSName = kEngineProductName;
        FSIR.EXEBits = 64;
        FSIR.IP = sharing->FSIR.IP;
        return;
    }
    FillHeader();
    std::string ip;
    try {
        if (FHost->os)
            for (const auto& a : FHost->os->hostAddressesV4())
                ip += (ip.empty() ? "" : ",") + a;
    } catch (...) {
        // A failure midway drops the addresses gathered so far, so the header never shows a
        // partial list.
        ip.clear();
    }
    FSIR.IP = Trim(ip);
}

// Repeats the user and session-kind detection, which RefreshData does not do; the id itself is
// only recorded and does not select whose facts are read.
void TTorvik_Component::SetSession(uint32_t ASessionID)
{
    FSessionID = ASessionID;
    // A process here belongs to one login session; every id gives its user.
    DetectSessionFacts();
    FSIR.SessionID = FSessionID;
    FSIR.Session = SessionText(FST);
}

int TTorvik_Component::DataVersionNumber() const
{
    // Live data has the running engine's version, 1503 for "15.3.0"; otherwise the version
    // recorded in the header counts.
    if (FLiveData)
        return VersionNumberFromText(kEngineVersionText);
    return VersionNumberFromText(FSIR.CSVersion);
}

std::vector<TPublishedProperty> TTorvik_Component::PublishedProperties() const
{
    // Captured by copy below because this local is gone when the getters run. They also hold this
    // and read the fields at call time, so the list must not outlive the component.
    const auto boolText = [](bool b) { return std::string(b ? "True" : "False"); };
    return {
        {"Name", [this] { return std::optional<std::string>(FName); }},
        {"_About", [this] { return std::optional<std::string>(FAbout); }},
        {"_Refresh", [this] { return std::optional<std::string>(FRefresh); }},
        {"LiveData", [this, boolText] { return std::optional<std::string>(boolText(FLiveData)); }},
        {"OnReadHeader", [] { return std::optional<std::string>(); }},
        {"OnWriteHeader", [] { return std::optional<std::string>(); }},
    };
}
