/*
 * Makes sure a requested file is in the list, comparing names as exact strings.
 */
#include "main/app/ViewerStart.h"

#include <algorithm>

void PutRequestedFileFirst(std::vector<std::string>& files, const std::string& file)
{
    if (file.empty() || std::find(files.begin(), files.end(), file) != files.end()) return;
    files.insert(files.begin(), file);
}
