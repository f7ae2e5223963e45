// What the grid makes of the thumbnail pass's results with a large folder in mind: thumbnails
// taken from the catalogue are kept as the catalogue's own bytes, captions are measured as the
// wrapped text would be, and the end of a pass orders the items by their dates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QRandomGenerator>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailInfo.h"

namespace {

// A picture whose every pixel differs, so that any encoding again shows.
QImage Noise(int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, random.generate() | 0xff000000u);
    return picture;
}

QByteArray Jpeg(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", quality);
    return bytes;
}

// A catalogue that has every picture: the same stored JPEG, and information whose capture date
// the test chooses per path.
class CatalogueBrowser : public CFakeImageBrowser
{
public:
    CatalogueBrowser() { folder = "/pictures/"; }
    int LoadCachedThumbnail(const std::string& path, QImage* picture, CThumbnailInfo* info) override
    {
        return LoadCachedThumbnailJpeg(path, picture, info, nullptr);
    }
    int LoadCachedThumbnailJpeg(const std::string& path, QImage* picture, CThumbnailInfo* info,
                                QByteArray* jpeg) override
    {
        ++reads;
        if (picture) *picture = DecodeCatalogueThumbnail(stored);
        if (jpeg) *jpeg = stored;
        if (info) {
            *info = CThumbnailInfo();
            info->valid = true;
            info->width = 4000;
            info->height = 3000;
            const auto found = captures.find(path);
            if (found != captures.end()) info->capture = OleDate{found->second, OleDate::Valid};
        }
        return kCachedThumbnail | kCachedInfo;
    }
    bool StoreThumbnail(const std::string&, const QImage*, const CThumbnailInfo*) override
    {
        ++stores;
        return true;
    }

    QByteArray stored = Jpeg(Noise(160, 120, 7), 90);
    std::map<std::string, double> captures;
    int reads = 0;
    int stores = 0;
};

class ImageStripPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip = std::make_unique<CImageStrip>(&browser.list);
        strip->SetBrowser(&browser);
        strip->resize(600, 400);
        strip->show();
    }

    std::string Add(int index)
    {
        char name[40];
        std::snprintf(name, sizeof name, "/pictures/IMG_%05d.JPG", index);
        browser.list.Add(name, false);
        return name;
    }

    CatalogueBrowser browser;
    std::unique_ptr<CImageStrip> strip;
};

// Before, a thumbnail read from the catalogue was encoded again to be kept, and one let go and
// decoded later no longer looked as first shown.
TEST_F(ImageStripPassTest, ThumbnailFromTheCatalogueIsKeptAsItsOwnBytes)
{
    const QImage shown = DecodeCatalogueThumbnail(browser.stored);
    ASSERT_FALSE(shown.isNull());
    // More pictures than the grid keeps decoded: the first ones are let go.
    const int count = int(strip->GetDecodedThumbnailCapacity()) + 20;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(Add(i));
    for (const std::string& path : paths) strip->LoadThumbnail(path, nullptr, false);

    EXPECT_EQ(browser.reads, count);
    // The catalogue held everything: nothing was written back.
    EXPECT_EQ(browser.stores, 0);
    EXPECT_EQ(strip->GetKeptThumbnailCount(), size_t(count));
    EXPECT_LE(strip->GetDecodedThumbnailCount(), strip->GetDecodedThumbnailCapacity());
    const CThumbnailList::Item first = browser.list.Find(paths.front());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->m_picture.isNull()) << "the first picture was never let go";

    const QImage back = strip->GetThumbnailPicture(first);
    ASSERT_EQ(back.size(), shown.size());
    EXPECT_TRUE(back == shown) << "the picture brought back differs from the one first shown";
}

// Names are measured without shaping where that cannot change the result: every caption is as
// high as the wrapped text measured in full.
TEST_F(ImageStripPassTest, CaptionsAreAsHighAsTheWrappedNames)
{
    std::vector<QString> names = {"IMG_0001.JPG",
                                  "a.jpg",
                                  "DSC 0001 copy.jpg",
                                  "a very long name that certainly wraps over lines.jpg",
                                  "AVAVAVAVAVAVAV.jpg",
                                  "ffiffiffiffiffl.jpg",
                                  QString::fromUtf8("e\xcc\x81t\xc3\xa9 \xc3\xa0 Paris.jpg"),
                                  QString::fromUtf8("\xce\xb1\xce\xb2\xce\xb3.jpg"),
                                  QString::fromUtf8("\xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9.jpg")};
    // Names of every length around the cell width, in wide and narrow letters, with spaces
    // where they may wrap.
    for (int length = 2; length <= 40; ++length) {
        names.push_back(QString(length, QChar('W')) + ".jpg");
        names.push_back(QString("W ").repeated(length / 2) + "a.jpg");
        names.push_back(QString("il ").repeated(length / 2) + "b.jpg");
        names.push_back(QString("Photo ").repeated(length / 4) + "m" +
                        QString(length % 4, QChar('l')) + ".jpg");
    }
    for (const QString& name : names) browser.list.Add("/pictures/" + name.toStdString(), false);
    strip->Arrange(true);

    const QFontMetrics metrics(strip->font());
    const int width = strip->GetDisplaySize();
    for (const auto& item : browser.list.Snapshot()) {
        const QString name = QString::fromStdString(item->m_path.substr(10));
        const int expected = metrics.horizontalAdvance(name) <= width
                                 ? metrics.height()
                                 : metrics
                                       .boundingRect(QRect(0, 0, width, 1000),
                                                     Qt::AlignHCenter | Qt::TextWordWrap, name)
                                       .height();
        EXPECT_EQ(item->m_captionHeight, expected) << name.toStdString();
    }
}

// The pass's end orders the folder by the dates the pictures gave: a folder already in that
// order keeps every cell, another one is laid out anew.
TEST_F(ImageStripPassTest, EndOfPassOrdersByTheDatesThePicturesGave)
{
    struct Case
    {
        const char* what;
        bool reversed;
    };
    for (const Case& c : {Case{"in order", false}, Case{"reversed", true}}) {
        SCOPED_TRACE(c.what);
        strip->RemoveAll();
        browser.captures.clear();
        std::vector<std::string> paths;
        for (int i = 0; i < 12; ++i) {
            paths.push_back(Add(i));
            browser.captures[paths.back()] = 45000.0 + (c.reversed ? 12 - i : i);
        }
        strip->Arrange(true);
        const CThumbnailList::Items before = browser.list.Snapshot();
        std::vector<QRect> cells;
        for (const auto& item : before) cells.push_back(item->m_cellRect);
        for (const std::string& path : paths) strip->LoadThumbnail(path, nullptr, false);
        strip->OnThumbnailsFinished(true);

        const CThumbnailList::Items after = browser.list.Snapshot();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            const auto& expected = c.reversed ? before[before.size() - 1 - i] : before[i];
            EXPECT_EQ(after[i], expected) << i;
            EXPECT_EQ(after[i]->m_cellRect, cells[i]) << i;
        }
    }
}

}  // namespace
