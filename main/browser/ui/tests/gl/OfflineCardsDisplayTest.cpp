// Memory cards in the folder tree on a real display, as a user meets them: two cards that the
// camera labelled alike are browsed while they are in the reader, so the catalogue keeps their
// pictures under their volume keys; once they are unmounted, both appear under "Offline
// Volumes", each under its own name, and each one's folder lists its own picture from the
// catalogue alone. Screenshots go to the build folder.
//
// The cards are loop-mounted file-system images when this machine allows it (a FAT image, or
// an ext2 image where the kernel has no FAT driver); the kernel never calls a loop device
// removable, so the test's volume list reports those mounts, as read from the mount table and
// libblkid, as removable. Without the right to mount, plain folders stand in for the cards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/VolumeKeys.h"
#include "main/browser/FolderTreeModel.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Volumes.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"
#include "testsupport/BuildPaths.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunTool;
using testsupport::SpinUntil;

// How long a folder's catalogue pass may take before the test calls it stuck: a ceiling, not a
// measure (the waits end as soon as the browser has shown what they look for); a loaded
// machine took more than the five seconds of a plain wait.
constexpr int kPassMs = 60000;

const std::string kShots = testsupport::BinaryDir() + "/screenshots/offline-cards";

void Shot(QWidget* window, const char* name)
{
    QApplication::processEvents();
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    QDir().mkpath(QString::fromStdString(kShots));
    image.save(QString::fromStdString(kShots + "/" + name + ".png"));
}

// One card: where it shows, its file-system image (empty for a folder card) and the serial
// its volume ID gives.
struct Card
{
    std::string mountPoint;
    std::string image;
    std::string volumeId;
    bool mounted = false;
};

enum class CardKind
{
    Fat,
    Ext2,
    Folder,
};

bool Run(const std::string& program, const QStringList& arguments)
{
    int code = -1;
    (void)RunTool(program, arguments, &code);
    return code == 0;
}

// Makes the card's file system labelled EOS_DIGITAL and mounts it; false when this machine
// cannot.
bool MountCard(Card& card, CardKind kind, int number)
{
    const QString image = QString::fromStdString(card.image);
    fs::remove(card.image);
    if (!Run("truncate", {"-s", "8M", image})) return false;
    if (kind == CardKind::Fat) {
        const QString id = number == 1 ? "1234ABCD" : "5678EF01";
        if (!Run("mkfs.vfat", {"-n", "EOS_DIGITAL", "-i", id, image})) return false;
    } else if (!Run("mkfs.ext2", {"-q", "-F", "-L", "EOS_DIGITAL", image})) {
        return false;
    }
    fs::create_directories(card.mountPoint);
    if (!Run("mount", {"-o", "loop", image, QString::fromStdString(card.mountPoint)})) return false;
    // The volume ID as blkid reads it, independent of the program's own probe.
    card.volumeId = QString::fromStdString(RunTool("blkid", {"-o", "value", "-s", "UUID", image}))
                        .trimmed()
                        .toStdString();
    card.mounted = true;
    return !card.volumeId.empty();
}

void UnmountCard(Card& card, CardKind kind)
{
    if (!card.mounted) return;
    card.mounted = false;
    if (kind == CardKind::Folder) {
        // The card leaves the reader: its files are no longer there.
        fs::rename(card.mountPoint, card.mountPoint + ".out");
        return;
    }
    const QString point = QString::fromStdString(card.mountPoint);
    // A worker of the browser may still hold a file of the card for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Run("umount", {point})) return;
        SpinUntil([] { return false; }, 100);
    }
    ADD_FAILURE() << "could not unmount " << card.mountPoint;
    (void)Run("umount", {"-l", point});
}

}  // namespace

TEST(OfflineCardsDisplayTest, UnmountedCardsWithTheSameLabelAreEachBrowsedFromTheCatalogue)
{
    ASSERT_STRNE(qgetenv("QT_QPA_PLATFORM").constData(), "offscreen")
        << "this test needs a real display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    const std::string pictureA = testsupport::FixturePath("Canon.jpg");
    const std::string pictureB = testsupport::FixturePath("Nikon.jpg");
    REQUIRE_FIXTURE(pictureA);
    REQUIRE_FIXTURE(pictureB);
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder answer([](const MessageBoxRequest&) { return MessageBoxResponse{}; });

    const std::string base =
        fs::temp_directory_path().string() + "/lumbra-offline-cards-" + std::to_string(::getpid());
    fs::remove_all(base);
    fs::create_directories(base + "/elsewhere");
    std::vector<Card> cards(2);
    for (size_t i = 0; i < cards.size(); ++i) {
        cards[i].mountPoint = base + "/card" + std::to_string(i + 1);
        cards[i].image = base + "/card" + std::to_string(i + 1) + ".img";
    }

    // What this machine allows, found once: FAT, else ext2, else folders standing in.
    CardKind kind = CardKind::Folder;
    // Whatever happens below, no card stays mounted and no file stays behind.
    struct Cleanup
    {
        std::vector<Card>& cards;
        CardKind& kind;
        std::string base;
        ~Cleanup()
        {
            CloseImageBrowser();
            platform::SetMountedVolumesSource({});
            ResetVolumeTypeCache();
            for (Card& card : cards) UnmountCard(card, kind);
            fs::remove_all(base);
        }
    } cleanup{cards, kind, base};
    for (const CardKind tried : {CardKind::Fat, CardKind::Ext2}) {
        bool all = true;
        for (size_t i = 0; i < cards.size() && all; ++i)
            all = MountCard(cards[i], tried, int(i) + 1);
        if (all) {
            kind = tried;
            break;
        }
        for (Card& card : cards) UnmountCard(card, tried);
    }
    std::printf("cards: %s\n", kind == CardKind::Fat    ? "loop-mounted FAT images"
                               : kind == CardKind::Ext2 ? "loop-mounted ext2 images"
                                                        : "folders (mounting is not allowed here)");
    if (kind == CardKind::Folder) {
        for (size_t i = 0; i < cards.size(); ++i) {
            fs::create_directories(cards[i].mountPoint);
            cards[i].volumeId = i == 0 ? "1234-ABCD" : "5678-EF01";
            cards[i].mounted = true;
        }
    }

    // The mounted volumes: the cards while they are in, removable, labelled as the file
    // system (or the stand-in) says.
    std::mutex cardsLock;
    platform::SetMountedVolumesSource([&] {
        std::lock_guard<std::mutex> lock(cardsLock);
        std::vector<platform::Volume> volumes;
        if (kind == CardKind::Folder) {
            for (const Card& card : cards) {
                if (!card.mounted) continue;
                platform::Volume volume;
                volume.mountPoint = card.mountPoint;
                volume.label = "EOS_DIGITAL";
                volume.serialText = card.volumeId;
                volume.serial = platform::SerialFromFileSystemId(card.volumeId);
                volume.removable = true;
                volumes.push_back(volume);
            }
            return volumes;
        }
        for (const platform::MountEntry& entry :
             platform::ParseMountInfo(platform::ReadMountInfo())) {
            bool ours = false;
            for (const Card& card : cards) ours = ours || entry.mountPoint == card.mountPoint;
            if (!ours) continue;
            platform::Volume volume;
            volume.mountPoint = entry.mountPoint;
            volume.device = entry.source;
            volume.fsType = entry.fsType;
            if (!platform::ProbeFileSystem(entry.source, volume)) continue;
            volume.serial = platform::SerialFromFileSystemId(volume.serialText);
            volume.removable = true;
            volumes.push_back(volume);
        }
        return volumes;
    });
    ResetVolumeTypeCache();

    // Each card holds a picture of its own in the camera's folder.
    const std::vector<std::string> pictures = {pictureA, pictureB};
    std::vector<std::string> keys;
    for (size_t i = 0; i < cards.size(); ++i) {
        const std::string folder = cards[i].mountPoint + "/DCIM/100CANON";
        fs::create_directories(folder);
        fs::copy_file(pictures[i], folder + "/IMG_000" + std::to_string(i + 1) + ".JPG");
        keys.push_back(std::to_string(platform::SerialFromFileSystemId(cards[i].volumeId)) +
                       ":EOS_DIGITAL:/");
    }
    ASSERT_NE(keys[0], keys[1]);

    const std::string catalogue = base + "/lumbra.db";
    app.WriteProfileStdString("Image Browser", "Thumbnail Database", catalogue);
    SetCachingThumbnails(true, false);
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    // Shown as OpenImageBrowser shows it.
    browser->setEnabled(true);
    browser->resize(1000, 700);
    browser->show();
    QApplication::setActiveWindow(browser);
    ASSERT_TRUE(SpinUntil([&] { return browser->isVisible(); }));
    CFolderTreeCtrl* tree = browser->FolderTree();

    // Browsing each card while it is in: the thumbnail pass keeps its picture under its key.
    const auto stored = [&](const std::string& key) {
        std::set<std::string> names;
        GetCatalogue().GetOfflineContents(key, names);
        return names;
    };
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetVolumeKey(cards[i].mountPoint + "/DCIM/"), keys[i] + "DCIM/");
        browser->BrowseFolder(cards[i].mountPoint + "/DCIM/100CANON/", false, std::string());
        const std::string file = keys[i] + "DCIM/100CANON/IMG_000" + std::to_string(i + 1) + ".JPG";
        EXPECT_TRUE(SpinUntil([&] { return stored(keys[i]).count(file) == 1; }, 20000)) << file;
    }
    Shot(browser, "1-card-in-the-reader");

    // The cards leave the reader.
    browser->BrowseFolder(base + "/elsewhere/", false, std::string());
    browser->StopWorkers();
    {
        std::lock_guard<std::mutex> lock(cardsLock);
        for (Card& card : cards) UnmountCard(card, kind);
    }
    ResetVolumeTypeCache();
    for (const Card& card : cards) EXPECT_FALSE(fs::exists(card.mountPoint + "/DCIM"));
    ASSERT_TRUE(tree->OnTreeCommand(ID_TREE_REBUILD));

    // Both appear under the offline branch, told apart by their serial numbers.
    CFolderTreeModel* model = tree->Model();
    const QModelIndex offline = model->OfflineRoot();
    tree->expand(offline);
    ASSERT_TRUE(SpinUntil([&] { return model->rowCount(offline) == 2; }, kPassMs));
    std::map<std::string, std::string> shown;
    for (int row = 0; row < model->rowCount(offline); ++row) {
        const QModelIndex volume = model->index(row, 0, offline);
        shown[model->PathOf(volume)] = volume.data().toString().toStdString();
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(shown.count(keys[i]), 1u);
        EXPECT_EQ(shown[keys[i]],
                  "EOS_DIGITAL (" + CFolderTreeModel::VolumeSerialText(keys[i]) + ")");
    }
    if (kind == CardKind::Fat) {
        EXPECT_EQ(shown[keys[0]], "EOS_DIGITAL (1234-ABCD)");
        EXPECT_EQ(shown[keys[1]], "EOS_DIGITAL (5678-EF01)");
    }

    // A click on each card's folder shows that card's picture, from the catalogue alone.
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string folderKey = keys[i] + "DCIM/100CANON/";
        const QModelIndex folder = model->FindOfflinePath(folderKey);
        ASSERT_TRUE(folder.isValid());
        tree->expand(folder.parent().parent());
        tree->expand(folder.parent());
        tree->scrollTo(folder);
        QApplication::processEvents();
        testsupport::Click(tree->viewport(), tree->visualRect(folder).center());
        ASSERT_TRUE(SpinUntil([&] { return browser->GetCurrentFolder() == folderKey; }, kPassMs));
        const std::string own = folderKey + "IMG_000" + std::to_string(i + 1) + ".JPG";
        const std::string other =
            keys[1 - i] + "DCIM/100CANON/IMG_000" + std::to_string(2 - i) + ".JPG";
        ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(own) != nullptr; }, kPassMs));
        // Its thumbnail and size come from the catalogue: the card is no longer there.
        const CThumbnailList::Item item = browser->Thumbnails().Find(own);
        EXPECT_TRUE(SpinUntil(
            [&] {
                const auto hold = browser->Thumbnails().Hold();
                return item->m_ready && !item->m_picture.isNull();
            },
            10000));
        {
            const auto hold = browser->Thumbnails().Hold();
            EXPECT_EQ(uint64_t(item->m_fileSize), fs::file_size(pictures[i]));
        }
        EXPECT_EQ(browser->Thumbnails().Find(other), nullptr);
        EXPECT_EQ(
            browser->Thumbnails().Find(folderKey + "IMG_000" + std::to_string(2 - i) + ".JPG"),
            nullptr);
        EXPECT_EQ(tree->GetSelectedPath(), folderKey);
        Shot(browser, i == 0 ? "2-first-card-offline" : "3-second-card-offline");
    }
}
