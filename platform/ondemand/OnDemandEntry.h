// Defines one function of a library opened on demand under the library's own name, so that the
// code calling it stays as it is: the first call finds the real function, every call goes there;
// without it the call answers failure (a value of the function's result type that the library
// itself gives for a failure, or nothing for a function without result).
#pragma once

#include "platform/ondemand/OnDemandLibrary.h"

#define LUMBRA_ON_DEMAND(library, result, name, params, args, failure)                      \
    extern "C" result name params                                                           \
    {                                                                                       \
        using Entry = result(*) params;                                                     \
        static const auto entry = reinterpret_cast<Entry>(platform::library().Find(#name)); \
        if (!entry) return failure;                                                         \
        return entry args;                                                                  \
    }
