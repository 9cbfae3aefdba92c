#pragma once
// Monitors and their EDID blocks.

#include "engine/core/Zel_Common.h"

class TTorvik_Monitor : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
