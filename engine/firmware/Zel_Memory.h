#pragma once
// Memory load and totals.

#include "engine/core/Zel_Common.h"

class TTorvik_Memory : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
