// The quit's round of questions: the window opened last is asked first, windows without unsaved
// work are passed over, the first No ends the round, a window closed while another asks is not
// asked, and the open question is visible to the quit helper while it waits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/core/UnsavedWork.h"

namespace {

class FakeWindow : public IUnsavedWork
{
public:
    FakeWindow(std::string name, bool unsaved, bool discard, std::vector<std::string>& asked)
        : m_name(std::move(name)), m_unsaved(unsaved), m_discard(discard), m_asked(asked)
    {
    }
    virtual ~FakeWindow() = default;
    bool HasUnsavedWork() override { return m_unsaved; }
    bool ConfirmDiscardForQuit() override
    {
        m_asked.push_back(m_name + (UnsavedWorkQuestionOpen() ? " (open)" : ""));
        if (whileAsking) whileAsking();
        return m_discard;
    }
    std::function<void()> whileAsking;

private:
    std::string m_name;
    bool m_unsaved;
    bool m_discard;
    std::vector<std::string>& m_asked;
    CUnsavedWorkRegistration m_registration{this};
};

}  // namespace

TEST(UnsavedWorkTest, AsksTheLastOpenedFirstAndStopsAtTheFirstNo)
{
    struct Case
    {
        std::vector<std::pair<bool, bool>> windows;  // unsaved, discard; in the order opened
        bool quits;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {{}, true, {}},
        {{{false, false}, {false, false}}, true, {}},
        {{{true, true}, {false, false}, {true, true}}, true, {"2 (open)", "0 (open)"}},
        {{{true, true}, {true, false}, {true, true}}, false, {"2 (open)", "1 (open)"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        std::vector<std::unique_ptr<FakeWindow>> windows;
        for (const auto& [unsaved, discard] : c.windows)
            windows.push_back(std::make_unique<FakeWindow>(std::to_string(windows.size()), unsaved,
                                                           discard, asked));
        EXPECT_EQ(ConfirmQuitWithUnsavedWork(), c.quits);
        EXPECT_EQ(asked, c.asked);
        EXPECT_FALSE(UnsavedWorkQuestionOpen());
    }
}

TEST(UnsavedWorkTest, AWindowClosedWhileAnotherAsksIsNotAsked)
{
    std::vector<std::string> asked;
    auto below = std::make_unique<FakeWindow>("below", true, false, asked);
    FakeWindow top("top", true, true, asked);
    // The user closes the window below while the top one's question is open.
    top.whileAsking = [&] { below.reset(); };
    EXPECT_TRUE(ConfirmQuitWithUnsavedWork());
    EXPECT_EQ(asked, std::vector<std::string>{"top (open)"});
}
