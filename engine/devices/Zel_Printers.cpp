#include "engine/devices/Zel_Printers.h"

void TTorvik_Printers::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Printers::Clear()
{
}
