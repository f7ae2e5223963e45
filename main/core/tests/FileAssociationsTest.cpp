// The program as the opener of picture files and its folder verb: the registry as the system's
// shell reads it, and what the desktop's own tool (xdg-mime) answers from the user's files.
#include "main/core/FileAssociations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <fstream>
#include <map>
#include <sstream>

#include "framework/FileUtils.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileHelpers.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/TestEnvironment.h"

namespace {

using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

constexpr char kFileExts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

std::string ReadAssociationText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RegistryValue(RegRoot root, const std::string& key, const std::string& name)
{
    const auto value = RegKey::Open(root, key).QueryValue(name);
    return value ? value->ToString() : std::string("(missing)");
}

// What the desktop opens files of the type with, asked with its own tool.
std::string DesktopDefault(const QString& type)
{
    QProcess process;
    process.start("xdg-mime", {"query", "default", type});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
}

// Every file below the folder with its content.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        files[path] = ReadAssociationText(path);
    }
    return files;
}

class FileAssociationsTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearEverything(); }
    void TearDown() override
    {
        OverrideMachineWideRights(std::nullopt);
        ClearEverything();
    }

    static void ClearEverything()
    {
        RegKey classes = RegKey::Create(RegRoot::ClassesRoot, "");
        for (const std::string& key : classes.SubKeyNames()) classes.DeleteSubKeyTree(key);
        RegKey user = RegKey::Create(RegRoot::CurrentUser, "Software");
        for (const char* key : {"Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts",
                                "dravelux.\\lumbra\\Shell Integration"})
            if (user.OpenSubKey(key).IsValid()) user.DeleteSubKeyTree(key);
        for (const std::string& file :
             {platform::UserMimeAppsPath(), platform::PictureHandlerEntryPath(),
              platform::FolderVerbEntryPath(), OtherEntryPath()})
            ::unlink(file.c_str());
    }

    static std::string OtherEntryPath()
    {
        return platform::DataHome() + "/applications/other.desktop";
    }

    // Another program the user chose for JPEG pictures with the desktop's tool.
    static void ChooseOtherViewer()
    {
        QDir().mkpath(QString::fromStdString(platform::DataHome() + "/applications"));
        std::ofstream(OtherEntryPath()) << "[Desktop Entry]\nType=Application\nName=Other\n"
                                           "Exec=/bin/true %f\nMimeType=image/jpeg;\n";
        ASSERT_EQ(QProcess::execute("xdg-mime", {"default", "other.desktop", "image/jpeg"}), 0);
        ASSERT_EQ(DesktopDefault("image/jpeg"), "other.desktop");
    }

    testsupport::EnglishTexts m_english;
    // The desktop's own default list would take precedence over the user's.
    testsupport::ScopedEnv m_noDesktop{"XDG_CURRENT_DESKTOP", nullptr};
};

TEST_F(FileAssociationsTest, ExtensionTableAndContentTypes)
{
    const std::vector<std::string>& all = GetAssociationExtensions();
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all.front(), ".jpg");
    EXPECT_EQ(all.back(), ".x3f");
    const struct
    {
        const char* extension;
        const char* progId;
        int icon;
        const char* type;
    } cases[] = {
        {".jpg", "lumbra.jpg", 1, "image/jpeg"},
        {".jpe", "lumbra.jpg", 1, "image/jpeg"},
        {".tiff", "lumbra.tif", 2, "image/tiff"},
        {".png", "lumbra.png", 4, "image/png"},
        {".bmp", "lumbra.bmp", 3, "image/bmp"},
        {".gif", "lumbra.gif", 5, "image/gif"},
        {".nef", "lumbra.raw", 6, "image/x-nikon-nef"},
        {".dcf", "lumbra.raw", 6, ""},
        {".JPG", "", 0, ""},
        {".webp", "", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetProgIdForExtension(c.extension), c.progId) << c.extension;
        EXPECT_EQ(GetProgIdIconIndex(c.extension), c.icon) << c.extension;
        EXPECT_EQ(GetMimeTypeForExtension(c.extension), c.type) << c.extension;
    }
    // Every type we name is one the desktop's database knows.
    for (const std::string& extension : all) {
        const std::string type = GetMimeTypeForExtension(extension);
        if (type.empty()) continue;
        EXPECT_TRUE(QFile::exists(QString::fromStdString("/usr/share/mime/" + type + ".xml")))
            << type;
    }
}

// With rights: the machine-wide class keys, the user's FileExts choice and the desktop's
// default. ".png" had no default before, so restoring deletes it again.
TEST_F(FileAssociationsTest, TakingOverPngAndGivingItBack)
{
    OverrideMachineWideRights(true);
    // What the system's own lists choose while the user has chosen nothing.
    const std::string systemDefault = DesktopDefault("image/png");
    EXPECT_FALSE(IsFileAssociated(".png"));
    EXPECT_TRUE(SetFileAssociation(".png"));
    EXPECT_FALSE(SetFileAssociation(".png")) << "nothing differs the second time";

    const std::string program = GetModulePath();
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, ".png", ""), "lumbra.png");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, ".png", "Previous Type"), "");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "lumbra.png", ""), "lumbra Image File");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "lumbra.png\\shell", ""), "open");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "lumbra.png\\shell\\open\\command", ""),
              "\"" + program + "\" \"%L\"");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "lumbra.png\\shell\\Preview\\command", ""),
              "\"" + program + "\" \"%L\"");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "lumbra.png\\DefaultIcon", ""), program + ",4");
    EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, std::string(kFileExts) + ".png", "ProgID"),
              "lumbra.png");
    EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, std::string(kFileExts) + ".png", "Prev ProgID"),
              "");

    // The desktop opens PNG pictures with our entry, which runs the program with the file.
    EXPECT_EQ(DesktopDefault("image/png"), platform::kPictureHandlerEntry);
    const std::string entry = ReadAssociationText(platform::PictureHandlerEntryPath());
    EXPECT_NE(entry.find("Exec=" + program + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("image/png;"), std::string::npos);
    EXPECT_NE(entry.find("image/x-sigma-x3f;"), std::string::npos);
    EXPECT_TRUE(IsFileAssociated(".png"));
    EXPECT_FALSE(IsFileAssociated(".gif"));

    EXPECT_TRUE(RestoreFileAssociation(".png"));
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, ".png", ""), "(missing)");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, ".png", "Previous Type"), "(missing)");
    EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, std::string(kFileExts) + ".png", "Prev ProgID"),
              "(missing)");
    EXPECT_EQ(platform::ReadMimeAppsDefault(platform::UserMimeAppsPath(), "image/png"),
              std::nullopt);
    EXPECT_EQ(DesktopDefault("image/png"), systemDefault);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(platform::PictureHandlerEntryPath())));
    EXPECT_FALSE(IsFileAssociated(".png"));
    EXPECT_FALSE(RestoreFileAssociation(".png")) << "not associated any more";
}

// Without rights: the user's own files only. The user's FileExts key had no "ProgID"; the
// desktop had another viewer for JPEG, shared by three extensions.
TEST_F(FileAssociationsTest, JpegTypesSharedByThreeExtensions)
{
    OverrideMachineWideRights(false);
    ChooseOtherViewer();
    EXPECT_TRUE(SetFileAssociation(".jpg"));
    EXPECT_TRUE(SetFileAssociation(".jpeg"));
    EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, std::string(kFileExts) + ".jpg", "Prev ProgID"),
              "");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, ".jpg", ""), "(missing)");
    EXPECT_EQ(DesktopDefault("image/jpeg"), platform::kPictureHandlerEntry);
    EXPECT_TRUE(IsFileAssociated(".jpg"));
    EXPECT_TRUE(IsFileAssociated(".jpeg"));
    EXPECT_FALSE(IsFileAssociated(".jpe"));

    // ".jpg" goes back; ".jpeg" still holds the type, so the desktop still opens JPEG with us.
    EXPECT_TRUE(RestoreFileAssociation(".jpg"));
    EXPECT_FALSE(IsFileAssociated(".jpg"));
    EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, std::string(kFileExts) + ".jpg", "ProgID"),
              "(missing)");
    EXPECT_EQ(DesktopDefault("image/jpeg"), platform::kPictureHandlerEntry);
    EXPECT_TRUE(IsFileAssociated(".jpeg"));

    // The last one gives the type back to the viewer the user had.
    EXPECT_TRUE(RestoreFileAssociation(".jpeg"));
    EXPECT_EQ(DesktopDefault("image/jpeg"), "other.desktop");
    EXPECT_FALSE(IsFileAssociated(".jpeg"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(platform::PictureHandlerEntryPath())));
}

TEST_F(FileAssociationsTest, TheUsersOwnChoiceWins)
{
    OverrideMachineWideRights(true);
    ASSERT_TRUE(SetFileAssociation(".jpg"));
    ASSERT_TRUE(IsFileAssociated(".jpg"));

    // FileExts names another program's ProgID: only when that ProgID exists does it win.
    RegKey::Create(RegRoot::CurrentUser, std::string(kFileExts) + ".jpg")
        .SetValue("ProgID", RegValue::String("Other.Picture"));
    EXPECT_TRUE(IsFileAssociated(".jpg"));
    RegKey::Create(RegRoot::ClassesRoot, "Other.Picture");
    EXPECT_FALSE(IsFileAssociated(".jpg"));
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, ".jpg", ""), "lumbra.jpg");
    EXPECT_FALSE(RestoreFileAssociation(".jpg"));

    // So does another default the user made on the desktop.
    RegKey::Create(RegRoot::CurrentUser, std::string(kFileExts) + ".jpg")
        .SetValue("ProgID", RegValue::String("lumbra.jpg"));
    ASSERT_TRUE(IsFileAssociated(".jpg"));
    ChooseOtherViewer();
    EXPECT_FALSE(IsFileAssociated(".jpg"));
}

// Giving a type back restores the handlers it had before ours, and keeps those another program
// listed for it since, in their order; our entry goes wherever it stands.
TEST_F(FileAssociationsTest, GivingATypeBackKeepsHandlersAddedSince)
{
    OverrideMachineWideRights(false);
    const std::string mimeApps = platform::UserMimeAppsPath();
    const struct
    {
        const char* before;  // the line before we took the type (empty: none)
        const char* since;   // the line after another program changed it
        const char* after;   // the line once we give the type back (empty: none)
    } cases[] = {
        {"eog.desktop;", "lumbra-open.desktop;eog.desktop;gimp.desktop;",
         "eog.desktop;gimp.desktop;"},
        {"eog.desktop;shotwell.desktop;",
         "lumbra-open.desktop;gimp.desktop;shotwell.desktop;lumbra-open.desktop;krita.desktop;",
         "eog.desktop;shotwell.desktop;gimp.desktop;krita.desktop;"},
        {"eog.desktop;", "lumbra-open.desktop;eog.desktop;", "eog.desktop;"},
        {"", "lumbra-open.desktop;gimp.desktop;", "gimp.desktop;"},
        {"", "lumbra-open.desktop;", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        ClearEverything();
        if (*c.before) {
            ASSERT_TRUE(platform::WriteMimeAppsDefault(mimeApps, "image/png", c.before));
        }
        ASSERT_TRUE(SetFileAssociation(".png"));
        ASSERT_EQ(platform::ReadMimeAppsDefault(mimeApps, "image/png"),
                  std::string("lumbra-open.desktop;") + c.before);
        ASSERT_TRUE(platform::WriteMimeAppsDefault(mimeApps, "image/png", c.since));

        EXPECT_TRUE(RestoreFileAssociation(".png"));
        const std::string text = ReadAssociationText(mimeApps);
        if (*c.after) {
            EXPECT_NE(text.find(std::string("\nimage/png=") + c.after + "\n"), std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("image/png="), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("lumbra-open.desktop"), std::string::npos) << text;
    }
}

// Without rights nothing outside the user's own folders changes: the machine hive stays byte
// for byte, and the user's files are the hive, mimeapps.list and our two entries.
TEST_F(FileAssociationsTest, WithoutRightsOnlyTheUsersFilesChange)
{
    OverrideMachineWideRights(false);
    const std::string machine = platform::RegHiveFile(RegRoot::ClassesRoot);
    RegKey::Create(RegRoot::ClassesRoot, "Unrelated").SetValue("", RegValue::String("kept"));
    const auto before = Snapshot(testsupport::PrivateHome());

    EXPECT_TRUE(SetFileAssociation(".png"));
    EXPECT_TRUE(SetFileAssociation(".nef"));
    EXPECT_TRUE(RegisterFolderVerb());
    EXPECT_TRUE(IsFolderVerbRegistered());

    const auto after = Snapshot(testsupport::PrivateHome());
    std::vector<std::string> changed;
    for (const auto& [path, text] : after) {
        const auto old = before.find(path);
        if (old == before.end() || old->second != text) changed.push_back(path);
    }
    for (const auto& [path, text] : before)
        if (!after.count(path)) changed.push_back(path);
    std::sort(changed.begin(), changed.end());
    std::vector<std::string> expected = {
        platform::RegHiveFile(RegRoot::CurrentUser), platform::UserMimeAppsPath(),
        platform::PictureHandlerEntryPath(), platform::FolderVerbEntryPath()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(after.at(machine), before.at(machine));
}

// The folder verb: the machine keys with rights, and a desktop entry listed for folders that
// never becomes their default. Without rights a machine verb cannot be removed.
TEST_F(FileAssociationsTest, FolderVerb)
{
    OverrideMachineWideRights(true);
    EXPECT_FALSE(IsFolderVerbRegistered());
    EXPECT_TRUE(RegisterFolderVerb());
    const std::string installed = GetInstalledProgramPath();
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "Folder\\shell\\lumbra", ""),
              "Browse with lumbra");
    EXPECT_EQ(RegistryValue(RegRoot::ClassesRoot, "Folder\\shell\\lumbra\\command", ""),
              "\"" + installed + "\" /browse \"%L\"");
    const std::string entry = ReadAssociationText(platform::FolderVerbEntryPath());
    EXPECT_NE(entry.find("Name=Browse with lumbra\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=" + installed + " /browse %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=inode/directory;\n"), std::string::npos) << entry;
    EXPECT_EQ(platform::ReadMimeAppsDefault(platform::UserMimeAppsPath(), "inode/directory"),
              std::nullopt);
    EXPECT_TRUE(IsFolderVerbRegistered());

    OverrideMachineWideRights(false);
    EXPECT_FALSE(UnregisterFolderVerb());
    EXPECT_TRUE(IsFolderVerbRegistered()) << "the machine key stays";
    OverrideMachineWideRights(true);
    EXPECT_TRUE(UnregisterFolderVerb());
    EXPECT_FALSE(IsFolderVerbRegistered());
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, "Folder\\shell\\lumbra").IsValid());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(platform::FolderVerbEntryPath())));

    // A file manager that opens folders only because the desktop falls back to any listed
    // entry keeps doing so once ours is listed: it is pinned as the user's default, and the
    // pin goes with our entry.
    const std::string files = platform::DataHome() + "/applications/thunar-files.desktop";
    std::ofstream(files) << "[Desktop Entry]\nType=Application\nName=Files\n"
                            "Exec=/bin/true %f\nMimeType=inode/directory;\n";
    ASSERT_EQ(DesktopDefault("inode/directory"), "thunar-files.desktop");
    EXPECT_TRUE(RegisterFolderVerb());
    EXPECT_EQ(DesktopDefault("inode/directory"), "thunar-files.desktop");
    EXPECT_TRUE(RegisterFolderVerb());
    EXPECT_TRUE(UnregisterFolderVerb());
    EXPECT_EQ(platform::ReadMimeAppsDefault(platform::UserMimeAppsPath(), "inode/directory"),
              std::nullopt);
    EXPECT_EQ(DesktopDefault("inode/directory"), "thunar-files.desktop");
    ::unlink(files.c_str());
}

TEST_F(FileAssociationsTest, AssociateProgIdTakesEveryExtensionOfTheRow)
{
    OverrideMachineWideRights(false);
    EXPECT_TRUE(AssociateProgId("lumbra.tif"));
    EXPECT_TRUE(IsFileAssociated(".tif"));
    EXPECT_TRUE(IsFileAssociated(".tiff"));
    EXPECT_FALSE(AssociateProgId("lumbra.tif"));
    EXPECT_FALSE(AssociateProgId("lumbra.unknown"));
    // ".dcf" has no content type: the user's registry alone says it is ours.
    EXPECT_TRUE(AssociateProgId("lumbra.raw"));
    EXPECT_TRUE(IsFileAssociated(".dcf"));
    EXPECT_TRUE(RestoreFileAssociation(".dcf"));
    EXPECT_FALSE(IsFileAssociated(".dcf"));
}

}  // namespace
