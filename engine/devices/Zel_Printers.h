#pragma once
// Printers and the default printer.

#include "engine/core/Zel_Common.h"

class TTorvik_Printers : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
