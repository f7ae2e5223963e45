// What a drag of files carries: the file-drop block byte for byte, the uri list beside it, and
// data that a drop target stores back into the drag.
#include <gtest/gtest.h>

#include <QDrag>
#include <QUrl>
#include <QWidget>

#include "main/core/ui/DropFileList.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

TEST(DropFileListTest, BlockHoldsTheHeaderTheNamesAndZerosUpToItsSize)
{
    CDropFileList list;
    EXPECT_EQ(list.GetSize(), 0);
    list.Add("/a.jpg");
    list.Add("/b.jpg");
    list.BuildDropFiles();
    // S = 7 + 7 = 14: ((14 + 22) / 32 + 1) * 32 = 64.
    ASSERT_EQ(list.GetSize(), 64);
    std::vector<unsigned char> expected(64, 0);
    expected[0] = 20;  // offset of the names; point, flags and wide flag stay 0
    const std::string names = std::string("/a.jpg") + '\0' + "/b.jpg" + '\0' + '\0';
    std::copy(names.begin(), names.end(), expected.begin() + 20);
    EXPECT_EQ(list.GetDropFiles(), expected);
}

TEST(DropFileListTest, BlockSizeFollowsTheSumOfTheNames)
{
    struct Case
    {
        std::vector<std::string> paths;
        int size;
    } cases[] = {
        // Two names of 8 bytes (S = 18) as on the system the block comes from.
        {{"C:\\a.jpg", "C:\\b.jpg"}, 64},
        {{}, 32},
        // S = 9: the header, the name and the closing zero byte take 30 of 32 bytes.
        {{"/1234567"}, 32},
        // S = 10: the block steps up to 64.
        {{"/12345678"}, 64},
        {{"/caf\xe9.jpg"}, 64},
    };
    for (const Case& c : cases) {
        CDropFileList list;
        for (const std::string& path : c.paths) list.Add(path);
        list.BuildDropFiles();
        EXPECT_EQ(list.GetSize(), c.size) << testing::PrintToString(c.paths);
        const std::vector<unsigned char>& block = list.GetDropFiles();
        ASSERT_EQ(block.size(), static_cast<size_t>(c.size));
        size_t at = 20;
        for (const std::string& path : c.paths) {
            EXPECT_EQ(
                std::vector<unsigned char>(block.begin() + at, block.begin() + at + path.size()),
                Bytes(path));
            at += path.size();
            EXPECT_EQ(block[at++], 0);
        }
        for (; at < block.size(); ++at) EXPECT_EQ(block[at], 0) << at;
    }
}

TEST(DropFileListTest, DragDataOffersTheUriListAndTheBlock)
{
    const std::vector<std::string> paths = {"/photos/a b.jpg", "987:EOS:/DCIM/A.JPG",
                                            "/photos/sub/"};
    std::unique_ptr<COleDataSourceEx> data = CreateFileDragData(paths);
    ASSERT_NE(data, nullptr);
    // The offline item names no file; the folder loses its trailing separator.
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile("/photos/a b.jpg"),
                                         QUrl::fromLocalFile("/photos/sub")}));
    EXPECT_EQ(data->data("text/uri-list"),
              QByteArray("file:///photos/a%20b.jpg\r\nfile:///photos/sub\r\n"));
    CDropFileList expected;
    expected.Add("/photos/a b.jpg");
    expected.Add("/photos/sub");
    expected.BuildDropFiles();
    const QByteArray block = data->GetData(kDropFilesMimeType);
    EXPECT_EQ(std::vector<unsigned char>(block.begin(), block.end()), expected.GetDropFiles());

    EXPECT_EQ(CreateFileDragData({}), nullptr);
    EXPECT_EQ(CreateFileDragData({"987:EOS:/DCIM/A.JPG"}), nullptr);

    // A name that is not valid UTF-8 is offered by its bytes, percent-encoded.
    const std::unique_ptr<COleDataSourceEx> latin = CreateFileDragData({"/photos/caf\xe9.jpg"});
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->data("text/uri-list"), QByteArray("file:///photos/caf%E9.jpg\r\n"));

    QWidget source;
    QPixmap picture(24, 16);
    picture.fill(Qt::blue);
    QDrag* drag = CreateFileDrag(&source, {"/photos/a.jpg"}, picture, QPoint(3, 4));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->pixmap().size(), QSize(24, 16));
    EXPECT_EQ(drag->hotSpot(), QPoint(3, 4));
    EXPECT_TRUE(drag->mimeData()->hasFormat(kDropFilesMimeType));
    EXPECT_EQ(CreateFileDrag(&source, {}, picture), nullptr);
}

TEST(DropFileListTest, DataStoredBackIsKeptUnlessTheDataObjectAnswersItself)
{
    COleDataSourceEx data;
    data.CacheData("text/plain", "offered");
    // A format the data object does not take is kept and handed back.
    const QByteArray image("\x01\x02\x00\x03", 4);
    EXPECT_EQ(data.SetData("application/x-drag-image", image), COleDataSourceEx::kSetDataOk);
    EXPECT_EQ(data.GetData("application/x-drag-image"), image);
    EXPECT_TRUE(data.formats().contains("application/x-drag-image"));
    EXPECT_EQ(data.GetData("text/plain"), "offered");

    // A format the data object takes itself: its handler's answer stands, and it keeps nothing.
    QByteArray handled;
    data.DelaySetData("application/x-own", [&](const QByteArray& bytes) {
        handled = bytes;
        return bytes != "refuse";
    });
    EXPECT_EQ(data.SetData("application/x-own", "take"), COleDataSourceEx::kSetDataOk);
    EXPECT_EQ(handled, "take");
    EXPECT_EQ(data.SetData("application/x-own", "refuse"), COleDataSourceEx::kSetDataFailed);
    EXPECT_FALSE(data.formats().contains("application/x-own"));
}
