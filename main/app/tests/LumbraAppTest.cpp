/*
 * Checks which language library files the application accepts, using small resource files that
 * carry just a version and the English library of the build.
 */
#include "main/app/LumbraApp.h"

#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LumbraAppTest, AcceptsLanguageLibrariesOfVersion46Only)
{
    QTemporaryDir dir;
    // The three numbers go into the file name as well, so each call writes a file of its own: 4,
    // 6, 9 gives lumbra.469.res.
    const auto library = [&](uint16_t major, uint16_t minor, uint16_t third) {
        const std::string path = dir.path().toStdString() + "/lumbra." + std::to_string(major) +
                                 std::to_string(minor) + std::to_string(third) + ".res";
        platform::ResourceBuilder builder;
        platform::ResVersion version;
        version.product[0] = major;
        version.product[1] = minor;
        version.product[2] = third;
        builder.SetVersion(version);
        EXPECT_TRUE(builder.WriteFile(path));
        return path;
    };
    CLumbraApp app;
    EXPECT_TRUE(app.IsCompatible(library(4, 6, 0)));
    EXPECT_TRUE(app.IsCompatible(library(4, 6, 9)));
    // The first two numbers must both match, while the third is free; a path with no file behind
    // it is refused.
    EXPECT_FALSE(app.IsCompatible(library(4, 5, 0)));
    EXPECT_FALSE(app.IsCompatible(library(5, 6, 0)));
    EXPECT_FALSE(app.IsCompatible(dir.path().toStdString() + "/missing.res"));
}

TEST(LumbraAppTest, TheBuiltEnglishLibraryIsCompatible)
{
    CLumbraApp app;
    const std::string english = testsupport::EnglishLibraryPath();
    EXPECT_TRUE(app.IsCompatible(english));
}
