/*
 * Tests the Zenphoto client and its naming helpers. The helpers are plain functions checked by
 * value. The client tests start a local HTTPS gallery, send real requests and compare the returned
 * status. One of them also reads the server's request log, so the order of its calls matters. The
 * fixture's FTP server has to be running first, since the gallery server uses its certificate.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "main/publishing/ZenphotoUpload.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "main/publishing/tests/ZenphotoTestServer.h"
#include "testsupport/Fixtures.h"

namespace fs = std::filesystem;
using zenphototest::ZenphotoTestServer;

TEST(ZenphotoNames, AddressesFolderNamesAndFormValues)
{
    // https unless the user typed http; the parts are joined as they stand.
    EXPECT_EQ(ZenphotoAdminAddress("example.org", "zenphoto"),
              "https://example.org/zenphoto/zen/admin.php");
    EXPECT_EQ(ZenphotoAdminAddress("example.org/", "zp"), "https://example.org//zp/zen/admin.php");
    EXPECT_EQ(ZenphotoAdminAddress("http://example.org", "zp"),
              "http://example.org/zp/zen/admin.php");
    // Letters are lowered and blanks dropped, while digits stay.
    EXPECT_EQ(ZenphotoFolderFromTitle("My Summer Trip 2026"), "mysummertrip2026");
    EXPECT_EQ(ZenphotoFormValue("ann&bob"), "ann%26bob");
    EXPECT_EQ(ZenphotoFormValue("two words"), "two+words");
    // Each UTF-8 byte is escaped separately with lower-case hex digits; the plain "t" passes
    // through.
    EXPECT_EQ(ZenphotoFormValue("\xc3\xa9t\xc3\xa9"), "%c3%a9t%c3%a9");
    // These names are empty, point at a folder itself or its parent, or contain a separator. In
    // the last one the line break would end an FTP command line and make the rest a command of its
    // own.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\r\nDELE x"})
        EXPECT_FALSE(IsValidZenphotoFolder(bad)) << bad;
    EXPECT_TRUE(IsValidZenphotoFolder("summer.2026"));
}

class ZenphotoClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL(ftptest::kPython);
        REQUIRE_TOOL("openssl");
        // The FTP test server makes the certificate both servers use, and has it trusted.
        m_ftp = std::make_unique<ftptest::FtpTestServer>(ftptest::ServerOptions{.tls = true});
        ASSERT_TRUE(m_ftp->Running()) << m_ftp->Error();
        // The album folder must exist before a test hands it to its gallery server.
        fs::create_directories(Albums());
    }
    std::string Albums() const { return m_folder.Path("albums"); }
    std::string Log() const { return m_folder.Path("requests.log"); }

    gallerytest::Folder m_folder;
    // A pointer, because the server can start only in SetUp, after the tools are checked.
    std::unique_ptr<ftptest::FtpTestServer> m_ftp;
};

TEST_F(ZenphotoClientTest, EachAnswerOfTheGalleryIsTold)
{
    ZenphotoTestServer server(Albums(), Log());
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string admin = ZenphotoAdminAddress(server.Address(), "zp");

    // Without a login the gallery refuses the administration requests.
    CZenphotoClient stranger(admin);
    EXPECT_EQ(stranger.SaveAlbum("a", "A", "").status, ZenphotoStatus::LoginRefused);
    EXPECT_EQ(stranger.Login("admin", "wrong").status, ZenphotoStatus::LoginRefused);

    CZenphotoClient client(admin);
    ASSERT_EQ(client.Login("admin", "secret").status, ZenphotoStatus::Done);
    // An album that is not there counts as deleted, but cannot be saved.
    EXPECT_EQ(client.DeleteAlbum("missing").status, ZenphotoStatus::Done);
    EXPECT_EQ(client.SaveAlbum("missing", "M", "").status, ZenphotoStatus::AlbumMissing);
    // The server takes sub-folders as albums, so creating one on disk is enough to make "trip"
    // exist.
    fs::create_directories(Albums() + "/trip");
    EXPECT_EQ(client.SaveAlbum("trip", "Trip & more", "caf\xc3\xa9").status, ZenphotoStatus::Done);
    EXPECT_EQ(client.DeleteAlbum("trip").status, ZenphotoStatus::Done);
    EXPECT_FALSE(fs::exists(Albums() + "/trip"));

    const auto requests = server.Requests();
    // One request per client call, refused ones included. The indexes below follow the call order:
    // 0 and 1 are the stranger's, 2 is the good login, 3 to 6 are the album calls.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[1].body, "login=1&redirect=/zen/admin.php&user=admin&pass=wrong");
    EXPECT_EQ(requests[2].path, "/zp/zen/admin.php");
    EXPECT_FALSE(requests[2].cookie);
    // The login itself goes out without a cookie; the client keeps the one it receives and sends
    // it from then on.
    EXPECT_TRUE(requests[3].cookie);
    // Deleting names the album in the query, whereas saving puts it in the form body.
    EXPECT_EQ(requests[3].query, "page=edit&action=deletealbum&album=missing");
    EXPECT_EQ(requests[5].query, "page=edit&action=save");
    EXPECT_EQ(requests[5].body,
              "album=trip&albumtitle=Trip+%26+more&albumdesc=caf%c3%a9&albumplace=&totalimages=-1");
}

TEST_F(ZenphotoClientTest, FailuresWithoutAnAnswerOrWithAnErrorAreNotSuccesses)
{
    ZenphotoTestServer failing(Albums(), Log(), true);
    ASSERT_TRUE(failing.Running()) << failing.Error();
    // The album exists, so the failed save can't be mistaken for a missing album.
    fs::create_directories(Albums() + "/trip");
    CZenphotoClient client(ZenphotoAdminAddress(failing.Address(), "zp"));
    ASSERT_EQ(client.Login("admin", "secret").status, ZenphotoStatus::Done);
    const ZenphotoAnswer error = client.SaveAlbum("trip", "T", "");
    EXPECT_EQ(error.status, ZenphotoStatus::ServerError);
    EXPECT_EQ(error.code, 500);

    // Plain HTTP to the HTTPS port (which ends the connection without a word), an untrusted
    // certificate, and a cancel.
    const std::string port = std::to_string(failing.Port());
    EXPECT_EQ(CZenphotoClient(ZenphotoAdminAddress("http://127.0.0.1:" + port, "zp"))
                  .Login("admin", "secret")
                  .status,
              ZenphotoStatus::ClosedAtOnce);
    // Copied into a string because unsetenv may invalidate the pointer from getenv. The variable
    // must be set at this point, as a string can't be built from null.
    const std::string ca = std::getenv(CFtpUploader::kExtraCaVariable);
    unsetenv(CFtpUploader::kExtraCaVariable);
    const ZenphotoAnswer untrusted =
        CZenphotoClient(ZenphotoAdminAddress(failing.Address(), "zp")).Login("admin", "secret");
    // Restored before the results are checked: the environment belongs to the whole process, and
    // later connections need the certificate trusted again.
    setenv(CFtpUploader::kExtraCaVariable, ca.c_str(), 1);
    EXPECT_EQ(untrusted.status, ZenphotoStatus::ConnectFailed);
    EXPECT_FALSE(untrusted.error.empty());
    CZenphotoClient cancelled(ZenphotoAdminAddress(failing.Address(), "zp"));
    // Asks to cancel from the first query on, so the login ends as cancelled although the server
    // is up.
    cancelled.SetCancel([] { return true; });
    EXPECT_EQ(cancelled.Login("admin", "secret").status, ZenphotoStatus::Cancelled);
}
