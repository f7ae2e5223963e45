#include "main/core/UnsavedWork.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::vector<IUnsavedWork*>& Holders()
{
    static std::vector<IUnsavedWork*> holders;
    return holders;
}

bool Registered(const IUnsavedWork* holder)
{
    const auto& holders = Holders();
    return std::find(holders.begin(), holders.end(), holder) != holders.end();
}

// Read by the quit helper's thread, which must not end the process while the user decides.
std::atomic<int> g_questionsOpen{0};

struct QuestionOpen
{
    QuestionOpen() { ++g_questionsOpen; }
    ~QuestionOpen() { --g_questionsOpen; }
    QuestionOpen(const QuestionOpen&) = delete;
    QuestionOpen& operator=(const QuestionOpen&) = delete;
};

}  // namespace

CUnsavedWorkRegistration::CUnsavedWorkRegistration(IUnsavedWork* holder) : m_holder(holder)
{
    if (m_holder && !Registered(m_holder)) Holders().push_back(m_holder);
}

CUnsavedWorkRegistration::~CUnsavedWorkRegistration()
{
    auto& holders = Holders();
    holders.erase(std::remove(holders.begin(), holders.end(), m_holder), holders.end());
}

bool ConfirmQuitWithUnsavedWork()
{
    // A copy: a question runs a loop in which windows open and close.
    const std::vector<IUnsavedWork*> holders = Holders();
    for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
        if (!Registered(*it) || !(*it)->HasUnsavedWork()) continue;
        const QuestionOpen open;
        if (!(*it)->ConfirmDiscardForQuit()) return false;
    }
    return true;
}

bool UnsavedWorkQuestionOpen() { return g_questionsOpen.load() > 0; }
