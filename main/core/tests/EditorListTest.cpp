// The external editor list as the settings keep it, the menu icon of an editor, and which files
// can give a quick thumbnail.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <filesystem>
#include <fstream>

#include "framework/QvApp.h"
#include "main/core/EditorList.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

class EditorListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }
    void TearDown() override { ClearEditorIcons(); }

    std::string Value(const std::string& name)
    {
        return m_app.GetProfileStdString("Image Browser", name, "<missing>");
    }

    CqvApp m_app;
};

TEST_F(EditorListTest, TheListRunsUpToTheFirstMissingNumberWithNamesFromTheProgramFiles)
{
    EXPECT_TRUE(LoadEditorList().empty());
    m_app.WriteProfileStdString("Image Browser", "Image Editor 0", "/usr/bin/gimp-2.10");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 1", "/opt/Paint Tool/paint.bin");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 3", "/never/read");
    const std::vector<EditorEntry> list = LoadEditorList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 0);
    EXPECT_EQ(list[0].program, "/usr/bin/gimp-2.10");
    EXPECT_EQ(list[0].name, "gimp-2");
    EXPECT_EQ(list[1].number, 1);
    EXPECT_EQ(list[1].program, "/opt/Paint Tool/paint.bin");
    EXPECT_EQ(list[1].name, "paint");
}

TEST_F(EditorListTest, AnOldSingleValueBecomesEditorZeroAndSavingEndsTheStoredList)
{
    m_app.WriteProfileStdString("Image Browser", "Image Editor", "/old/editor");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 0", "/replaced");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 1", "/second");
    const std::vector<EditorEntry> list = LoadEditorList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].program, "/old/editor");
    EXPECT_EQ(Value("Image Editor"), "<missing>");
    EXPECT_EQ(Value("Image Editor 0"), "/old/editor");

    // Two editors saved over four: the third value goes, the fourth stays unread.
    m_app.WriteProfileStdString("Image Browser", "Image Editor 2", "/third");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 3", "/fourth");
    SaveEditorList({"/a", "/b"});
    EXPECT_EQ(Value("Image Editor 0"), "/a");
    EXPECT_EQ(Value("Image Editor 1"), "/b");
    EXPECT_EQ(Value("Image Editor 2"), "<missing>");
    EXPECT_EQ(Value("Image Editor 3"), "/fourth");
    EXPECT_EQ(LoadEditorList().size(), 2u);
}

TEST_F(EditorListTest, TheMenuEntryGetsTheIconOfTheProgramsDesktopEntry)
{
    const std::string home = testsupport::PrivateHome();
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    fs::create_directories(apps);
    const std::string iconPath = home + "/editor-icon.png";
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(QString::fromStdString(iconPath)));
    const std::string program = home + "/bin/my-editor";
    fs::create_directories(home + "/bin");
    std::ofstream(program) << "#!/bin/sh\n";
    std::ofstream(apps + "/my-editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=My Editor\nExec=" << program
        << " %F\nIcon=" << iconPath << "\n";

    QMenu menu;
    QAction* other = menu.addAction("other");
    other->setData(32980);
    QMenu* sub = menu.addMenu("editors");
    QAction* entry = sub->addAction("my-editor");
    entry->setData(32979);
    SetEditorMenuIcon(&menu, 32979, program);
    ASSERT_FALSE(entry->icon().isNull());
    EXPECT_EQ(entry->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_TRUE(other->icon().isNull());

    // A program that is not there gets nothing (and is not remembered as iconless).
    QAction* missing = menu.addAction("missing");
    missing->setData(32981);
    SetEditorMenuIcon(&menu, 32981, home + "/no/such/program");
    EXPECT_TRUE(missing->icon().isNull());
}

}  // namespace
