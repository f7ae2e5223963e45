// The layers of the source tree and the includes they allow: each library may include only
// itself and the libraries below it, so that no subsystem reaches into another one and only
// the application composes them. The layering test runs these rules over the whole tree.
#pragma once

#include <string>
#include <vector>

namespace layers {

// One include that points up or across the layers.
struct Violation
{
    std::string file;  // relative to the tree's root
    int line = 0;
    std::string target;  // the included path
    std::string fromUnit;
    std::string toUnit;
};

// The library (unit) a file of the tree belongs to, e.g. "main/download/ui" for
// "main/download/ui/DownloadDlg.cpp" and for its tests, "system" for every file of system/;
// empty only for files at the top of the tree.
std::string UnitOf(const std::string& relativePath);

// True when code of unit `from` may include headers of unit `to`.
bool MayInclude(const std::string& from, const std::string& to);

// Every quoted include in the tree's source files that resolves to a file of the tree and
// breaks the layers. The build trees at the top (build/, build-*/) and hidden folders are not
// read.
std::vector<Violation> CheckTree(const std::string& root);

}  // namespace layers
