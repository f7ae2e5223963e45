#include "main/browser/ThumbnailCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "main/catalogue/ThumbnailItem.h"

namespace {

QImage Solid(QColor colour)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

TEST(ThumbnailCache, KeepsOnlyTheRecentPicturesDecodedAndBringsTheOthersBack)
{
    CThumbnailCache cache(3);
    std::vector<std::shared_ptr<CThumbnail>> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(std::make_shared<CThumbnail>("/x/" + std::to_string(i) + ".jpg", false));
        const QImage picture = Solid(QColor::fromHsv(i * 36, 255, 255));
        const CThumbnailCache::Dropped dropped =
            cache.Put(items.back(), picture, CThumbnailCache::Compress(picture));
        EXPECT_LE(cache.DecodedCount(), 3u);
        if (i >= 3) {
            EXPECT_EQ(dropped.size(), 1u) << i;
        }
    }
    EXPECT_EQ(cache.Count(), 10u);
    EXPECT_EQ(cache.DecodedCount(), 3u);
    EXPECT_FALSE(cache.IsDecoded(items[0]));
    EXPECT_EQ(cache.Size(items[0]), QSize(160, 120));

    // A picture let go comes back from its bytes looking the same.
    CThumbnailCache::Dropped dropped;
    const QImage back = cache.Get(items[0], &dropped);
    ASSERT_FALSE(back.isNull());
    const QColor expected = QColor::fromHsv(0, 255, 255);
    const QColor centre = back.pixelColor(80, 60);
    EXPECT_NEAR(centre.red(), expected.red(), 3);
    EXPECT_NEAR(centre.green(), expected.green(), 3);
    EXPECT_NEAR(centre.blue(), expected.blue(), 3);
    EXPECT_EQ(dropped.size(), 1u);
    EXPECT_EQ(cache.DecodedCount(), 3u);
    EXPECT_TRUE(cache.IsDecoded(items[0]));

    cache.SetDecodedCapacity(1, &dropped);
    EXPECT_EQ(cache.DecodedCount(), 1u);
}

TEST(ThumbnailCache, ForgetsFreedItemsAndNeverLendsTheirPicturesToOthers)
{
    CThumbnailCache cache(4);
    // Both items are built in the same storage, so the second takes the freed one's address as
    // an allocator that reuses memory at once would give it (the sanitizer's allocator never
    // does).
    alignas(CThumbnail) unsigned char storage[sizeof(CThumbnail)];
    const auto place = [&storage](const char* path) {
        return std::shared_ptr<CThumbnail>(new (storage) CThumbnail(path, false),
                                           [](CThumbnail* item) { item->~CThumbnail(); });
    };
    std::shared_ptr<CThumbnail> item = place("/x/a.jpg");
    (void)cache.Put(item, Solid(Qt::red), CThumbnailCache::Compress(Solid(Qt::red)));
    item.reset();
    const std::shared_ptr<CThumbnail> other = place("/x/b.jpg");
    // Whatever lands at the freed address is a different item.
    EXPECT_TRUE(cache.Get(other).isNull());
    EXPECT_FALSE(cache.Has(other));
    // Looking the new item up let go of the freed one's entry.
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.DecodedCount(), 0u);
}

}  // namespace
