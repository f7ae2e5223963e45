// Shared folder and file helpers of the program.
#pragma once

#include <string>
#include <vector>

// Whether hidden files are listed (the desktop's file manager setting; off here).
bool ExplorerShowsHiddenFiles();
// Appends the files of the folder (and of its subfolders when recursive) to the list and sorts
// the whole list by byte-wise path. Hidden entries (names starting with a dot) are skipped
// unless hidden files are shown; links to folders are not entered.
void ListFiles(const std::string& folder, std::vector<std::string>& files, bool recursive,
               const std::string& mask);
