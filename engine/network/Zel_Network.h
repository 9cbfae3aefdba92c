#pragma once
// Network adapters and their TCP/IP configuration.

#include "engine/core/Zel_Common.h"

class TTorvik_Network : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
