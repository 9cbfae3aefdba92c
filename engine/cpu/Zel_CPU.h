#pragma once
// The processor: identification, caches, features, naming and clock.

#include "engine/core/Zel_Common.h"

class TTorvik_CPU : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
