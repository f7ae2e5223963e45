#include "main/editing/DeadPixelsMgr.h"

void CDeadPixelsMgr::RefreshSettings() {}

void CDeadPixelsMgr::LoadMaps() {}

CDeadPixelsMgr& GetDeadPixelsMgr()
{
    static CDeadPixelsMgr manager;
    return manager;
}
