#include "engine/os/Zel_MUS.h"

void TTorvik_MUS::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_MUS::Clear()
{
}
