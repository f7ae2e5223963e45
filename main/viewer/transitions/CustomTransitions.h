// The user's own transitions: named grey mask bitmaps kept under the settings key "Transitions".
// The active entries whose mask file can be read are registered with the transition engine as
// masks, so that their effect numbers (101 upward) follow the active, readable entries in list
// order. Every change is saved at once and re-registers all masks.
#pragma once

#include <string>
#include <vector>

struct CustomTransition
{
    std::string name;  // the key every operation finds the entry by (exact comparison)
    std::string mask;  // full path of the mask bitmap
    int resize = 0;    // 0 scales the mask smoothly (bilinear), 1 with nearest neighbour
    bool active = true;
    int index = -1;  // the mask's index in the engine's registry, -1 when not registered
};

class CCustomTransitionList
{
public:
    // Empties the list and reads it from the settings; entries without a name or mask are left
    // out.
    void Load();
    // Writes Count and the entries numbered from 1; higher numbers left from a longer list stay
    // (Count governs). False when the settings could not be written.
    [[nodiscard]] bool Save() const;
    // Clears the engine's masks and registers every active entry whose mask file can be read.
    void RegisterMasks();

    // The changes: each re-registers the masks and saves. False when the settings could not
    // be written, or (Edit, SetActive, Remove) when no entry has the name; nothing changes then.
    [[nodiscard]] bool Add(const std::string& name, const std::string& mask, int resize,
                           bool active);
    [[nodiscard]] bool Edit(const std::string& oldName, const std::string& newName,
                            const std::string& mask, int resize);
    [[nodiscard]] bool SetActive(const std::string& name, bool active);
    [[nodiscard]] bool Remove(const std::string& name);

    std::vector<std::string> GetNames() const;
    // Leaves the outputs unchanged when the name is not found.
    void GetMask(const std::string& name, std::string& mask, int& resize) const;
    bool IsActive(const std::string& name) const;
    bool Contains(const std::string& name) const;
    // 101 + the entry's registry index; -1 when the entry is not found or not registered
    // (inactive, or its mask cannot be read): there is then no effect to play.
    int GetEffectNumber(const std::string& name) const;
    int CountActive() const;
    int GetCount() const;

    const std::vector<CustomTransition>& Entries() const { return m_entries; }

private:
    CustomTransition* Find(const std::string& name);
    const CustomTransition* Find(const std::string& name) const;
    bool Changed();

    std::vector<CustomTransition> m_entries;
};

// The process-wide list: loaded and registered on the first call, destroyed at process exit.
CCustomTransitionList& GetCustomTransitions();
