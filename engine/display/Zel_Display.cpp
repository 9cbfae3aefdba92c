#include "engine/display/Zel_Display.h"

void TTorvik_Display::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Display::Clear()
{
}
