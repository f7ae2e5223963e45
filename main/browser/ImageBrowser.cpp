/*
 * Opening the browser only shows a notice and the other window calls do nothing; listing a folder
 * is passed to ListFiles.
 */
#include "main/browser/ImageBrowser.h"

#include "main/core/FileHelpers.h"
#include "main/core/ui/Unavailable.h"

void CreateImageBrowser(bool) {}

void PostBrowserSetup() {}

void OpenImageBrowser(const std::string&, const std::string&)
{
    ShowUnavailable("The image browser");
}

void CloseImageBrowser() {}

void GetFolderFiles(const std::string& folder, std::vector<std::string>& files)
{
    ListFiles(folder, files, false, "*.*");
}
