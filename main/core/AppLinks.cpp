/*
 * Hands all callers one shared, mutable table.
 */
#include "main/core/AppLinks.h"

AppLinks& GetAppLinks()
{
    // Built on first call, all links empty.
    static AppLinks links;
    return links;
}
