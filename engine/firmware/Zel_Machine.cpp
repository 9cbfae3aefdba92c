#include "engine/firmware/Zel_Machine.h"

void TTorvik_Machine::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Machine::Clear()
{
}
