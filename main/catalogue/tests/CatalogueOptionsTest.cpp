// The catalogue's and the picture search's settings as an empty settings root receives them:
// the keys and defaults the catalogue, the search window and the browser have always stored.
#include <gtest/gtest.h>

#include <string>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/catalogue/CatalogueOptions.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

// Binds the options of the catalogue and of the search to local variables over an empty settings
// root, then compares the outcome with a written-out table of sections, keys and defaults. A
// renamed key or a changed default would lose or alter what users have stored, so the table
// repeats the literal names instead of taking them from the option constants.
TEST(CatalogueOptionsTest, EveryKeyIsSavedWithTheDefaultItHasAlwaysHad)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    // Each variable starts with a value other than its default, such as -1 where 1 is expected or
    // false where true is, so that one left untouched cannot pass for a default.
    int32_t showWhat = -1;
    bool cache = false;
    bool useExif = false;
    std::string database = "elsewhere";
    // Bind gets the address of the variable, so the variables share the scope of the serializer
    // and live until the comparison is done.
    Bind(bound, CatalogueOptions::kShowWhat, &showWhat);
    Bind(bound, CatalogueOptions::kCacheThumbnails, &cache);
    Bind(bound, CatalogueOptions::kUseExifThumbnail, &useExif);
    Bind(bound, CatalogueOptions::kDatabase, &database);
    bool fastMode = false;
    bool recursive = false;
    bool imagesOnly = true;
    int32_t where = -1;
    std::string fastCriteria = "x";
    std::string directory = "x";
    Bind(bound, FindOptions::kFastMode, &fastMode);
    Bind(bound, FindOptions::kFastCriteria, &fastCriteria);
    Bind(bound, FindOptions::kDirectory, &directory);
    Bind(bound, FindOptions::kWhere, &where);
    Bind(bound, FindOptions::kRecursive, &recursive);
    Bind(bound, FindOptions::kImagesOnly, &imagesOnly);

    const char* b = "Image Browser";
    const char* f = "Find";
    // Ten entries for the ten Bind calls, in the same order; an option bound above needs its line
    // here too.
    testsupport::ExpectSavedDefaults(app, bound,
                                     {
                                         {b, "Show What", 1},
                                         {b, "Cache Thumbnails", true},
                                         {b, "Use Exif Thumbnail", true},
                                         {b, "Thumbnail Database", std::string()},
                                         {f, "Fast mode", true},
                                         {f, "Fast criteria", std::string()},
                                         {f, "Directory", std::string()},
                                         {f, "Where", 0},
                                         {f, "Recursive", true},
                                         {f, "Images only", false},
                                     });
}

}  // namespace
