// Shared pieces of the transfer tests: a scratch folder, small files, and prompts with fixed
// answers that record what they were asked.
#pragma once

#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransferPrompts.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/TestEnvironment.h"

namespace transfertest {

using testsupport::ExifDateSegment;

inline std::string Scratch(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::path(testsupport::PrivateHome()) / "transfer" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that starts like a camera JPEG with a shooting date and has no picture in it.
inline std::string JpegWithCaptureDate(const std::string& date)
{
    return "\xFF\xD8" + ExifDateSegment(date) + "\xFF\xD9";
}

// A JPEG of width x height pixels of one colour, as Qt writes it (no EXIF).
inline std::string PlainJpeg(int width, int height, QColor colour, int quality)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A real (small) camera JPEG with a shooting date: it decodes, and its EXIF can be rewritten.
inline std::string CameraJpeg(const std::string& date, QColor colour = Qt::darkCyan)
{
    const std::string jpeg = PlainJpeg(32, 24, colour, 90);
    return jpeg.substr(0, 2) + ExifDateSegment(date) + jpeg.substr(2);
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }

// Every regular file below folder, as paths relative to it, sorted; empty when it is missing.
inline std::vector<std::string> Tree(const std::string& folder)
{
    std::vector<std::string> paths;
    if (!std::filesystem::exists(folder)) return paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            paths.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives every item the destination folder/<the file name of its source>.
inline void SetDestinationsIn(TransferItemList& files, const std::string& folder)
{
    for (TransferItem& item : files)
        item.destination = folder + "/" + std::filesystem::path(item.source).filename().string();
}

// Names in a folder (not recursive), sorted.
inline std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FixedPrompts : public ITransferPrompts
{
public:
    std::deque<OverwriteAnswer> overwriteAnswers;  // Skip once they run out
    bool goOnAfterFailure = true;
    int cancelAfterFiles = -1;  // the progress Cancel is pressed after that many files

    std::vector<std::string> overwriteAsked;
    std::vector<bool> overwriteReadOnly;
    std::vector<std::string> failures;
    std::vector<std::string> failureReasons;
    std::vector<uint32_t> messages;
    std::vector<std::string> messageDetails;  // of the messages with a detail, in order
    std::vector<uint64_t> ranges;
    std::vector<std::string> texts;
    int pumps = 0;
    int ended = 0;

    OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) override
    {
        overwriteAsked.push_back(destination);
        overwriteReadOnly.push_back(readOnly);
        if (overwriteAnswers.empty()) return OverwriteAnswer::Skip;
        const OverwriteAnswer answer = overwriteAnswers.front();
        overwriteAnswers.pop_front();
        return answer;
    }
    bool AskGoOnAfterFailure(const std::string& destination, const std::string& reason) override
    {
        failures.push_back(destination);
        failureReasons.push_back(reason);
        return goOnAfterFailure;
    }
    void ShowMessage(uint32_t textId, TransferMessageIcon) override { messages.push_back(textId); }
    void ShowMessageWithDetail(uint32_t textId, const std::string& detail,
                               TransferMessageIcon) override
    {
        messages.push_back(textId);
        messageDetails.push_back(detail);
    }
    void BeginProgress(uint64_t range) override { ranges.push_back(range); }
    void SetProgressText(const std::string& text) override { texts.push_back(text); }
    void SetProgressPreview(const QImage&) override {}
    void SetProgressPosition(uint64_t) override {}
    bool PumpProgress() override { return ++pumps == cancelAfterFiles; }
    void EndProgress() override { ++ended; }
};

// A test with an empty card and destination in a scratch folder of its own, the mass-storage
// back-end pointed at them, no history, and every download setting the suites touch at its
// default.
class CardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.InitApp(""));
        root = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        card = root + "/card";
        out = root + "/out";
        std::filesystem::create_directories(card);
        for (const char* key :
             {"Use Mask", "Mask", "Date Initialization", "Rename Files", "Renaming Mask",
              "Avoid Duplicates", "Auto Rename", "Next ID", "Use desc as Exif comment",
              "Fill Exif Artist", "Fill Exif Copyright", "Exif Artist", "Exif Copyright",
              "Record Already Transfered"})
            app.DeleteProfileValue("Mask and Renaming", key);
        for (const char* key : {"Previous Date", "Previous Desc", "Overwrite"})
            app.DeleteProfileValue("Transfer", key);
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        app.WriteProfileString("Transfer", "Source", card);
        app.WriteProfileString("Transfer", "Destination", out);
        std::filesystem::remove_all(CTransferHistory::DefaultPath());
    }

    CqvApp app;
    std::string root, card, out;
};

}  // namespace transfertest
