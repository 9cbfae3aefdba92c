#include "engine/core/Zel_SystemInfo.h"

#include <future>
#include <optional>
#include <vector>

#include "platform/KeptThreads.h"

const TScanObject kRefreshOrder[kScanObjectCount] = {
    soUSB,      soUSBHistory, soDevices,  soStorage,    soEngines,  soCPU,
    soMemory,   soOS,         soMachine,  soSoftware,   soNetwork,  soNetCreds,
    soDisplay,  soMonitor,    soMedia,    soAPM,        soPrinters, soStartup,
    soDisk,     soMSProduct,  soBT,       soEventLog,   soAD,       soSecurity,
    soWIFI,     soWLANC,      soFirewall, soMicrosoftUpdateSession, soBitLocker,
    soProcesses,
};

namespace {
template <typename T>
std::unique_ptr<T> Make(TTorvik_SystemInfo* owner, const char* name)
{
    auto c = std::make_unique<T>(owner);
    c->SetName(name);
    return c;
}
}  // namespace

TTorvik_SystemInfo::TTorvik_SystemInfo(TTorvik_Component* owner, platform::Host* host)
    : TTorvik_Component(owner, host)
{
    FRefreshed = false;
    FCPU = Make<TTorvik_CPU>(this, "CPU");
    FMemory = Make<TTorvik_Memory>(this, "Memory");
    FDevices = Make<TTorvik_Devices>(this, "Devices");
    FOS = Make<TTorvik_OperatingSystem>(this, "OperatingSystem");
    FDisk = Make<TTorvik_Disk>(this, "Disk");
    FMachine = Make<TTorvik_Machine>(this, "Machine");
    FStorage = Make<TTorvik_Storage>(this, "Storage");
    FUSB = Make<TTorvik_USB>(this, "USB");
    FUSBHistory = Make<TTorvik_USBHistory>(this, "USBHistory");
    FNetwork = Make<TTorvik_Network>(this, "Network");
    FNetCreds = Make<TTorvik_NetCreds>(this, "NetworkCredentials");
    FDisplay = Make<TTorvik_Display>(this, "Display");
    FMonitor = Make<TTorvik_Monitor>(this, "Monitor");
    FMedia = Make<TTorvik_Media>(this, "Media");
    FEngines = Make<TTorvik_Engines>(this, "Engines");
    FAPM = Make<TTorvik_APM>(this, "APM");
    FPrinters = Make<TTorvik_Printers>(this, "Printers");
    FSoftware = Make<TTorvik_Software>(this, "Software");
    FStartup = Make<TTorvik_Startup>(this, "Startup");
    FProcessList = Make<TTorvik_ProcessList>(this, "ProcessList");
    FMSProduct = Make<TTorvik_MSProduct>(this, "MSProduct");
    FBT = Make<TTorvik_BT>(this, "Bluetooth");
    FEL = Make<TTorvik_EventLog>(this, "EventLog");
    FAD = Make<TTorvik_AD>(this, "ActiveDirectory");
    FSC = Make<TTorvik_Security>(this, "Security");
    FWIFI = Make<TTorvik_WiFi>(this, "WIFI");
    FWLANC = Make<TTorvik_WLANC>(this, "WiFiKnownNetworks");
    FFW = Make<TTorvik_Firewall>(this, "Firewall");
    FMUS = Make<TTorvik_MUS>(this, "MicrosoftUpdateSession");
    FBitLocker = Make<TTorvik_BitLocker>(this, "BitLocker");
}

TTorvik_SystemInfo::~TTorvik_SystemInfo() = default;

TTorvik_Component& TTorvik_SystemInfo::Area(TScanObject area) const
{
    switch (area) {
    case soCPU: return *FCPU;
    case soMachine: return *FMachine;
    case soDevices: return *FDevices;
    case soDisplay: return *FDisplay;
    case soMonitor: return *FMonitor;
    case soNetwork: return *FNetwork;
    case soMedia: return *FMedia;
    case soMemory: return *FMemory;
    case soStorage: return *FStorage;
    case soUSB: return *FUSB;
    case soEngines: return *FEngines;
    case soAPM: return *FAPM;
    case soDisk: return *FDisk;
    case soOS: return *FOS;
    case soPrinters: return *FPrinters;
    case soSoftware: return *FSoftware;
    case soStartup: return *FStartup;
    case soProcesses: return *FProcessList;
    case soMSProduct: return *FMSProduct;
    case soBT: return *FBT;
    case soEventLog: return *FEL;
    case soAD: return *FAD;
    case soSecurity: return *FSC;
    case soWIFI: return *FWIFI;
    case soNetCreds: return *FNetCreds;
    case soUSBHistory: return *FUSBHistory;
    case soWLANC: return *FWLANC;
    case soFirewall: return *FFW;
    case soMicrosoftUpdateSession: return *FMUS;
    case soBitLocker: return *FBitLocker;
    }
    return *FCPU;
}

void TTorvik_SystemInfo::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    FSO = AScanObjects;
    const TSharedRefresh shared(Host());
    FSharesFacts = true;
    struct Unshare {
        bool& flag;
        ~Unshare() { flag = false; }
    } unshare {FSharesFacts};
    // Areas that read no other area's results and whose results no later
    // area reads, each on a slow source of its own (every USB device's
    // attributes and descriptors, processor clock and CPUID of every
    // processor, the print server, the sound server): each starts at its
    // turn, so a failure before it still stops the refresh there, and runs
    // beside the areas after it. The refresh ends when they have; a failure
    // of theirs is thrown then, in their order. The device list is read by
    // the Network area alone: it runs beside the areas up to that one, which
    // waits for it, and its failure stops the refresh there (an earlier
    // one's first, in their order).
    std::vector<std::shared_future<void>> beside;
    struct Join {
        std::vector<std::shared_future<void>>& tasks;
        ~Join()
        {
            for (auto& t : tasks)
                if (t.valid())
                    t.wait();
        }
    } join {beside};
    std::optional<std::size_t> devices;
    for (const TScanObject area : kRefreshOrder) {
        if (!HasScan(AScanObjects, area))
            continue;
        if (area == soNetwork && devices) {
            try {
                beside[*devices].get();
            } catch (...) {
                for (auto& t : beside)
                    t.get();
            }
        }
        auto refresh = [&] {
            if (OnBeforeAreaRefresh)
                OnBeforeAreaRefresh(area);
            if (area == soUSB || area == soCPU || area == soMedia || area == soPrinters || area == soDevices) {
                TTorvik_Component& c = Area(area);
                if (area == soDevices)
                    devices = beside.size();
                beside.push_back(platform::keptAsync([&c] { c.RefreshData(kAllScanObjects); }).share());
                return;
            }
            Area(area).RefreshData(kAllScanObjects);
        };
        if (area == soNetCreds) {
            // The one area whose failures the aggregate swallows.
            try {
                refresh();
            } catch (...) {
            }
        } else {
            refresh();
        }
        if (area == soDisk)
            // The drive of the system folder; on this system the root mount.
            FDisk->SetCurrentDrive("/");
    }
    for (auto& t : beside)
        t.get();
    FLiveData = true;
    FRefreshed = true;
}

void TTorvik_SystemInfo::Clear()
{
    for (TTorvik_Component* c : std::initializer_list<TTorvik_Component*> {
             FMachine.get(), FMemory.get(), FOS.get(), FCPU.get(), FDisplay.get(), FMonitor.get(),
             FAPM.get(), FMedia.get(), FNetwork.get(), FNetCreds.get(), FDevices.get(), FStorage.get(),
             FUSB.get(), FUSBHistory.get(), FEngines.get(), FDisk.get(), FPrinters.get(), FSoftware.get(),
             FStartup.get(), FProcessList.get(), FMSProduct.get(), FBT.get(), FEL.get(), FAD.get(),
             FSC.get(), FWIFI.get(), FWLANC.get(), FFW.get(), FMUS.get(), FBitLocker.get()})
        c->Clear();
}

void TTorvik_SystemInfo::SetOnReadHeader(THeaderReader handler)
{
    TTorvik_Component::SetOnReadHeader(handler);
    for (int i = 0; i < kScanObjectCount; ++i)
        Area(static_cast<TScanObject>(i)).SetOnReadHeader(handler);
}

void TTorvik_SystemInfo::SetOnWriteHeader(THeaderWriter handler)
{
    TTorvik_Component::SetOnWriteHeader(handler);
    for (int i = 0; i < kScanObjectCount; ++i)
        Area(static_cast<TScanObject>(i)).SetOnWriteHeader(handler);
}
