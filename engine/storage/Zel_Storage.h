#pragma once
// Physical, optical and logical drives.

#include "engine/core/Zel_Common.h"

class TTorvik_Storage : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
