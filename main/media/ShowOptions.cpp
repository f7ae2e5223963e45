/*
 * Keeps the show builder's settings in step with the profile by two routes. Bind hands each plain
 * field to the serializer with its option, while the transition flags bypass it as one binary
 * value. Code that binds the settings therefore also has to call LoadTransitions and
 * SaveTransitions itself.
 */
#include "main/media/ShowOptions.h"
#include "main/core/DefaultSettings.h"

#include "framework/QvApp.h"

void ShowOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kType, &type);
    ::Bind(s, kExtraData, &extraData);
    ::Bind(s, kBuildInstaller, &buildInstaller);
    ::Bind(s, kAction, &action);
    ::Bind(s, kResizeType, &resizeType);
    ::Bind(s, kImageSize, &imageSize);
    ::Bind(s, kCompression, &compression);
    ::Bind(s, kLoop, &loop);
    ::Bind(s, kDelay, &delay);
    ::Bind(s, kUseTransition, &useTransition);
    ::Bind(s, kTransitionDuration, &transitionDuration);
    ::Bind(s, kPlaySound, &playSound);
    ::Bind(s, kSoundFile, &soundFile);
    ::Bind(s, kSoundOverride, &soundOverride);
    ::Bind(s, kShowComments, &showComments);
}

void ShowOptions::LoadTransitions()
{
    // All flags go on before the read, so each early return below leaves a full list of 101
    // entries.
    transitions.assign(kShowTransitionFlagCount, 1);
    CqvApp* app = CqvApp::Current();
    std::string bytes;
    if (!app || !app->GetProfileBinary(kTransitions.section, kTransitions.key, bytes) ||
        bytes.size() != kShowTransitionFlagCount)
        return;
    transitions.assign(bytes.begin(), bytes.end());
}

bool ShowOptions::SaveTransitions() const
{
    CqvApp* app = CqvApp::Current();
    // Without an application object nothing is written and the result is false.
    return app && app->WriteProfileBinary(kTransitions.section, kTransitions.key,
                                          std::string(transitions.begin(), transitions.end()));
}

int32_t ShowOptions::TargetLength() const { return LongSideOfSizeChoice(resizeType, imageSize); }
