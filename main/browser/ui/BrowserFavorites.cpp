#include "main/browser/ui/ImageBrowser.h"

bool CImageBrowser::RunFavoritesCommand(int) { return false; }
