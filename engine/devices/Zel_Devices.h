#pragma once
// The device list.

#include "engine/core/Zel_Common.h"

class TTorvik_Devices : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    // Whether device controls are checked while enumerating; the Peripherals
    // page's own instance turns it off.
    bool CheckControl() const { return FCheckControl; }
    void SetCheckControl(bool v) { FCheckControl = v; }

private:
    bool FCheckControl = true;
};
