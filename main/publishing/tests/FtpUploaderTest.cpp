// The FTP uploader against a real server on loopback (pyftpdlib): a folder tree arrives byte for
// byte, in plain FTP (active) and over TLS (passive); each failure gives its code; a
// cancel ends the upload at once; a server that leaves the goodbye unanswered holds nobody.
#include "main/publishing/FtpUploader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "main/publishing/tests/FtpTestServer.h"
#include "testsupport/Ceilings.h"
#include "testsupport/Fixtures.h"

namespace fs = std::filesystem;

namespace {

using ftptest::FtpTestServer;
using ftptest::ReadFile;
using ftptest::ServerOptions;
using ftptest::WriteFile;

#define REQUIRE_FTP_SERVER()            \
    do {                                \
        REQUIRE_TOOL(ftptest::kPython); \
        REQUIRE_TOOL("openssl");        \
    } while (false)

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return bytes;
}

// A small gallery: pictures in nested folders (one folder holds only a folder), a page, a name
// that is not UTF-8 and a file of 0 bytes. Returns the files below base.
std::vector<std::string> MakeTree(const std::string& base)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", "<html>\n<body>gallery</body>\n</html>\n"},
        {"pictures/a.jpg", Noise(70000, 1)},
        {"pictures/deep/er/b.JPG", Noise(3000, 2)},
        {"caf\xe9 \xff.jpg", Noise(1500, 3)},
        {"empty.txt", ""},
    };
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        WriteFile(base + "/" + name, bytes);
        paths.push_back(base + "/" + name);
    }
    return paths;
}

class Recorder : public IFtpUploadProgress
{
public:
    void Begin(uint64_t bytes) override { total = bytes; }
    void File(const std::string& path) override { files.push_back(path); }
    void Sent(uint64_t bytes) override
    {
        sent = bytes;
        if (cancelAfter && bytes >= cancelAfter && !cancelled) {
            cancelled = true;
            cancelledAt = std::chrono::steady_clock::now();
        }
    }
    bool Cancelled() override { return cancelled; }
    void Closing() override
    {
        if (onClosing) onClosing();
        if (cancelOnClosing) cancelled = true;
    }

    uint64_t total = 0;
    uint64_t sent = 0;
    uint64_t cancelAfter = 0;
    std::atomic<bool> cancelled{false};
    std::chrono::steady_clock::time_point cancelledAt;
    std::vector<std::string> files;
    std::function<void()> onClosing;
    bool cancelOnClosing = false;
};

void Configure(CFtpUploader& uploader, const FtpTestServer& server, const std::string& password,
               const std::string& root, bool passive = true, bool allowPlain = false)
{
    uploader.SetProxy(2, "");
    uploader.SetServer("127.0.0.1", server.Port(), "ann", password, root);
    uploader.SetPassive(passive);
    uploader.SetAllowPlain(allowPlain);
}

TEST(FtpUploaderTest, RemotePathsAndTransferTypes)
{
    CFtpUploader uploader;
    uploader.SetServer("h", 21, "", "", "web");
    uploader.SetFiles({}, "/home/ann/gallery/", kFtpTransferByExtension);
    const struct
    {
        std::string local;
        std::string remote;
    } paths[] = {
        {"/home/ann/gallery/photos/a.jpg", "web/photos/a.jpg"},
        {"/home/ann/gallery//b.jpg", "web/b.jpg"},
        // Letter case makes another folder here: outside the base, straight into the root.
        {"/home/ann/Gallery/photos/a.jpg", "web/a.jpg"},
        {"/elsewhere/c d.png", "web/c d.png"},
    };
    for (const auto& p : paths) EXPECT_EQ(uploader.RemotePath(p.local), p.remote) << p.local;

    CFtpUploader rooted;
    rooted.SetServer("h", 21, "", "", "");
    rooted.SetFiles({}, "/g", 0);
    EXPECT_EQ(rooted.RemotePath("/g/x/y.jpg"), "/x/y.jpg");

    for (const char* text : {"a/PAGE.HTML", "style.css", "x.Js", "readme.txt"})
        EXPECT_TRUE(CFtpUploader::IsAsciiFile(text)) << text;
    for (const char* binary : {"a.jpg", "Makefile", "dir.html/picture", "a.html.gz"})
        EXPECT_FALSE(CFtpUploader::IsAsciiFile(binary)) << binary;
}

struct Mode
{
    const char* name;
    bool tls;
    bool passive;
};

class FtpUploadModes : public ::testing::TestWithParam<Mode>
{
};

TEST_P(FtpUploadModes, TreeArrivesByteForByteBelowANewServerRoot)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server(ServerOptions{.tls = GetParam().tls});
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string base = server.Scratch() + "/gallery";
    const std::vector<std::string> files = MakeTree(base);

    CFtpUploader uploader;
    // Plain FTP is allowed only in the plain runs: the TLS runs prove it is not needed.
    Configure(uploader, server, "secret", "/web/trip", GetParam().passive, !GetParam().tls);
    uploader.SetFiles(files, base, kFtpTransferByExtension);
    Recorder progress;
    const int result = uploader.Upload(progress);
    ASSERT_EQ(result, kFtpDone) << uploader.LastError();

    uint64_t total = 0;
    for (const std::string& file : files) {
        const std::string relative = file.substr(base.size() + 1);
        const std::string remote = server.Root() + "/web/trip/" + relative;
        ASSERT_TRUE(fs::exists(remote)) << relative;
        EXPECT_EQ(ReadFile(remote), ReadFile(file)) << relative;
        total += fs::file_size(file);
    }
    EXPECT_EQ(progress.total, total);
    EXPECT_EQ(progress.sent, total);
    EXPECT_EQ(progress.files, files);
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpUploadModes,
                         ::testing::Values(Mode{"PlainActive", false, false},
                                           Mode{"TlsPassive", true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FtpUploaderTest, ServerWithoutTlsIsRefusedUnlessPlainFtpIsAllowed)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server;
    ASSERT_TRUE(server.Running()) << server.Error();
    CFtpUploader uploader;
    Configure(uploader, server, "secret", "/");
    EXPECT_EQ(uploader.Connect(true), kFtpNotSecure);
    Configure(uploader, server, "secret", "/", true, true);
    EXPECT_EQ(uploader.Connect(true), kFtpDone) << uploader.LastError();
}

TEST(FtpUploaderTest, TlsServerWhoseCertificateIsNotTrustedIsRefused)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    testsupport::ScopedEnv untrusted(CFtpUploader::kExtraCaVariable, nullptr);
    CFtpUploader uploader;
    Configure(uploader, server, "secret", "/", true, true);
    EXPECT_EQ(uploader.Connect(true), kFtpNotSecure);
}

TEST(FtpUploaderTest, FailuresGiveTheirCodesAndLeaveLocalFilesAlone)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    FtpTestServer full(ServerOptions{.tls = true, .full = true});
    ASSERT_TRUE(full.Running()) << full.Error();
    const std::string base = server.Scratch() + "/gallery";
    const std::vector<std::string> files = MakeTree(base);

    const auto upload = [&](const FtpTestServer& to, const std::string& password, int port,
                            const std::vector<std::string>& list) {
        CFtpUploader uploader;
        Configure(uploader, to, password, "/");
        uploader.SetServer("127.0.0.1", port, "ann", password, "/");
        uploader.SetFiles(list, base, kFtpTransferByExtension);
        Recorder progress;
        return uploader.Upload(progress);
    };
    EXPECT_EQ(upload(server, "wrong", server.Port(), files), kFtpLoginRefused);
    EXPECT_EQ(upload(full, "secret", full.Port(), files), kFtpRemoteWriteFailed);
    // Nothing listens on the port of a server that has gone.
    int gonePort = 0;
    {
        FtpTestServer gone;
        ASSERT_TRUE(gone.Running()) << gone.Error();
        gonePort = gone.Port();
    }
    EXPECT_EQ(upload(server, "secret", gonePort, files), kFtpConnectFailed);
    // Only empty or missing files: nothing to send, and no connection is tried.
    EXPECT_EQ(upload(server, "secret", gonePort, {base + "/empty.txt", base + "/missing.jpg"}),
              kFtpNothingToUpload);
    // A missing file among others stops the upload as unreadable.
    EXPECT_EQ(upload(server, "secret", server.Port(), {files[1], base + "/missing.jpg"}),
              kFtpLocalReadFailed);

    const std::vector<std::string> again = MakeTree(server.Scratch() + "/check");
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFile(files[i]), ReadFile(again[i]));
}

TEST(FtpUploaderTest, TestConnectionCreatesNoRootButTheUploadDoes)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    CFtpUploader uploader;
    Configure(uploader, server, "secret", "/missing");
    EXPECT_EQ(uploader.Connect(true), kFtpFolderFailed);
    EXPECT_FALSE(fs::exists(server.Root() + "/missing"));
    EXPECT_EQ(uploader.Connect(false), kFtpDone) << uploader.LastError();
    EXPECT_TRUE(fs::is_directory(server.Root() + "/missing"));
}

TEST(FtpUploaderTest, CancelStopsTheUploadWithinASecond)
{
    REQUIRE_FTP_SERVER();
    // The server takes 200 KB a second: the 2 MB file would need ten.
    FtpTestServer server(ServerOptions{.tls = true, .slow = 200000});
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string base = server.Scratch();
    WriteFile(base + "/big.jpg", Noise(2000000, 4));
    WriteFile(base + "/next.jpg", Noise(1000, 5));

    CFtpUploader uploader;
    Configure(uploader, server, "secret", "/");
    uploader.SetFiles({base + "/big.jpg", base + "/next.jpg"}, base, kFtpTransferByExtension);
    Recorder progress;
    progress.cancelAfter = 300000;
    EXPECT_EQ(uploader.Upload(progress), kFtpCancelled);
    const auto stopped = std::chrono::steady_clock::now() - progress.cancelledAt;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stopped).count(),
              testsupport::kAtOnceCeilingMs);
    EXPECT_FALSE(fs::exists(server.Root() + "/next.jpg"));
    // The picture cut short is not on the server under its name; what arrived of it lies under
    // the hidden name it was sent as.
    EXPECT_FALSE(fs::exists(server.Root() + "/big.jpg"));
    std::error_code error;
    EXPECT_LT(fs::file_size(server.Root() + "/.big.jpg.lumbra-part", error), 2000000u);
}

// A server that leaves the goodbye (QUIT) unanswered: the upload hears Closing only once every
// file is on the server whole under its own name, and is done whether the wait for the answer
// runs out or is cancelled. The connection test and the check before the files end without a
// goodbye, so the one the server leaves unanswered is the upload's last.
TEST(FtpUploaderTest, AnUnansweredGoodbyeLeavesTheUploadDone)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server(ServerOptions{.tls = true, .silentQuit = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string base = server.Scratch() + "/gallery";
    const std::vector<std::string> files = MakeTree(base);

    fs::create_directories(server.Root() + "/web");
    CFtpUploader uploader;
    Configure(uploader, server, "secret", "/web");
    ASSERT_EQ(uploader.Connect(true), kFtpDone) << uploader.LastError();
    uploader.SetFiles(files, base, kFtpTransferByExtension);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited out");
        fs::remove_all(server.Root() + "/web");
        Recorder progress;
        progress.cancelOnClosing = cancel;
        std::vector<std::string> whole;
        progress.onClosing = [&] {
            for (const std::string& file : files)
                if (ReadFile(server.Root() + "/web" + file.substr(base.size())) == ReadFile(file))
                    whole.push_back(file);
        };
        EXPECT_EQ(uploader.Upload(progress), kFtpDone) << uploader.LastError();
        EXPECT_EQ(whole, files);
        EXPECT_EQ(uploader.FilesSent(), files.size());
        if (!cancel) {
            for (int i = 0; i < 100 && server.QuitsLeftUnanswered() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(server.QuitsLeftUnanswered(), 1) << server.Log();
        }
    }
}

TEST(FtpUploaderTest, AFileSentAgainReplacesTheOldOneOnlyOnceWhole)
{
    REQUIRE_FTP_SERVER();
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string base = server.Scratch();
    WriteFile(server.Root() + "/site/page.html", "old page\n");
    WriteFile(server.Root() + "/site/pic.jpg", "old picture");
    WriteFile(base + "/page.html", "new page\n");
    WriteFile(base + "/pic.jpg", Noise(50000, 6));

    CFtpUploader uploader;
    Configure(uploader, server, "secret", "/site");
    uploader.SetFiles({base + "/page.html", base + "/pic.jpg"}, base, kFtpTransferByExtension);
    Recorder progress;
    ASSERT_EQ(uploader.Upload(progress), kFtpDone) << uploader.LastError();
    EXPECT_EQ(ReadFile(server.Root() + "/site/page.html"), "new page\n");
    EXPECT_EQ(ReadFile(server.Root() + "/site/pic.jpg"), Noise(50000, 6));
    // No temporary name is left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(server.Root() + "/site"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"page.html", "pic.jpg"}));

    // A server that takes no file leaves the old one as it was.
    FtpTestServer full(ServerOptions{.tls = true, .full = true});
    ASSERT_TRUE(full.Running()) << full.Error();
    WriteFile(full.Root() + "/site/pic.jpg", "old picture");
    CFtpUploader refused;
    Configure(refused, full, "secret", "/site");
    refused.SetFiles({base + "/pic.jpg"}, base, kFtpTransferByExtension);
    Recorder none;
    EXPECT_EQ(refused.Upload(none), kFtpRemoteWriteFailed);
    EXPECT_EQ(ReadFile(full.Root() + "/site/pic.jpg"), "old picture");
}

}  // namespace
