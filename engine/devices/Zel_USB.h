#pragma once
// USB controllers, hubs and devices.

#include "engine/core/Zel_Common.h"

class TTorvik_USB : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
