#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "imaging/transitions/TransitionEngine.h"
#include "platform/Registry.h"
#include "testsupport/FreshSettings.h"

namespace {

class CustomTransitionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ASSERT_TRUE(m_dir.isValid());
        ClearTransitionMasks();
    }
    void TearDown() override { ClearTransitionMasks(); }

    // A grey ramp saved as a bitmap: a real mask the picture loaders read.
    std::string Mask(const std::string& name) const
    {
        QImage image(64, 48, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.scanLine(y)[x] = uchar(x * 4);
        const std::string path = Path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    }
    std::string Path(const std::string& name) const
    {
        return m_dir.path().toStdString() + "/" + name;
    }

    platform::RegKey Key() const
    {
        return platform::RegKey::Open(platform::RegRoot::CurrentUser,
                                      m_app.SettingsRoot() + "\\Transitions");
    }
    std::optional<uint32_t> Dword(const std::string& name) const
    {
        const auto value = Key().QueryValue(name);
        return value ? value->ToDword() : std::nullopt;
    }
    std::string String(const std::string& name) const
    {
        const auto value = Key().QueryValue(name);
        return value && value->type == platform::REG_SZ ? value->ToString() : "<missing>";
    }

    CqvApp m_app;
    QTemporaryDir m_dir;
};

}  // namespace

// The effects 101 upward follow the active, readable entries in list order; an entry without a
// registered mask has no effect number at all (it used to report 100, an OpenGL effect).
TEST_F(CustomTransitionsTest, EffectNumbersSkipMissingAndInactiveMasks)
{
    CCustomTransitionList list;
    ASSERT_TRUE(list.Add("First", Mask("a.bmp"), 0, true));
    ASSERT_TRUE(list.Add("Second", Path("missing.bmp"), 0, true));
    ASSERT_TRUE(list.Add("Third", Mask("c.bmp"), 0, true));
    EXPECT_EQ(list.GetEffectNumber("First"), 101);
    EXPECT_EQ(list.GetEffectNumber("Second"), -1);
    EXPECT_EQ(list.GetEffectNumber("Third"), 102);
    EXPECT_EQ(list.GetEffectNumber("Nobody"), -1);
    ASSERT_EQ(GetTransitionMaskCount(), 2);
    EXPECT_EQ(GetTransitionMask(0)->path, Path("a.bmp"));
    EXPECT_EQ(GetTransitionMask(1)->path, Path("c.bmp"));
    // The unreadable entry stays in the list and in the settings.
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(String("Mask 2"), Path("missing.bmp"));

    // Switching one off renumbers the rest; a file that appears is registered on the next
    // change.
    ASSERT_TRUE(list.SetActive("First", false));
    EXPECT_EQ(list.GetEffectNumber("First"), -1);
    EXPECT_EQ(list.GetEffectNumber("Third"), 101);
    EXPECT_EQ(list.CountActive(), 2);
    EXPECT_EQ(Dword("Active 1"), 0u);
    Mask("missing.bmp");
    ASSERT_TRUE(list.SetActive("First", true));
    EXPECT_EQ(list.GetEffectNumber("First"), 101);
    EXPECT_EQ(list.GetEffectNumber("Second"), 102);
    EXPECT_EQ(list.GetEffectNumber("Third"), 103);
    EXPECT_EQ(GetTransitionMaskCount(), 3);

    // A damaged mask file (not a picture) counts as unreadable.
    std::FILE* file = std::fopen(Path("missing.bmp").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("BM not really", file);
    std::fclose(file);
    list.RegisterMasks();
    EXPECT_EQ(list.GetEffectNumber("Second"), -1);
    EXPECT_EQ(list.GetEffectNumber("Third"), 102);
}

TEST_F(CustomTransitionsTest, ResizeChoiceGivesTheScalingMethod)
{
    CCustomTransitionList list;
    ASSERT_TRUE(list.Add("Smooth", Mask("a.bmp"), 0, true));
    ASSERT_TRUE(list.Add("Blocky", Mask("b.bmp"), 1, true));
    ASSERT_EQ(GetTransitionMaskCount(), 2);
    EXPECT_EQ(GetTransitionMask(0)->method, 1);  // bilinear
    EXPECT_EQ(GetTransitionMask(1)->method, 0);  // nearest neighbour
    EXPECT_EQ(Dword("Resize 1"), 0u);
    EXPECT_EQ(Dword("Resize 2"), 1u);

    // Read back by a new list, the choice registers the same way.
    CCustomTransitionList reread;
    reread.Load();
    reread.RegisterMasks();
    EXPECT_EQ(GetTransitionMask(1)->method, 0);
    std::string mask = "unchanged";
    int resize = -5;
    reread.GetMask("Blocky", mask, resize);
    EXPECT_EQ(mask, Path("b.bmp"));
    EXPECT_EQ(resize, 1);
    reread.GetMask("blocky", mask, resize);  // names compare exactly
    EXPECT_EQ(mask, Path("b.bmp"));
    EXPECT_FALSE(reread.Contains("blocky"));
}

// After deleting entry 2 of 3 the hive holds Count 2 and the old values numbered 3 stay, but
// Count governs what is read.
TEST_F(CustomTransitionsTest, RemoveLeavesHigherNumbersUnread)
{
    CCustomTransitionList list;
    ASSERT_TRUE(list.Add("One", Mask("1.bmp"), 0, true));
    ASSERT_TRUE(list.Add("Two", Mask("2.bmp"), 1, false));
    ASSERT_TRUE(list.Add("Three", Mask("3.bmp"), 1, true));
    ASSERT_TRUE(list.Remove("Two"));
    EXPECT_FALSE(list.Remove("Two"));

    EXPECT_EQ(Dword("Count"), 2u);
    EXPECT_EQ(String("Name 1"), "One");
    EXPECT_EQ(String("Name 2"), "Three");
    EXPECT_EQ(String("Mask 2"), Path("3.bmp"));
    EXPECT_EQ(Dword("Resize 2"), 1u);
    EXPECT_EQ(Dword("Active 2"), 1u);
    EXPECT_EQ(String("Name 3"), "Three");
    EXPECT_EQ(String("Mask 3"), Path("3.bmp"));

    CCustomTransitionList reread;
    reread.Load();
    EXPECT_EQ(reread.GetNames(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(list.GetEffectNumber("Three"), 102);
}

TEST_F(CustomTransitionsTest, EditRenamesInPlace)
{
    CCustomTransitionList list;
    ASSERT_TRUE(list.Add("One", Mask("1.bmp"), 0, true));
    ASSERT_TRUE(list.Add("Two", Mask("2.bmp"), 0, true));
    ASSERT_TRUE(list.Edit("One", "Uno", Mask("3.bmp"), 1));
    EXPECT_EQ(list.GetNames(), (std::vector<std::string>{"Uno", "Two"}));
    EXPECT_EQ(String("Name 1"), "Uno");
    EXPECT_EQ(String("Mask 1"), Path("3.bmp"));
    EXPECT_EQ(GetTransitionMask(0)->method, 0);
    EXPECT_TRUE(list.IsActive("Uno"));
    EXPECT_FALSE(list.IsActive("One"));
    // An unknown old name changes nothing.
    EXPECT_FALSE(list.Edit("One", "X", Path("x.bmp"), 0));
    EXPECT_EQ(list.GetNames(), (std::vector<std::string>{"Uno", "Two"}));
    EXPECT_FALSE(list.SetActive("One", false));
}

// Reading: missing settings give an empty list; entries without a name or mask are dropped;
// "Active" and "Resize" default to on and 0; a wild Count is not followed for ever.
TEST_F(CustomTransitionsTest, LoadFromHandWrittenSettings)
{
    CCustomTransitionList list;
    list.Load();
    EXPECT_EQ(list.GetCount(), 0);

    const std::string a = Mask("a.bmp");
    platform::RegKey key = platform::RegKey::Create(platform::RegRoot::CurrentUser,
                                                    m_app.SettingsRoot() + "\\Transitions");
    ASSERT_TRUE(key.SetValue("Count", platform::RegValue::Dword(4)));
    ASSERT_TRUE(key.SetValue("Name 1", platform::RegValue::String("No mask")));
    ASSERT_TRUE(key.SetValue("Mask 2", platform::RegValue::String(a)));
    ASSERT_TRUE(key.SetValue("Name 3", platform::RegValue::String("Good")));
    ASSERT_TRUE(key.SetValue("Mask 3", platform::RegValue::String(a)));
    ASSERT_TRUE(key.SetValue("Name 4", platform::RegValue::String("Off")));
    ASSERT_TRUE(key.SetValue("Mask 4", platform::RegValue::String(a)));
    ASSERT_TRUE(key.SetValue("Active 4", platform::RegValue::Dword(0)));
    ASSERT_TRUE(key.SetValue("Resize 4", platform::RegValue::Dword(1)));
    list.Load();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Entries()[0].name, "Good");
    EXPECT_TRUE(list.Entries()[0].active);
    EXPECT_EQ(list.Entries()[0].resize, 0);
    EXPECT_FALSE(list.Entries()[1].active);
    EXPECT_EQ(list.Entries()[1].resize, 1);
    EXPECT_EQ(list.CountActive(), 1);
    list.RegisterMasks();
    EXPECT_EQ(list.GetEffectNumber("Good"), 101);
    EXPECT_EQ(list.GetEffectNumber("Off"), -1);

    ASSERT_TRUE(key.SetValue("Count", platform::RegValue::Dword(0xFFFFFFFF)));
    list.Load();
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_TRUE(key.SetValue("Count", platform::RegValue::Dword(2000000000)));
    list.Load();  // returns promptly with what it found
    EXPECT_EQ(list.GetCount(), 2);
}

// The process-wide list is read and registered on first use.
TEST_F(CustomTransitionsTest, SharedListLoadsAndRegistersOnFirstUse)
{
    CCustomTransitionList writer;
    ASSERT_TRUE(writer.Add("Shared", Mask("s.bmp"), 1, true));
    ClearTransitionMasks();
    CCustomTransitionList& shared = GetCustomTransitions();
    EXPECT_EQ(&shared, &GetCustomTransitions());
    EXPECT_EQ(shared.GetNames(), std::vector<std::string>{"Shared"});
    EXPECT_EQ(shared.GetEffectNumber("Shared"), 101);
    ASSERT_EQ(GetTransitionMaskCount(), 1);
    EXPECT_EQ(GetTransitionMask(0)->method, 0);
}
