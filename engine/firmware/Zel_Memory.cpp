#include "engine/firmware/Zel_Memory.h"

void TTorvik_Memory::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Memory::Clear()
{
}
