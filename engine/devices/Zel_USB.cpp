#include "engine/devices/Zel_USB.h"

void TTorvik_USB::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_USB::Clear()
{
}
