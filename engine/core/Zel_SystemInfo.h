#pragma once
// The aggregate: owns one component per area and refreshes a chosen subset of
// them in a fixed order.

#include <functional>
#include <memory>

#include "engine/audio/Zel_Media.h"
#include "engine/core/Zel_Areas.h"
#include "engine/core/Zel_Common.h"
#include "engine/cpu/Zel_CPU.h"
#include "engine/devices/Zel_Devices.h"
#include "engine/devices/Zel_Printers.h"
#include "engine/devices/Zel_USB.h"
#include "engine/display/Zel_Display.h"
#include "engine/display/Zel_Monitor.h"
#include "engine/firmware/Zel_Machine.h"
#include "engine/firmware/Zel_Memory.h"
#include "engine/network/Zel_Network.h"
#include "engine/network/Zel_WIFI.h"
#include "engine/os/Zel_MUS.h"
#include "engine/os/Zel_OS.h"
#include "engine/storage/Zel_Disk.h"
#include "engine/storage/Zel_Storage.h"

// The selection the main window refreshes: soCPU through soUSB, soDisk, soOS
// and soPrinters.
inline constexpr TScanObjects kProgramScanObjects = 29695;

class TTorvik_SystemInfo : public TTorvik_Component {
public:
    explicit TTorvik_SystemInfo(TTorvik_Component* owner = nullptr, platform::Host* host = nullptr);
    ~TTorvik_SystemInfo() override;

    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    void SetOnReadHeader(THeaderReader handler) override;
    void SetOnWriteHeader(THeaderWriter handler) override;

    TTorvik_CPU& CPU() const { return *FCPU; }
    TTorvik_Machine& Machine() const { return *FMachine; }
    TTorvik_Devices& Devices() const { return *FDevices; }
    TTorvik_Display& Display() const { return *FDisplay; }
    TTorvik_Monitor& Monitor() const { return *FMonitor; }
    TTorvik_Network& Network() const { return *FNetwork; }
    TTorvik_Media& Media() const { return *FMedia; }
    TTorvik_Memory& Memory() const { return *FMemory; }
    TTorvik_Storage& Storage() const { return *FStorage; }
    TTorvik_USB& USB() const { return *FUSB; }
    TTorvik_Engines& Engines() const { return *FEngines; }
    TTorvik_APM& APM() const { return *FAPM; }
    TTorvik_Disk& Disk() const { return *FDisk; }
    TTorvik_OperatingSystem& OS() const { return *FOS; }
    TTorvik_Printers& Printers() const { return *FPrinters; }
    TTorvik_Software& Software() const { return *FSoftware; }
    TTorvik_Startup& Startup() const { return *FStartup; }
    TTorvik_ProcessList& ProcessList() const { return *FProcessList; }
    TTorvik_MSProduct& MSProduct() const { return *FMSProduct; }
    TTorvik_BT& Bluetooth() const { return *FBT; }
    TTorvik_EventLog& EventLog() const { return *FEL; }
    TTorvik_AD& ActiveDirectory() const { return *FAD; }
    TTorvik_Security& Security() const { return *FSC; }
    TTorvik_WiFi& WIFI() const { return *FWIFI; }
    TTorvik_NetCreds& NetworkCredentials() const { return *FNetCreds; }
    TTorvik_USBHistory& USBHistory() const { return *FUSBHistory; }
    TTorvik_WLANC& WiFiKnownNetworks() const { return *FWLANC; }
    TTorvik_Firewall& Firewall() const { return *FFW; }
    TTorvik_MUS& MicrosoftUpdateSession() const { return *FMUS; }
    TTorvik_BitLocker& BitLocker() const { return *FBitLocker; }

    const std::string& FileName() const { return FFilename; }
    bool Refreshed() const { return FRefreshed; }
    TScanObjects LastSelection() const { return FSO; }

    // The sub-component of an area.
    TTorvik_Component& Area(TScanObject area) const;
    // Called right before each area's refresh, inside the same guard; lets a
    // caller watch the order (and tests stand in a failing area).
    std::function<void(TScanObject)> OnBeforeAreaRefresh;

private:
    std::unique_ptr<TTorvik_CPU> FCPU;
    std::unique_ptr<TTorvik_Memory> FMemory;
    std::unique_ptr<TTorvik_Devices> FDevices;
    std::unique_ptr<TTorvik_OperatingSystem> FOS;
    std::unique_ptr<TTorvik_Disk> FDisk;
    std::unique_ptr<TTorvik_Machine> FMachine;
    std::unique_ptr<TTorvik_Storage> FStorage;
    std::unique_ptr<TTorvik_USB> FUSB;
    std::unique_ptr<TTorvik_USBHistory> FUSBHistory;
    std::unique_ptr<TTorvik_Network> FNetwork;
    std::unique_ptr<TTorvik_NetCreds> FNetCreds;
    std::unique_ptr<TTorvik_Display> FDisplay;
    std::unique_ptr<TTorvik_Monitor> FMonitor;
    std::unique_ptr<TTorvik_Media> FMedia;
    std::unique_ptr<TTorvik_Engines> FEngines;
    std::unique_ptr<TTorvik_APM> FAPM;
    std::unique_ptr<TTorvik_Printers> FPrinters;
    std::unique_ptr<TTorvik_Software> FSoftware;
    std::unique_ptr<TTorvik_Startup> FStartup;
    std::unique_ptr<TTorvik_ProcessList> FProcessList;
    std::unique_ptr<TTorvik_MSProduct> FMSProduct;
    std::unique_ptr<TTorvik_BT> FBT;
    std::unique_ptr<TTorvik_EventLog> FEL;
    std::unique_ptr<TTorvik_AD> FAD;
    std::unique_ptr<TTorvik_Security> FSC;
    std::unique_ptr<TTorvik_WiFi> FWIFI;
    std::unique_ptr<TTorvik_WLANC> FWLANC;
    std::unique_ptr<TTorvik_Firewall> FFW;
    std::unique_ptr<TTorvik_MUS> FMUS;
    std::unique_ptr<TTorvik_BitLocker> FBitLocker;

    bool FRefreshed = false;
    TScanObjects FSO = 0;
    std::string FDebug;
};

// Areas in refresh order.
extern const TScanObject kRefreshOrder[kScanObjectCount];
