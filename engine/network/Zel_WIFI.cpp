#include "engine/network/Zel_WIFI.h"

void TTorvik_WiFi::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_WiFi::Clear()
{
}
