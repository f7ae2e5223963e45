// The one cancellable decode: a cancel reaches the running decoder, also one asked for before
// the decoder has started (which the loader itself forgets), and no question decodes normally.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/formats/CancellableLoad.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoader.h"
#include "imaging/image/QvImage.h"

namespace {

// A decoder that takes up to decodeMs unless cancelled, and that can hold the load back
// before it starts decoding (in CanRead, before the loader makes it the running decoder) until
// the cancel question has been asked once.
class SlowDecoder : public CqvLoader
{
public:
    SlowDecoder(const std::atomic<int>* asked, int decodeMs) : m_asked(asked), m_decodeMs(decodeMs)
    {
    }
    bool CanRead(const std::string&) override
    {
        for (int i = 0; m_asked && i < 5000 && m_asked->load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string&) override
    {
        return header;
    }
    std::unique_ptr<CqvImage> Load(const std::string&, bool, int sizeHint) override
    {
        hint = sizeHint;
        for (int i = 0; i < m_decodeMs && !cancelRequested; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cancelRequested) return nullptr;
        return std::make_unique<CqvImageColor8>(2, 2);
    }
    int hint = -1;

private:
    const std::atomic<int>* m_asked;
    int m_decodeMs;
};

struct SlowLoader
{
    // A decode that is to be cancelled takes long enough that only a cancel ends it in time.
    SlowLoader(const std::atomic<int>* asked, int decodeMs)
    {
        auto slow = std::make_unique<SlowDecoder>(asked, decodeMs);
        decoder = slow.get();
        std::vector<std::unique_ptr<CqvLoader>> loaders;
        loaders.push_back(std::move(slow));
        loader =
            std::make_unique<CqvImageLoader>(CqvColorT<unsigned char>{}, std::move(loaders), false);
    }
    SlowDecoder* decoder = nullptr;
    std::unique_ptr<CqvImageLoader> loader;
};

}  // namespace

TEST(CancellableLoad, ACancelEndsTheDecodeEvenWhenAskedBeforeTheDecoderStarted)
{
    struct Case
    {
        const char* name;
        bool holdUntilAsked;  // the decoder starts only after the first answer was given
        bool cancelled;
    };
    for (const Case& c : {Case{"cancelled from the start", false, true},
                          Case{"cancelled before the decoder started", true, true},
                          Case{"never cancelled", false, false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> asked{0};
        SlowLoader slow(c.holdUntilAsked ? &asked : nullptr, c.cancelled ? 5000 : 50);
        const bool cancelled = c.cancelled;
        const auto question = [&asked, cancelled] {
            ++asked;
            return cancelled;
        };
        std::unique_ptr<CqvImage> picture = LoadCancellable(*slow.loader, "x.pic", 320, question);
        EXPECT_EQ(picture == nullptr, c.cancelled);
        EXPECT_EQ(slow.decoder->hint, 320);
    }
}

TEST(CancellableLoad, WithoutAQuestionTheDecodeRunsToItsEnd)
{
    SlowLoader slow(nullptr, 50);
    EXPECT_NE(LoadCancellable(*slow.loader, "x.pic", 0, {}), nullptr);
}
