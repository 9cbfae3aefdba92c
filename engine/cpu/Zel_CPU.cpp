#include "engine/cpu/Zel_CPU.h"

void TTorvik_CPU::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_CPU::Clear()
{
}
