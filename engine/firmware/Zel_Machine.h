#pragma once
// Machine-wide facts: names, user, uptime, BIOS, TPM and the SMBIOS table.

#include "engine/core/Zel_Common.h"

class TTorvik_Machine : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
};
