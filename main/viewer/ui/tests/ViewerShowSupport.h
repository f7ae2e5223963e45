// Support of the viewer window's tests: a fresh application with English texts, pictures made
// in a private folder, the messages the viewer shows answered and recorded, and a show run in
// the viewer's own blocking loop with the test's steps played inside it.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

namespace viewertest {

class ViewerShowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ClumMessageBox::ForgetAllAnswers();
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        CloseImageViewer();
        EXPECT_EQ(GetImageViewer(), nullptr);
    }

    CqvApp& App() { return m_app; }

    // A picture file of one colour (r, g, b); the saver follows the extension (".jpg", ".png",
    // ".bmp").
    std::string MakePicture(const std::string& name, int width, int height, int r = 200,
                            int g = 100, int b = 50)
    {
        CqvImageColor8 picture(width, height);
        CqvColorT<unsigned char> colour{};
        colour.red = static_cast<unsigned char>(r);
        colour.green = static_cast<unsigned char>(g);
        colour.blue = static_cast<unsigned char>(b);
        picture.Fill(colour);
        const std::string path = m_dir.path().toStdString() + "/" + name;
        int format = QV_FILE_JPEG;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png") format = QV_FILE_PNG;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp") format = QV_FILE_BMP;
        auto saver = CreateImageSaver(format);
        EXPECT_TRUE(saver && saver->Save(&picture, path)) << path;
        return path;
    }

    // A file with a picture's name that holds no picture.
    std::string MakeBroken(const std::string& name)
    {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        std::ofstream(path) << "this is no picture at all";
        return path;
    }

    // Shows the files as a caller does and runs during() inside the viewer's loop once the
    // window is up; a show that does not end within the limit is closed and fails the test.
    bool Show(const std::vector<std::string>& files, const std::string& first,
              const std::function<void(CImageViewer&)>& during, bool slideshow = false,
              bool standAlone = false, int limitMs = 20000)
    {
        bool timedOut = false;
        QTimer start;
        start.setSingleShot(true);
        QObject::connect(&start, &QTimer::timeout, [&] {
            CImageViewer* viewer = GetImageViewer();
            if (viewer && viewer->isVisible() && during) during(*viewer);
        });
        start.start(0);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            timedOut = true;
            if (CImageViewer* viewer = GetImageViewer()) viewer->CloseViewer();
        });
        limit.start(limitMs);
        const bool result = ShowImageViewer(nullptr, files, slideshow, standAlone, first);
        EXPECT_FALSE(timedOut) << "the show did not end by itself";
        return result;
    }

    // The texts of the messages shown so far.
    std::vector<MessageBoxRequest> m_messages;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request);
        MessageBoxResponse response;
        response.button = (request.style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        return response;
    }};

private:
    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
};

inline bool SpinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    return testsupport::SpinUntil(done, milliseconds);
}

// Lets the event loop run for a while.
inline void Spin(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace viewertest
