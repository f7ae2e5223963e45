#include "main/browser/ui/ImageBrowser.h"

bool CImageBrowser::RunFileCommand(int) { return false; }
