#pragma once
// The update session: pending updates and the update history.

#include "engine/core/Zel_Common.h"

class TTorvik_MUS : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
