// The naming rule of the batch tools' output files and the turn each EXIF orientation asks for.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "imaging/image/QvImage.h"
#include "main/core/OutputNaming.h"

TEST(MakeOutputFileNameTest, NamesByTheRecord)
{
    struct Case
    {
        const char* source;
        const char* extension;
        bool affixes;
        bool toFolder;
        const char* folder;
        const char* expected;
        // The naming record's folder after the call, which can modify it: "/out" becomes "/out/"
        // when toFolder is set and stays "/out" when it is not.
        const char* folderAfter;
    };
    // Only the last extension is replaced, so "a.b.tif" gives "a.b.png", and a name without one
    // gains it. An empty extension still leaves the dot, as in "/pics/a.". With affixes, "a"
    // becomes "web_" + "a" + "_s".
    const Case cases[] = {
        {"/pics/a.tif", "jpg", true, false, "", "/pics/web_a_s.jpg", ""},
        {"/pics/a.tif", "jpg", true, true, "/out", "/out/web_a_s.jpg", "/out/"},
        {"/pics/a.tif", "jpg", true, true, "/out/", "/out/web_a_s.jpg", "/out/"},
        {"/pics/a.tif", "jpg", false, false, "/out", "/pics/a.jpg", "/out"},
        {"/pics/a.tif", "", false, false, "", "/pics/a.", ""},
        {"/pics/a.b.tif", "png", false, false, "", "/pics/a.b.png", ""},
        {"/pics/readme", "jpg", false, false, "", "/pics/readme.jpg", ""},
        {"a.tif", "gif", false, false, "", "a.gif", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.expected);
        // Built anew for each case, because the call may have rewritten outputFolder in the
        // previous one.
        OutputFileNaming naming;
        naming.extension = c.extension;
        naming.addAffixes = c.affixes;
        naming.prefix = "web_";
        naming.suffix = "_s";
        naming.toFolder = c.toFolder;
        naming.outputFolder = c.folder;
        EXPECT_EQ(MakeOutputFileName(naming, c.source), c.expected);
        EXPECT_EQ(naming.outputFolder, c.folderAfter);
    }
}

TEST(AutoRotateMappingTest, OrientationsToTurns)
{
    // Orientations 5 and 7, which combine a mirroring with a quarter turn, map to no turn, as do 0
    // and 9, which lie outside the EXIF range of 1 to 8.
    const std::pair<int, unsigned> cases[] = {
        {1, QV_ROTATE_NONE},     {2, QV_MIRROR_LEFT_RIGHT}, {3, QV_ROTATE_180},
        {4, QV_FLIP_TOP_BOTTOM}, {5, QV_ROTATE_NONE},       {6, QV_ROTATE_90},
        {7, QV_ROTATE_NONE},     {8, QV_ROTATE_270},        {0, QV_ROTATE_NONE},
        {9, QV_ROTATE_NONE},
    };
    for (const auto& [orientation, code] : cases)
        EXPECT_EQ(RotationForExifOrientation(orientation), code) << orientation;
}
