// Where a test program finds the checkout, the build tree and its own folder's tests/data.
// The paths live in a small source file that the build writes for each program
// (lumbra_build_paths in cmake/Lumbra.cmake) rather than in compiler definitions, so that every
// other object of a test is the same in every clone and comes from the shared compiler cache.
#pragma once

#include <string>

namespace testsupport {

// The checkout's top folder.
const std::string& SourceDir();
// The build folder (bin/, share/lumbra/ ...).
const std::string& BinaryDir();
// The tests/data folder beside the program's tests (empty for programs without one).
const std::string& TestDataDir();

}  // namespace testsupport
