/*
 * Builds the flat list of transitions the dialogs offer. Effects come in registration order, and
 * the SMPTE wipe is replaced by one entry per pattern number. With the two registered effects that
 * makes 1 + 133 = 134 entries.
 */
#include "main/media/TransitionList.h"

#include <cstdio>

std::vector<TransitionEffect> RegisteredTransitionEffects()
{
    return {{"Cross Fade", kCrossFadeEffect}, {"SMPTE Wipe", kSmpteWipeEffect}};
}

const std::vector<int32_t>& SmpteWipeNumbers()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const std::vector<int32_t> numbers = [] {
        // Both ends of a range count: {21, 26} gives six numbers. The ranges stand in ascending
        // order, which keeps the result sorted.
        static const int ranges[][2] = {{1, 8},     {21, 26},   {41, 48},   {61, 68},   {71, 74},
                                        {101, 114}, {119, 125}, {127, 131}, {201, 207}, {211, 214},
                                        {221, 228}, {231, 236}, {241, 246}, {251, 254}, {261, 264},
                                        {301, 306}, {310, 317}, {320, 329}, {340, 345}, {350, 353}};
        std::vector<int32_t> all;
        for (const auto& range : ranges)
            for (int n = range[0]; n <= range[1]; ++n) all.push_back(n);
        return all;
    }();
    return numbers;
}

void ListTransitionEffects(const std::vector<TransitionEffect>& effects,
                           std::vector<DirectShowTransition>& list)
{
    for (const TransitionEffect& effect : effects) {
        if (effect.effect != kSmpteWipeEffect) {
            list.push_back({effect.name, effect.effect, -1, true});
            continue;
        }
        for (const int32_t number : SmpteWipeNumbers())
            list.push_back(
                {effect.name + " " + std::to_string(number), effect.effect, number, true});
    }
}

void ListDirectShowTransitions(std::vector<DirectShowTransition>& list)
{
    ListTransitionEffects(RegisteredTransitionEffects(), list);
}
