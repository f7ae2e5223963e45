#include "main/browser/ui/ImageBrowser.h"

bool CImageBrowser::RunToolCommand(int) { return false; }
