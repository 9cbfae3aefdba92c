#include "engine/devices/Zel_Devices.h"

void TTorvik_Devices::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Devices::Clear()
{
}
