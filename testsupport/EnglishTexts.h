// The built English language library for tests of what the user reads: texts, menus and
// dialogs come from it while an EnglishTexts lives, and the module that was current before
// comes back when it goes.
//
//     testsupport::EnglishTexts english;   // in a test, or as a member of its fixture
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Resources.h"
#include "testsupport/BuildPaths.h"

namespace testsupport {

// The English language library the build compiles from resources/English/.
inline std::string EnglishLibraryPath() { return BinaryDir() + "/share/lumbra/lumbra.English.res"; }

class EnglishTexts
{
public:
    EnglishTexts() : m_saved(platform::CurrentResources())
    {
        std::string error;
        auto english = platform::ResourceModule::Load(EnglishLibraryPath(), &error);
        if (!english) ADD_FAILURE() << "cannot load " << EnglishLibraryPath() << ": " << error;
        platform::SetCurrentResources(std::move(english));
    }
    ~EnglishTexts() { platform::SetCurrentResources(m_saved); }

    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

private:
    std::shared_ptr<const platform::ResourceModule> m_saved;
};

}  // namespace testsupport
