#pragma once
// Areas the aggregate owns but the program never selects. Each is a complete
// component with nothing of its own to gather: refreshing marks it available,
// clearing empties it.

#include "engine/core/Zel_Common.h"

class TTorvik_PlainArea : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};

// Software engines.
class TTorvik_Engines final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Power and battery.
class TTorvik_APM final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Installed software.
class TTorvik_Software final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Start-up entries.
class TTorvik_Startup final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Processes, services and handles.
class TTorvik_ProcessList final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Product keys of installed products.
class TTorvik_MSProduct final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Bluetooth.
class TTorvik_BT final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Event logs.
class TTorvik_EventLog final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Directory services.
class TTorvik_AD final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Security-centre products.
class TTorvik_Security final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Network credentials.
class TTorvik_NetCreds final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// USB history.
class TTorvik_USBHistory final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Known Wi-Fi networks.
class TTorvik_WLANC final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Firewall rules.
class TTorvik_Firewall final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
// Encrypted volumes.
class TTorvik_BitLocker final : public TTorvik_PlainArea {
public:
    using TTorvik_PlainArea::TTorvik_PlainArea;
};
