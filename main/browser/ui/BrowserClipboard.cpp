#include "main/browser/ui/ImageBrowser.h"

bool CImageBrowser::RunClipboardCommand(int) { return false; }

bool CImageBrowser::ClipboardHasFiles() const { return false; }

bool CImageBrowser::ClipboardHasBitmap() const { return false; }

bool CImageBrowser::IsFolderOnClipboard(const std::string&) const { return false; }

bool CImageBrowser::IsClipboardCut() const { return false; }

std::vector<std::string> CImageBrowser::GetClipboardFiles() const { return {}; }
