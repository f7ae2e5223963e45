// Where a test program keeps its private home: every test program runs with HOME, the XDG
// folders and the machine registry pointed into one fresh temporary folder, so no test ever
// reads or writes the real user's files.
#pragma once

#include <string>

namespace testsupport {

// The private home folder of this test program (exists for the whole run).
const std::string& PrivateHome();

}  // namespace testsupport
