#include "main/editing/DeadPixelsMgr.h"

#include "main/core/ui/Unavailable.h"

void CDeadPixelsMgr::RefreshSettings() {}

void CDeadPixelsMgr::LoadMaps() {}

void CDeadPixelsMgr::FixFiles(const std::vector<std::string>&, QWidget*)
{
    ShowUnavailable("Repairing dead pixels");
}

CDeadPixelsMgr& GetDeadPixelsMgr()
{
    static CDeadPixelsMgr manager;
    return manager;
}
