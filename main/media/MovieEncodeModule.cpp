#include "main/media/MovieEncodeModule.h"

#include "playback/ModuleLoader.h"

namespace movieencode {

const Api* LoadModule()
{
    // Loaded once; a missing module is reported once and stays missing.
    static const Api* const api =
        modules::LoadApi<Api>(kModuleName, kEntryName, kApiVersion, "movies cannot be encoded");
    return api;
}

}  // namespace movieencode
