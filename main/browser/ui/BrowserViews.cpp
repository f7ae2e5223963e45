#include "main/browser/ui/ImageBrowser.h"

bool CImageBrowser::RunViewCommand(int) { return false; }
