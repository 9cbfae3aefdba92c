#pragma once
// Audio devices.

#include "engine/core/Zel_Common.h"

class TTorvik_Media : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
