#include "main/browser/ui/ImageBrowser.h"

bool CImageBrowser::RunExifCommand(int) { return false; }

bool CImageBrowser::HasExifCompanionSelection() const { return false; }
