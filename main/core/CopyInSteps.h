// Copying a file in steps that can be stopped: CopyFileTo (main/core/FileHelpers.h) for work
// that runs on a worker and must answer a Cancel within a fraction of a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// CopyFileTo in steps of a few megabytes: between two steps goOn gets the bytes copied so far
// (a file copied in one step is not asked about); when it returns false the copy stops, its
// temporary file is removed and errno is ECANCELED. Everything else as CopyFileTo.
bool CopyFileInSteps(const std::string& source, const std::string& target, bool failIfExists,
                     const std::function<bool(uint64_t copied)>& goOn);
