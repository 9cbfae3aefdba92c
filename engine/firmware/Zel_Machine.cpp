#include "engine/firmware/Zel_Machine.h"

TTorvik_Machine::TTorvik_Machine(TTorvik_Component* owner, platform::Host* host)
    : TTorvik_Component(owner, host), FSMBIOS(std::make_unique<TTorvik_SMBIOS>(this))
{
    FSMBIOS->SetName("SMBIOS");
}

TTorvik_Machine::~TTorvik_Machine() = default;

void TTorvik_Machine::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FSMBIOS->RefreshData(kAllScanObjects);
    FDA = true;
}

void TTorvik_Machine::Clear() { FSMBIOS->Clear(); }
