// The list the viewer gets for one file the user asked to see, by "lumbra <file>" or by the
// main window's view command: the pictures of the file's folder, from that file.
#pragma once

#include <string>
#include <vector>

// Puts the file at the front of its folder's listing when the listing left it out (a type the
// listing does not take, a hidden name, a file that is gone, a path spelt otherwise), so that
// the viewer tries that very file, and says so when it cannot show it, instead of starting on
// another picture of the folder. An empty name, or one the listing holds, changes nothing.
void PutRequestedFileFirst(std::vector<std::string>& files, const std::string& file);
