// A name edited as text keeps the bytes the edit left alone, text or not.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "main/browser/ui/EditedName.h"

namespace {

TEST(EditedName, TheBytesOutsideTheEditStayAsTheyWere)
{
    const QString bad(QChar::ReplacementCharacter);
    const struct
    {
        std::string name;
        QString typed;
        std::string expected;
    } cases[] = {
        {"caf\xe9.jpg", "caf" + bad + ".jpg", "caf\xe9.jpg"},
        {"caf\xe9.jpg", "caf" + bad + "2.jpg",
         "caf\xe9"
         "2.jpg"},
        // The stray byte itself deleted or typed over.
        {"caf\xe9.jpg", "caf.jpg", "caf.jpg"},
        {"caf\xe9.jpg", QString::fromUtf8("caf\xc3\xa9.jpg"), "caf\xc3\xa9.jpg"},
        // Two stray bytes, one kept at each end of a new middle.
        {"\xff-a-\xfe", bad + "-b-" + bad, "\xff-b-\xfe"},
        // A character outside the first plane is never cut in half.
        {"\xf0\x9f\x93\xb7\xe9.jpg", QString::fromUtf8("\xf0\x9f\x93\xb8") + bad + ".jpg",
         "\xf0\x9f\x93\xb8\xe9.jpg"},
        // A cut-off sequence counts as stray bytes.
        {"a\xe2\x82.jpg", "a" + bad + bad + "b.jpg",
         "a\xe2\x82"
         "b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditedNameBytes(c.name, c.typed), c.expected);
    }
    EXPECT_EQ(EditableName("caf\xe9.jpg"), "caf" + bad + ".jpg");
    EXPECT_EQ(EditableName("a\xe2\x82.jpg"), "a" + bad + bad + ".jpg");
}

}  // namespace
