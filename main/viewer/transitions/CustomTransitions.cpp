/*
 * Keeps the user's own transitions, each a named mask image, in numbered settings keys and
 * registers the usable masks with the transition engine. Load fills the list and RegisterMasks
 * gives each usable entry an index, from which GetEffectNumber derives the effect number. Every
 * edit ends in Changed, which registers the masks anew and saves the list. Entries are looked up
 * by name, and GetCustomTransitions hands out one shared list.
 */
#include "main/viewer/transitions/CustomTransitions.h"

#include <sys/stat.h>

#include <algorithm>

#include "framework/QvApp.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/transitions/TransitionEngine.h"

namespace {

const std::string kSection = "Transitions";

// A hand-edited Count of billions must not keep the program reading empty values for hours;
// nobody keeps this many transitions of their own.
constexpr int kMaxEntries = 1000;

// Builds keys such as "Name 1"; Load and Save both count from 1.
std::string Numbered(const char* name, size_t number)
{
    return name + (" " + std::to_string(number));
}

// stat follows symbolic links, so a link to a regular file passes; a missing path gives false.
bool IsRegularFile(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void CCustomTransitionList::Load()
{
    // Cleared before the application check, so without an application the list ends up empty.
    m_entries.clear();
    const CqvApp* app = CqvApp::Current();
    if (!app) return;
    const int count =
        std::min(static_cast<int>(app->GetProfileInt(kSection, "Count", 0)), kMaxEntries);
    for (int i = 1; i <= count; ++i) {
        const size_t n = static_cast<size_t>(i);
        CustomTransition entry;
        entry.name = app->GetProfileString(kSection, Numbered("Name", n), "");
        entry.mask = app->GetProfileString(kSection, Numbered("Mask", n), "");
        entry.resize = static_cast<int>(app->GetProfileInt(kSection, Numbered("Resize", n), 0));
        // An entry stored without its Active key counts as active.
        entry.active = app->GetProfileInt(kSection, Numbered("Active", n), 1) != 0;
        // Incomplete entries are dropped and the rest close up: if 2 of 3 lacks a mask, the next
        // Save writes the old 3 as number 2.
        if (entry.name.empty() || entry.mask.empty()) continue;
        m_entries.push_back(std::move(entry));
    }
}

bool CCustomTransitionList::Save() const
{
    CqvApp* app = CqvApp::Current();
    if (!app) return false;
    bool written = app->WriteProfileInt(kSection, "Count", static_cast<uint32_t>(m_entries.size()));
    size_t n = 1;
    for (const CustomTransition& entry : m_entries) {
        // &= does not short-circuit, so after one failed write the remaining ones are still tried.
        written &= app->WriteProfileString(kSection, Numbered("Name", n), entry.name);
        written &= app->WriteProfileString(kSection, Numbered("Mask", n), entry.mask);
        written &= app->WriteProfileInt(kSection, Numbered("Resize", n),
                                        static_cast<uint32_t>(entry.resize));
        written &= app->WriteProfileInt(kSection, Numbered("Active", n), entry.active ? 1 : 0);
        ++n;
    }
    return written;
}

void CCustomTransitionList::RegisterMasks()
{
    ClearTransitionMasks();
    CqvImageLoader loader;
    for (CustomTransition& entry : m_entries) {
        // The engine's masks were just cleared, so an old index must not survive in an entry that
        // is skipped below.
        entry.index = -1;
        // An unreadable mask stays in the list, unregistered, until it can be read again. Only a
        // regular file is read: a FIFO or a device at its name would hold the window.
        if (!entry.active || !IsRegularFile(entry.mask) || loader.ReadHeader(entry.mask).width == 0)
            continue;
        // The dialog's first choice scales smoothly (bilinear, method 1), the second with
        // nearest neighbour (method 0).
        entry.index = AddTransitionMask({entry.mask, entry.resize == 0 ? 1 : 0});
    }
}

// The entry joins the list even when false is returned, which reports only the save.
bool CCustomTransitionList::Add(const std::string& name, const std::string& mask, int resize,
                                bool active)
{
    m_entries.push_back({name, mask, resize, active, -1});
    return Changed();
}

// The active flag is kept. An unknown name returns false with nothing registered or saved.
bool CCustomTransitionList::Edit(const std::string& oldName, const std::string& newName,
                                 const std::string& mask, int resize)
{
    CustomTransition* entry = Find(oldName);
    if (!entry) return false;
    entry->name = newName;
    entry->mask = mask;
    entry->resize = resize;
    return Changed();
}

bool CCustomTransitionList::SetActive(const std::string& name, bool active)
{
    CustomTransition* entry = Find(name);
    if (!entry) return false;
    entry->active = active;
    return Changed();
}

bool CCustomTransitionList::Remove(const std::string& name)
{
    CustomTransition* entry = Find(name);
    if (!entry) return false;
    // The entry's distance from the start of the array gives the iterator to erase.
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    return Changed();
}

std::vector<std::string> CCustomTransitionList::GetNames() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const CustomTransition& entry : m_entries) names.push_back(entry.name);
    return names;
}

// For an unknown name both outputs keep the caller's values.
void CCustomTransitionList::GetMask(const std::string& name, std::string& mask, int& resize) const
{
    if (const CustomTransition* entry = Find(name)) {
        mask = entry->mask;
        resize = entry->resize;
    }
}

// Tells the stored flag only: an active entry whose mask cannot be read is still active here,
// though GetEffectNumber returns -1 for it.
bool CCustomTransitionList::IsActive(const std::string& name) const
{
    const CustomTransition* entry = Find(name);
    return entry && entry->active;
}

bool CCustomTransitionList::Contains(const std::string& name) const
{
    return Find(name) != nullptr;
}

// The number holds only until the next RegisterMasks, which hands out the indices again, so look
// it up afresh after an edit.
int CCustomTransitionList::GetEffectNumber(const std::string& name) const
{
    const CustomTransition* entry = Find(name);
    // An entry without a registered mask has no effect of its own: 101 + (-1) would name the
    // last OpenGL effect.
    if (!entry || entry->index < 0) return -1;
    return kFirstCustomTransition + entry->index;
}

int CCustomTransitionList::CountActive() const
{
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [](const CustomTransition& entry) { return entry.active; }));
}

int CCustomTransitionList::GetCount() const { return static_cast<int>(m_entries.size()); }

// The first match wins if names repeat. The pointer goes into the vector, so it must not be used
// after an entry is added or removed.
CustomTransition* CCustomTransitionList::Find(const std::string& name)
{
    for (CustomTransition& entry : m_entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

const CustomTransition* CCustomTransitionList::Find(const std::string& name) const
{
    for (const CustomTransition& entry : m_entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

// The result is that of the save alone; a mask that could not be registered does not make it
// false.
bool CCustomTransitionList::Changed()
{
    RegisterMasks();
    return Save();
}

CCustomTransitionList& GetCustomTransitions()
{
    // Runs once, on the first call. That call needs a current application, or the list starts
    // empty and is not loaded again here.
    static CCustomTransitionList list = [] {
        CCustomTransitionList created;
        created.Load();
        created.RegisterMasks();
        return created;
    }();
    return list;
}
