#pragma once
// Machine-wide facts: names, user, uptime, BIOS, TPM and the SMBIOS table.

#include <memory>

#include "engine/core/Zel_Common.h"
#include "engine/firmware/Zel_SMBIOS.h"

class TTorvik_Machine : public TTorvik_Component {
public:
    explicit TTorvik_Machine(TTorvik_Component* owner, platform::Host* host = nullptr);
    ~TTorvik_Machine() override;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    TTorvik_SMBIOS& SMBIOS() const { return *FSMBIOS; }

private:
    std::unique_ptr<TTorvik_SMBIOS> FSMBIOS;
};
