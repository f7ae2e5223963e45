// The system helper's objects: they write the machine's hive with the rights of the process
// they live in, and only the keys that belong to the program (OwnedKeys.h).
#pragma once

#include "platform/SystemHelperApi.h"

#include <memory>

namespace syshelper {

std::unique_ptr<sysapi::IRegistryHelper> NewRegistryHelper();
std::unique_ptr<sysapi::IStiHelper> NewStiHelper();
std::unique_ptr<sysapi::IWiaHelper> NewWiaHelper();
std::unique_ptr<sysapi::ISystemHelper> NewSystemHelper();

// How many helper objects live now (the library may be unloaded only when none does).
int LiveObjects();

}  // namespace syshelper
