// Every reader of a file the user names (a picture, a raw file, a movie, an attachment, a
// picture copied into a gallery), handed a FIFO that carries the file's name: a card, a shared
// folder or a prank can hold one. Each reader must refuse it at once. One that opens it waits
// in open() until a writer comes, which is never: the worker it runs on is held, and so is the
// program's end, which waits for its workers (the download's card thumbnails and previews run
// on Qt's shared thread pool, whose end waits for every task).
//
// Each row first reads a real file of the kind, so that a reader that reads nothing at all
// cannot pass; then the FIFO, on a thread of its own. Nobody ever writes to the FIFO: a reader
// that returns has returned without one. Only a reader still inside after the ceiling is let
// go, by a writer the test opens then, and the row fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "imaging/formats/QvRawPreview.h"
#include "imaging/image/QvImage.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/DownloadPrompts.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/publishing/GalleryManifest.h"
#include "main/publishing/MailMessage.h"
#include "playback/VideoInfo.h"
#include "testsupport/Ceilings.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

namespace fifo_readers {

namespace fs = std::filesystem;

struct Reader
{
    const char* name;
    // The real file the row reads first: a camera fixture, or a clip made for the row.
    std::function<std::string(const std::string& folder)> realFile;
    // Whether the reader got what it reads from the file at path.
    std::function<bool(const std::string& path, const std::string& folder)> read;
};

std::function<std::string(const std::string&)> Fixture(const char* name)
{
    return [name](const std::string&) { return testsupport::FixturePath(name); };
}

bool Decodes(const std::string& path)
{
    CqvImageLoader loader;
    const std::unique_ptr<CqvImage> picture = loader.Load(path, false, 0);
    return picture && picture->IsValid();
}

std::vector<Reader> Readers()
{
    std::vector<Reader> rows;
    // Every decoder of the picture loader, each reached through the file's contents.
    for (const char* file :
         {"Canon.jpg", "PNG.png", "GIF.gif", "ExifTool.tif", "BMP.bmp", "Photoshop.psd", "PPM.ppm"})
        rows.push_back({file, Fixture(file),
                        [](const std::string& path, const std::string&) { return Decodes(path); }});
    rows.push_back(
        {"Header", Fixture("Canon.jpg"), [](const std::string& path, const std::string&) {
             CqvImageLoader loader;
             return loader.ReadHeader(path).width > 0;
         }});
    // The raw developer (LibRaw, which opens the file by its name) and the raw previews.
    rows.push_back({"RawDeveloper",
                    [](const std::string&) {
                        // The first raw camera file of the fixtures that LibRaw takes for one.
                        for (const char* name : {"CanonRaw.cr2", "Nikon.nef", "FujiFilm.raf",
                                                 "CanonRaw.crw", "Minolta.mrw", "Sigma.x3f"}) {
                            CqvLoaderRAW raw;
                            if (raw.CanRead(testsupport::FixturePath(name)))
                                return testsupport::FixturePath(name);
                        }
                        return std::string();
                    },
                    [](const std::string& path, const std::string&) {
                        // The camera files here are cut down too far to develop; LibRaw
                        // identifies them, which opens and reads the file.
                        CqvLoaderRAW raw;
                        return raw.CanRead(path);
                    }});
    rows.push_back(
        {"RawPreview", Fixture("Nikon.nef"), [](const std::string& path, const std::string&) {
             return LoadRawPreview(path) != nullptr;
         }});
    rows.push_back({"Exif", Fixture("Canon.jpg"), [](const std::string& path, const std::string&) {
                        CExifFile exif;
                        return exif.Load(path);
                    }});
    rows.push_back({"Iptc", Fixture("IPTC.jpg"), [](const std::string& path, const std::string&) {
                        CIptcData iptc;
                        return iptc.Load(path);
                    }});
    // The download's card thumbnails and progress previews (the quickest picture: the EXIF
    // thumbnail's reader first, then the decoders).
    rows.push_back(
        {"CardThumbnail", Fixture("Canon.jpg"), [](const std::string& path, const std::string&) {
             return !CTransfererDOS::MakeThumbnail(path).isNull();
         }});
    rows.push_back(
        {"DownloadPreview", Fixture("Canon.jpg"), [](const std::string& path, const std::string&) {
             return !CDownloadPrompts::MakeProgressPreview(path).isNull();
         }});
    rows.push_back({"MovieFrame",
                    [](const std::string& folder) {
                        const std::string clip = folder + "/clip.avi";
                        return testsupport::MakeTestPatternClip(clip, 64, 48, 1) ? clip : "";
                    },
                    [](const std::string& path, const std::string&) {
                        return GrabVideoFrame(path) != nullptr;
                    }});
    rows.push_back({"MovieStreams",
                    [](const std::string& folder) {
                        const std::string clip = folder + "/streams.avi";
                        return testsupport::MakeTestPatternClip(clip, 64, 48, 1) ? clip : "";
                    },
                    [](const std::string& path, const std::string&) {
                        MediaStreams streams;
                        return GetMediaStreams(path, streams) && streams.hasVideo;
                    }});
    rows.push_back(
        {"MailAttachment", Fixture("Canon.jpg"), [](const std::string& path, const std::string&) {
             MailMessage message;
             message.from = {"Ann", "ann@example.org"};
             message.to = {"bob@example.org"};
             message.attachments.push_back({"picture.jpg", path, "", false});
             return !BuildMimeMessage(message).empty();
         }});
    rows.push_back({"GalleryCopy", Fixture("Canon.jpg"),
                    [](const std::string& path, const std::string& folder) {
                        int error = 0;
                        return CopyGalleryFile(path, folder + "/gallery-copy.jpg", error);
                    }});
    return rows;
}

const std::vector<Reader>& AllReaders()
{
    static const std::vector<Reader> rows = Readers();
    return rows;
}

std::string FifoRowName(const testing::TestParamInfo<size_t>& info)
{
    std::string name = AllReaders()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class FifoReadersTest : public testing::TestWithParam<size_t>
{
};

TEST_P(FifoReadersTest, RefusesAFifoWithoutWaitingForAWriter)
{
    const Reader& reader = AllReaders()[GetParam()];
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string folder = temp.path().toStdString();

    const std::string real = reader.realFile(folder);
    ASSERT_FALSE(real.empty()) << "the row's file could not be made";
    REQUIRE_FIXTURE(real);
    ASSERT_TRUE(reader.read(real, folder)) << "the reader read nothing from " << real;

    // The FIFO carries the real file's extension, which is how most readers pick their way.
    const std::string fifo = folder + "/fifo" + fs::path(real).extension().string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> done = outcome->get_future();
    std::thread worker([&reader, fifo, folder, outcome] {
        bool got = false;
        try {
            got = reader.read(fifo, folder);
        } catch (...) {
        }
        outcome->set_value(got);
    });
    const bool returned =
        done.wait_for(std::chrono::milliseconds(testsupport::kBoundedWaitCeilingMs)) ==
        std::future_status::ready;
    // A reader still inside is let go: a writer that opens and closes gives it the end of the
    // file, as often as it takes.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    worker.join();
    EXPECT_TRUE(returned) << reader.name << " waited on the FIFO for a writer";
    EXPECT_FALSE(done.get()) << reader.name << " read something from a FIFO";
}

std::vector<size_t> FifoRowIndices()
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < AllReaders().size(); ++i) indices.push_back(i);
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Readers, FifoReadersTest, testing::ValuesIn(FifoRowIndices()),
                         FifoRowName);

}  // namespace fifo_readers
