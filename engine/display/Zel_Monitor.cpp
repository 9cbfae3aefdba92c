#include "engine/display/Zel_Monitor.h"

void TTorvik_Monitor::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Monitor::Clear()
{
}
