/*
 * Tests the download engine, CFileTransferer, from its stored settings to the saved history. Each
 * test writes profile values, lets ApplySettings or OnOptionsChanged read them, and then looks at
 * the back-end, the mask, the file list or the prompts. For camera types other than mass storage,
 * a factory supplies a back-end whose files come from the fixture; mass storage uses the real
 * CTransfererDOS on files on disk. The factory copies the fixture's device values when it makes a
 * back-end, so a test must set them before the settings are applied.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/core/FileHelpers.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "resources/TextIds.h"

using namespace transfertest;

namespace {

// A device back-end that serves a fixed list and counts how often it was read.
class ListingTransferer : public ITransferer
{
public:
    TransferItemList items;
    bool readable = true;
    // Points to the fixture's counter, so the count goes on when the engine replaces its back-end.
    int* listings = nullptr;

    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    bool ListFiles(TransferItemList& files, const std::string&) override
    {
        if (listings) ++*listings;
        // Appends to what the caller has, and does so even when readable is false.
        files.insert(files.end(), items.begin(), items.end());
        return readable;
    }
    QImage GetThumbnail(const TransferItem&) override { return {}; }
    bool TransferFile(bool, TransferItemList&, size_t) override { return false; }
};

// Gives each test an app with cleared settings and the factory in place.
class Engine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.InitApp(""));
        // Clears every key in every section, whether or not they belong together, so that values
        // written by an earlier test cannot change the defaults seen here.
        for (const char* section : {"Camera", "Transfer", "Mask and Renaming"})
            for (const char* key :
                 {"Type", "Destination", "Mask", "Source", "Exclusion 1", "Exclusion 2",
                  "Exclusion 3", "Use Mask", "Record Already Transfered"})
                app.DeleteProfileValue(section, key);
        // The lambda holds a pointer to this fixture, which is why TearDown has to take the
        // factory out again before the fixture goes away.
        CFileTransferer::SetTransfererFactory([this](int, int) {
            auto backend = std::make_unique<ListingTransferer>();
            backend->items = deviceItems;
            backend->readable = deviceReadable;
            backend->listings = &listings;
            ++made;
            return backend;
        });
    }
    void TearDown() override { CFileTransferer::SetTransfererFactory(nullptr); }

    static TransferItem Item(const std::string& source, int32_t size, OleDate date)
    {
        TransferItem item;
        item.source = source;
        item.size = size;
        item.date = date;
        return item;
    }

    CqvApp app;
    TransferItemList deviceItems;
    bool deviceReadable = true;
    int listings = 0;
    // How many back-ends the factory has made. Mass storage does not add to it.
    int made = 0;
    FixedPrompts prompts;
};

}  // namespace

TEST_F(Engine, CameraTypeOutOfRangeFallsBackToMassStorage)
{
    for (int type : {7, -3, 1000}) {
        // The profile stores unsigned numbers, so -3 is written as 4294967293 and has to be
        // recognised as out of range when read back.
        app.WriteProfileInt("Camera", "Type", static_cast<uint32_t>(type));
        CFileTransferer engine;
        engine.ApplySettings();
        EXPECT_EQ(engine.GetCameraType(), CameraMassStorage) << type;
        EXPECT_NE(dynamic_cast<CTransfererDOS*>(engine.GetBackend()), nullptr) << type;
    }
}

TEST_F(Engine, BackendIsRebuiltOnlyWhenTheCameraTypeChanges)
{
    CFileTransferer engine;
    engine.ApplySettings();
    ITransferer* first = engine.GetBackend();
    ASSERT_NE(dynamic_cast<CTransfererDOS*>(first), nullptr);
    app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
    engine.OnOptionsChanged();
    // The same pointer means the same object: a change of the mask settings must not throw away
    // the back-end.
    EXPECT_EQ(engine.GetBackend(), first);
    app.WriteProfileInt("Camera", "Type", CameraWia);
    engine.OnOptionsChanged();
    // Only the change to CameraWia went through the factory; the first back-end was a
    // CTransfererDOS.
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<ListingTransferer*>(engine.GetBackend()), nullptr);
}

TEST_F(Engine, EmptyMaskBecomesTheDestinationWithTheDayFolder)
{
    // With and without the closing slash the mask must come out the same, with a single slash
    // before the day folder.
    for (const std::string destination : {"/pics/in", "/pics/in/"}) {
        app.WriteProfileString("Transfer", "Destination", destination);
        // The engine writes the mask it made back to the profile, as checked below, so the second
        // round needs it deleted again.
        app.DeleteProfileValue("Mask and Renaming", "Mask");
        CFileTransferer engine;
        engine.ApplySettings();
        EXPECT_EQ(engine.GetMask(), "/pics/in/[%Y-%m-%d] %P");
        EXPECT_EQ(app.GetProfileStdString("Mask and Renaming", "Mask", ""), engine.GetMask());
    }
    app.DeleteProfileValue("Transfer", "Destination");
    CFileTransferer engine;
    engine.ApplySettings();
    EXPECT_EQ(engine.GetDestination(), GetMyPicturesFolder());
}

TEST_F(Engine, ExclusionMasksAreReadInOrderUntilTheFirstGap)
{
    app.WriteProfileString("Transfer", "Exclusion 1", "*.THM");
    // "Exclusion 2" is missing, so reading stops there and "*.jpg" has no effect: b.JPG stays.
    // Both .thm files go, whatever their case.
    app.WriteProfileString("Transfer", "Exclusion 3", "*.jpg");
    CFileTransferer engine;
    engine.ApplySettings();
    const OleDate date = OleDate::FromParts(2008, 1, 1);
    TransferItemList files = {Item("/c/a.thm", 1, date), Item("/c/b.JPG", 1, date),
                              Item("/c/C.Thm", 1, date), Item("/c/d.mov", 1, date)};
    engine.ExcludeFiles(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].source, "/c/b.JPG");
    EXPECT_EQ(files[1].source, "/c/d.mov");
}

TEST_F(Engine, AlreadyTransferredFilesAreDroppedWhenSet)
{
    app.WriteProfileBool("Mask and Renaming", "Record Already Transfered", true);
    CFileTransferer engine;
    engine.ApplySettings();
    const OleDate date = OleDate::FromParts(2008, 6, 15, 14, 30, 0);
    engine.History().Append({"/card/DCIM/100/IMG_1.JPG", date, 500});
    // The first file has another folder and another case than the history entry, but the same
    // name, date and size, so it counts as transferred. A size of 501 or the name IMG_2.JPG is
    // enough to keep the other two.
    TransferItemList files = {Item("/other/DCIM/101/img_1.jpg", 500, date),
                              Item("/card/DCIM/100/IMG_1.JPG", 501, date),
                              Item("/card/DCIM/100/IMG_2.JPG", 500, date)};
    engine.ExcludeFiles(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].size, 501);
    EXPECT_EQ(files[1].source, "/card/DCIM/100/IMG_2.JPG");
}

TEST_F(Engine, ListingSortsAndIsReusedUntilRefreshed)
{
    app.WriteProfileInt("Camera", "Type", CameraWia);
    const OleDate date = OleDate::FromParts(2008, 1, 1);
    // As plain text IMG_10 would come before IMG_9, so the expected order shows that the number in
    // the name is compared by value.
    deviceItems = {Item("DCIM/IMG_10.JPG", 1, date), Item("DCIM/IMG_9.JPG", 1, date)};
    CFileTransferer engine;
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    ASSERT_TRUE(engine.ListCameraFiles(false));
    // The second call is answered from the list already held, so the back-end was read once.
    ASSERT_TRUE(engine.ListCameraFiles(false));
    EXPECT_EQ(listings, 1);
    ASSERT_EQ(engine.Files().size(), 2u);
    EXPECT_EQ(engine.Files()[0].source, "DCIM/IMG_9.JPG");
    ASSERT_TRUE(engine.RefreshCameraFiles(false));
    EXPECT_EQ(listings, 2);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(Engine, ListingFailuresAreReported)
{
    app.WriteProfileInt("Camera", "Type", CameraWia);
    CFileTransferer engine;
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    EXPECT_FALSE(engine.ListCameraFiles(false));  // nothing on the device
    deviceReadable = false;
    // The fixture's new value reaches only a new back-end, so the camera type is changed to have
    // one made.
    app.WriteProfileInt("Camera", "Type", CameraCanonSdk);
    engine.ApplySettings();
    EXPECT_FALSE(engine.ListCameraFiles(false));
    // The device is empty both times; the second message differs because ListFiles returned false.
    EXPECT_EQ(prompts.messages, (std::vector<uint32_t>{IDS_NO_NEW_FILES, IDS_CARD_NOT_READABLE}));
    EXPECT_FALSE(engine.IsListed());
}

TEST_F(Engine, MassStorageDownloadRecordsAndSavesOnlyCopiedFiles)
{
    const std::string folder = Scratch("engine");
    WriteText(folder + "/card/DCIM/IMG_1.JPG", "one");
    WriteText(folder + "/card/DCIM/IMG_2.JPG", "two");
    app.WriteProfileString("Transfer", "Source", folder + "/card");
    CFileTransferer engine;
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    // Empties the history first, so that the single entry expected at the end can only come from
    // this transfer.
    ASSERT_TRUE(engine.ClearHistory());
    ASSERT_TRUE(engine.ListCameraFiles(false));
    ASSERT_EQ(engine.Files().size(), 2u);
    for (TransferItem& item : engine.Files())
        item.destination = folder + "/out/" + GetFileName(item.source);
    // The second target is a folder, so its copy fails and the user goes on.
    std::filesystem::create_directories(folder + "/out/IMG_2.JPG");
    // True although one file failed, since the prompts let the transfer go on.
    EXPECT_TRUE(engine.RunBackendTransfer(true));
    EXPECT_EQ(ReadText(folder + "/out/IMG_1.JPG"), "one");
    // The file that could not be copied is still on the card.
    EXPECT_EQ(ReadText(folder + "/card/DCIM/IMG_2.JPG"), "two");
    EXPECT_EQ(prompts.failures.size(), 1u);
    EXPECT_EQ(prompts.failureReasons, std::vector<std::string>{std::strerror(EISDIR)});

    // Read from disk into a separate object, which shows that the history was saved and not just
    // held by the engine.
    CTransferHistory saved;
    ASSERT_TRUE(saved.LoadHistory(engine.GetHistoryPath()));
    ASSERT_EQ(saved.Entries().size(), 1u);
    EXPECT_EQ(saved.Entries()[0].source, folder + "/card/DCIM/IMG_1.JPG");
}
