#pragma once
// Visible Wi-Fi networks.

#include "engine/core/Zel_Common.h"

class TTorvik_WiFi : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
