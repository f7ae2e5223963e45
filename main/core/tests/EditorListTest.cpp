// The external editor list as the settings keep it, the menu icon of an editor, and which files
// can give a quick thumbnail.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "framework/QvApp.h"
#include "platform/Registry.h"
#include "main/core/EditorList.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Each test works on an application object with empty settings, and the tests read the stored
// values back through Value to see what loading and saving really wrote.
class EditorListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }
    // Icons that were looked up are remembered beyond a single call, so they are dropped here
    // before the next test.
    void TearDown() override { ClearEditorIcons(); }

    std::string Value(const std::string& name)
    {
        // The default "<missing>" can be told from a value stored as empty.
        return m_app.GetProfileStdString("Image Browser", name, "<missing>");
    }

    CqvApp m_app;
};

TEST_F(EditorListTest, TheListRunsUpToTheFirstMissingNumberWithNamesFromTheProgramFiles)
{
    EXPECT_TRUE(LoadEditorList().empty());
    m_app.WriteProfileStdString("Image Browser", "Image Editor 0", "/usr/bin/gimp-2.10");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 1", "/opt/Paint Tool/paint.bin");
    // Number 2 is left out on purpose: reading stops at that gap, so this value is not reached
    // although it exists.
    m_app.WriteProfileStdString("Image Browser", "Image Editor 3", "/never/read");
    const std::vector<EditorEntry> list = LoadEditorList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 0);
    EXPECT_EQ(list[0].program, "/usr/bin/gimp-2.10");
    // The name is the file name up to its dot, which takes the end of a version number for an
    // extension: "gimp-2.10" becomes "gimp-2", just as "paint.bin" becomes "paint".
    EXPECT_EQ(list[0].name, "gimp-2");
    EXPECT_EQ(list[1].number, 1);
    EXPECT_EQ(list[1].program, "/opt/Paint Tool/paint.bin");
    EXPECT_EQ(list[1].name, "paint");
}

TEST_F(EditorListTest, AnOldSingleValueBecomesEditorZeroAndSavingEndsTheStoredList)
{
    // The value without a number takes the place of number 0, so "/replaced" is lost, while number
    // 1 stays as it is.
    m_app.WriteProfileStdString("Image Browser", "Image Editor", "/old/editor");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 0", "/replaced");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 1", "/second");
    const std::vector<EditorEntry> list = LoadEditorList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].program, "/old/editor");
    // Loading also writes: the old value is deleted once it has moved, so a second load does not
    // overwrite number 0 again.
    EXPECT_EQ(Value("Image Editor"), "<missing>");
    EXPECT_EQ(Value("Image Editor 0"), "/old/editor");

    // Two editors saved over four: the third value goes, the fourth stays unread.
    m_app.WriteProfileStdString("Image Browser", "Image Editor 2", "/third");
    m_app.WriteProfileStdString("Image Browser", "Image Editor 3", "/fourth");
    // Removing the number right after the last editor is enough to end the list, because loading
    // stops at the first gap.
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
    // One solid colour lets a single pixel prove later that this very picture reached the menu.
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(QString::fromStdString(iconPath)));
    const std::string program = home + "/bin/my-editor";
    fs::create_directories(home + "/bin");
    // The program only has to exist for the icon lookup; it is not made executable here.
    std::ofstream(program) << "#!/bin/sh\n";
    // The entry is found by the program path in its Exec line, and its Icon line gives the
    // picture. It has no Categories or MimeType, which the icon does not need.
    std::ofstream(apps + "/my-editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=My Editor\nExec=" << program
        << " %F\nIcon=" << iconPath << "\n";

    QMenu menu;
    QAction* other = menu.addAction("other");
    other->setData(32980);
    QMenu* sub = menu.addMenu("editors");
    QAction* entry = sub->addAction("my-editor");
    // The command number in the action's data is what SetEditorMenuIcon searches for. The action
    // sits in a submenu while the call gets the outer menu, so the search has to go down into
    // submenus.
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

namespace {

// An executable file at path, its folders made.
std::string MakeProgram(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its mode is set.
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST_F(EditorListTest, DetectionFillsAnEmptyListFromTheMachineKeysAndTheDesktopsImageEditors)
{
    const std::string home = testsupport::PrivateHome() + "/detect";
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    fs::create_directories(apps + "/kde");
    const std::string gimp = MakeProgram(home + "/bin/gimp-2.10");
    const std::string krita = MakeProgram(home + "/bin/krita");
    // It exists, and its entry below has the RasterGraphics category and a JPEG type, so the
    // Viewer category is what must keep it out. It serves later as the user's own list.
    const std::string viewer = MakeProgram(home + "/bin/eog");
    // Only the CS2 folder gets a program file. The CS and Old folders named in the registry stay
    // empty, so a wrong choice of version cannot produce the expected path.
    const std::string photoshop = MakeProgram(home + "/Adobe/CS2/Photoshop.exe");
    const auto entry = [&](const std::string& file, const std::string& body) {
        std::ofstream(apps + "/" + file) << "[Desktop Entry]\nType=Application\n" << body;
    };
    entry("gimp.desktop", "Name=GIMP\nExec=" + gimp +
                              " %U\nCategories=Graphics;2DGraphics;RasterGraphics;GTK;\n"
                              "MimeType=image/bmp;image/jpeg;\n");
    // Found through PATH, in a subfolder of the applications folder.
    entry("kde/krita.desktop",
          "Exec=\"krita\" %F\nCategories=Qt;KDE;Graphics;RasterGraphics;\n"
          "MimeType=application/x-krita;image/png;\n");
    // Not editors: a viewer, an entry kept out of menus, a program that is not there, a
    // graphics program for other files.
    entry("eog.desktop", "Exec=" + viewer +
                             "\nCategories=Graphics;Viewer;RasterGraphics;\n"
                             "MimeType=image/jpeg;\n");
    entry("hidden.desktop", "Exec=" + gimp +
                                "\nNoDisplay=true\nCategories=RasterGraphics;\n"
                                "MimeType=image/jpeg;\n");
    // Category and type are those of an editor; the missing program file alone excludes it.
    entry("gone.desktop",
          "Exec=/no/such/editor\nCategories=RasterGraphics;\nMimeType=image/jpeg;\n");
    entry("inkscape.desktop", "Exec=" + krita +
                                  "\nCategories=Graphics;VectorGraphics;\n"
                                  "MimeType=image/svg+xml-compressed;application/pdf;\n");
    // The test's folder comes first, so the bare name "krita" leads to the file made here even on
    // a machine that has Krita installed.
    testsupport::ScopedEnv path("PATH", (home + "/bin:/usr/bin:/bin").c_str());
    // Only the entries made here: none of the machine's own applications.
    testsupport::ScopedEnv systemEntries("XDG_DATA_DIRS", (home + "/no-system-data").c_str());

    // Two Photoshop versions: the key enumerated last wins; a version "0" never counts.
    using platform::RegKey;
    using platform::RegRoot;
    // The path is stored in two forms: here as the default value of a subkey ApplicationPath,
    // below for 9.0 as a value of that name in the version key itself. Both have to be understood.
    RegKey::Create(RegRoot::LocalMachine, "Software\\Adobe\\Photoshop\\8.0\\ApplicationPath")
        .SetValue("", platform::RegValue::String(home + "/Adobe/CS"));
    RegKey::Create(RegRoot::LocalMachine, "Software\\Adobe\\Photoshop\\9.0")
        .SetValue("ApplicationPath", platform::RegValue::String(home + "/Adobe/CS2/"));
    RegKey::Create(RegRoot::LocalMachine, "Software\\Adobe\\Photoshop\\0")
        .SetValue("ApplicationPath", platform::RegValue::String(home + "/Adobe/Old"));
    // The folder comes back as stored, trailing slash included. The program path expected below
    // has just one slash before "Photoshop.exe", so joining must not add a second.
    EXPECT_EQ(FindAdobeApplicationPath("Photoshop"), home + "/Adobe/CS2/");

    DetectExternalEditors();
    std::vector<std::string> programs;
    for (const EditorEntry& editor : LoadEditorList()) programs.push_back(editor.program);
    // The order counts: the program from the machine keys stands before those from the desktop
    // entries.
    EXPECT_EQ(programs, (std::vector<std::string>{photoshop, gimp, krita}));

    // A list the user has is left alone.
    SaveEditorList({viewer});
    DetectExternalEditors();
    ASSERT_EQ(LoadEditorList().size(), 1u);
    EXPECT_EQ(LoadEditorList()[0].program, viewer);
    // The registry and the applications folder are not part of the fixture, so what was added to
    // them is removed by hand.
    RegKey::Open(RegRoot::LocalMachine, "Software", platform::RegAccess::ReadWrite)
        .DeleteSubKeyTree("Adobe");
    for (const char* file : {"gimp", "kde/krita", "eog", "hidden", "gone", "inkscape"})
        fs::remove(apps + "/" + file + ".desktop");
}

TEST_F(EditorListTest, OpenCommandProgramIsTakenOnlyWhenItIsPaintShopPro)
{
    using platform::RegKey;
    using platform::RegRoot;
    const auto command = [](const std::string& progId, const std::string& text) {
        RegKey::Create(RegRoot::ClassesRoot, progId + "\\shell\\open\\command")
            .SetValue("", platform::RegValue::String(text));
    };
    // The lookup takes two steps: the default value of the extension key names a ProgID, and that
    // ProgID's open command names the program. For ".psp" this goes through "Psp.Image" to the
    // quoted path, which is returned without the quotation marks and "%1".
    RegKey::Create(RegRoot::ClassesRoot, ".psp")
        .SetValue("", platform::RegValue::String("Psp.Image"));
    RegKey::Create(RegRoot::ClassesRoot, ".pspimage")
        .SetValue("", platform::RegValue::String("Other.Image"));
    command("Psp.Image", "\"C:\\Jasc\\Paint Shop Pro.exe\" \"%1\"");
    command("Other.Image", "\"C:\\Tools\\viewer.exe\" \"%1\"");
    EXPECT_EQ(FindOpenCommandProgram(".psp"), "C:\\Jasc\\Paint Shop Pro.exe");
    // The chain is complete here as well, but it ends at viewer.exe, which is refused; an
    // extension without a key gives the same empty result.
    EXPECT_EQ(FindOpenCommandProgram(".pspimage"), "");
    EXPECT_EQ(FindOpenCommandProgram(".none"), "");
    for (const char* key : {".psp", ".pspimage", "Psp.Image", "Other.Image"})
        RegKey::Open(RegRoot::ClassesRoot, "", platform::RegAccess::ReadWrite)
            .DeleteSubKeyTree(key);
}

}  // namespace
