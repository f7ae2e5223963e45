/*
 * Runs the history combo against stored profile values: entries lie under the prefix followed by
 * an index from 0, and the last text under the bare prefix. A test writes values through the
 * application object, lets a combo load, add or save, and then compares the combo or the stored
 * values. Loading has to come before saving, since a combo that was never loaded writes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/core/ui/HistoryCombo.h"

namespace {

constexpr const char* kSection = "History Test";
constexpr const char* kPrefix = "Entry";

// An application object over the private settings root, with the test history emptied.
class HistoryComboTest : public ::testing::Test
{
protected:
    // Stored values can outlast a test, so indices 0 to 39 and the bare prefix are deleted first.
    // That covers the largest set stored here, 25 entries.
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
        for (int i = 0; i < 40; ++i) app.DeleteProfileValue(kSection, kPrefix + std::to_string(i));
        app.DeleteProfileValue(kSection, kPrefix);
    }

    // Overwrites indices 0 to size - 1 and leaves higher ones alone, so a shorter second call
    // would leave the tail of the first.
    void Store(const std::vector<std::string>& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            app.WriteProfileString(kSection, kPrefix + std::to_string(i), values[i]);
    }
    std::string Stored(int index) const
    {
        return app.GetProfileString(kSection, kPrefix + std::to_string(index), "<missing>");
    }

    CqvApp app;
};

}  // namespace

TEST_F(HistoryComboTest, LoadsUpToTheFirstMissingOrEmptyValue)
{
    // The empty value at index 2 ends the load, so "four" at index 3 is not reached.
    Store({"one", "two", "", "four"});
    CHistoryCombo combo;
    combo.LoadHistory(kSection, kPrefix);
    EXPECT_EQ(combo.Entries(), (std::vector<std::string>{"one", "two"}));

    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) many.push_back("Entry " + std::to_string(i));
    Store(many);
    combo.SetMaxHistoryItems(20);
    // The second load replaces the two earlier entries instead of adding to them.
    combo.LoadHistory(kSection, kPrefix);
    EXPECT_EQ(combo.Entries(), many) << "loading applies no limit";
}

TEST_F(HistoryComboTest, RestoresTheLastTextBySelectingOrTyping)
{
    Store({"Beach", "Mountains"});
    struct Case
    {
        const char* last;  // nullptr: no value stored
        const char* expectedText;
        int expectedIndex;
    };
    const Case cases[] = {
        {"mountains", "Mountains", 1},  // an entry equal ignoring case is selected
        {"Lake", "Lake", -1},           // otherwise it becomes the edit text
        {"", "typed", -1},              // empty: the text stays
        {nullptr, "typed", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last ? c.last : "(none)");
        if (c.last)
            app.WriteProfileString(kSection, kPrefix, c.last);
        else
            app.DeleteProfileValue(kSection, kPrefix);
        CHistoryCombo combo;
        // Set before loading, so that the last two cases can show that LoadHistory leaves the text
        // alone when it has nothing to restore.
        combo.SetText("typed");
        combo.LoadHistory(kSection, kPrefix);
        EXPECT_EQ(combo.Text(), c.expectedText);
        EXPECT_EQ(combo.currentIndex(), c.expectedIndex);
    }
}

TEST_F(HistoryComboTest, AddingPutsTheTrimmedTextOnTopOnce)
{
    CHistoryCombo combo;
    EXPECT_EQ(combo.AddToHistory("  Trip  "), 0);
    EXPECT_EQ(combo.AddToHistory("Home"), 0);
    // Equal to "Trip" ignoring case: the old entry goes, and the new spelling takes the top.
    EXPECT_EQ(combo.AddToHistory("trip"), 0);
    EXPECT_EQ(combo.Entries(), (std::vector<std::string>{"trip", "Home"}));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.Text(), "trip");
    EXPECT_EQ(combo.AddToHistory(" \t "), -1);
    EXPECT_EQ(combo.Entries().size(), 2u);
}

TEST_F(HistoryComboTest, SavesOneMoreThanTheLimitAndLeavesLaterValues)
{
    std::vector<std::string> stored;
    for (int i = 0; i < 25; ++i) stored.push_back("Old " + std::to_string(i));
    Store(stored);

    CHistoryCombo combo;
    combo.SetMaxHistoryItems(20);
    combo.LoadHistory(kSection, kPrefix);
    // The combo now holds 26 entries. Saving writes indices 0 to 20, which are 21 values for a
    // limit of 20: "New", then "Old 0" to "Old 19".
    combo.AddToHistory("New");
    combo.SaveHistory();

    EXPECT_EQ(Stored(0), "New");
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(Stored(i), "Old " + std::to_string(i - 1));
    // Index 21 upward is neither rewritten nor deleted.
    for (int i = 21; i < 25; ++i) EXPECT_EQ(Stored(i), "Old " + std::to_string(i));
    EXPECT_EQ(Stored(25), "<missing>");
    EXPECT_EQ(app.GetProfileString(kSection, kPrefix, ""), "New");

    CHistoryCombo second;
    second.LoadHistory(kSection, kPrefix);
    // The 21 saved values and the 4 older ones behind them form a run without a gap, so all 25
    // load; "Old 20" was overwritten.
    EXPECT_EQ(second.Entries().size(), 25u);
    EXPECT_EQ(second.Text(), "New");
    EXPECT_EQ(second.currentIndex(), 0);
}

TEST_F(HistoryComboTest, SaveWithoutLoadWritesNothing)
{
    CHistoryCombo combo;
    combo.AddToHistory("Loose");
    combo.SaveHistory();
    EXPECT_EQ(Stored(0), "<missing>");
}
