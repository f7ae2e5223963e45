/*
 * Looks the module's function table up once; later calls return the same pointer, null included.
 */
#include "main/media/MovieBuildModule.h"

#include "playback/ModuleLoader.h"

namespace moviebuildmodule {

const Api* Load()
{
    static const Api* const api =
        modules::LoadApi<Api>(kModuleName, kEntryName, kApiVersion, "movies cannot be built");
    return api;
}

}  // namespace moviebuildmodule
