// The transition effects a built movie can use between two items: a cross-fade and the numbered
// SMPTE wipes, each wipe pattern an entry of its own. The dialogs store entries by their effect
// identifier and wipe number, so both are fixed values that never change between versions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of the list of transitions.
struct DirectShowTransition
{
    std::string name;         // effect name, for a wipe followed by a space and the wipe number
    std::string effect;       // the effect's identifier (kCrossFadeEffect, kSmpteWipeEffect)
    int32_t wipeNumber = -1;  // the wipe pattern for the SMPTE wipe, -1 for other effects
    bool enabled = true;      // only enabled entries are picked by the builder
};

// Identifiers of the effects the renderer draws.
inline constexpr const char* kCrossFadeEffect = "{16B280C5-EE70-11D1-9066-00C04FD9189D}";
inline constexpr const char* kSmpteWipeEffect = "{DE75D012-7A65-11D2-8CEA-00A0C9441E20}";

// One effect as the renderer offers it: its name and identifier.
struct TransitionEffect
{
    std::string name;
    std::string effect;
};

// The effects the renderer offers, in the order they are listed.
std::vector<TransitionEffect> RegisteredTransitionEffects();

// The SMPTE wipe pattern numbers the renderer draws, ascending (133 of them).
const std::vector<int32_t>& SmpteWipeNumbers();

// Appends an entry for each effect of effects (the SMPTE wipe opened out into one per pattern),
// all enabled; the list is not cleared first.
void ListTransitionEffects(const std::vector<TransitionEffect>& effects,
                           std::vector<DirectShowTransition>& list);

// Appends the entries of every registered effect to list.
void ListDirectShowTransitions(std::vector<DirectShowTransition>& list);
