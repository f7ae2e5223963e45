// The question before read-only files are changed: asked once, Cancel never remembered.
#include "main/core/ui/ConfirmReadOnly.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/FileUtils.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the file is written and closed
// on return.
void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

class ConfirmReadOnlyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        // Write protection is lifted first so that it cannot hinder the deletion; TearDown() also
        // runs after a test that stopped early.
        ClearReadOnlyFiles({Path("r1"), Path("r2"), Path("r3")});
        DeleteFolderTree(m_folder);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

TEST_F(ConfirmReadOnlyTest, AsksOnceAndHonoursTheAnswer)
{
    // A remembered answer would keep the question from being asked and upset the counts below.
    ClumMessageBox::ForgetAllAnswers();
    const std::vector<std::string> files = {Path("w"), Path("r1"), Path("r2"), Path("r3")};
    for (const std::string& f : files) Touch(f);
    SetReadOnlyFiles({Path("r1"), Path("r2"), Path("r3")});

    int asked = 0;
    // Captured by reference, so assigning to it later changes the next answer.
    MessageBoxResponse response{IDNO, false};
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        ++asked;
        // The mask leaves only the bits that choose the buttons; icon and other flags are not
        // compared.
        EXPECT_EQ(request.style & MB_TYPEMASK, static_cast<uint32_t>(MB_YESNOCANCEL));
        return response;
    });

    std::vector<std::string> collected;
    // No still returns true, so the caller may go on, but the files stay read-only and none is
    // collected.
    EXPECT_TRUE(ConfirmClearReadOnly(files, collected, nullptr));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(collected.empty());
    EXPECT_TRUE(IsReadOnlyFile(Path("r1")) && IsReadOnlyFile(Path("r3")));

    // Cancel, even ticked as "do not ask again", changes nothing and is never remembered.
    response = {IDCANCEL, true};
    EXPECT_FALSE(ConfirmClearReadOnly(files, collected, nullptr));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY), 0);
    EXPECT_TRUE(IsReadOnlyFile(Path("r2")));

    response = {IDYES, false};
    // The entry already there has to survive: the call appends r1 to r3, and w, being writable, is
    // not added again.
    collected = {Path("w")};
    EXPECT_TRUE(ConfirmClearReadOnly(files, collected, nullptr));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(collected, (std::vector<std::string>{Path("w"), Path("r1"), Path("r2"), Path("r3")}));
    for (const std::string& f : files) EXPECT_FALSE(IsReadOnlyFile(f)) << f;

    // Without read-only files nothing is asked.
    collected.clear();
    EXPECT_TRUE(ConfirmClearReadOnly(files, collected, nullptr));
    EXPECT_EQ(asked, 3);
    ClumMessageBox::ForgetAllAnswers();
}

}  // namespace
