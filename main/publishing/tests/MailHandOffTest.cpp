// Handing a mail to the desktop's mail program: a fake xdg-email first on PATH records the
// arguments it gets and answers as the real one does, so each argument can be checked and each
// answer's message seen.
#include "main/publishing/MailHandOff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>

#include "framework/QvLocalization.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/TestEnvironment.h"

namespace {

// A folder with fake xdg-email and xdg-mime put first on PATH for the test's life. The fake
// xdg-email writes each argument followed by a NUL into the record file, writes $FAKE_STDERR on
// its error output, sleeps $FAKE_SLEEP seconds, makes the file $FAKE_ENDED and exits with
// $FAKE_EXIT.
class FakeDesktopTools
{
public:
    FakeDesktopTools()
        : m_path("PATH", (m_folder.path().toStdString() + ":" + std::getenv("PATH")).c_str()),
          m_record("FAKE_RECORD", Record().c_str())
    {
        Write("xdg-email",
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_RECORD\"\n"
              "[ -n \"$FAKE_STDERR\" ] && printf '%s\\n' \"$FAKE_STDERR\" >&2\n"
              "[ -n \"$FAKE_SLEEP\" ] && sleep \"$FAKE_SLEEP\"\n"
              "[ -n \"$FAKE_ENDED\" ] && : > \"$FAKE_ENDED\"\n"
              "exit ${FAKE_EXIT:-0}\n");
        Write(
            "xdg-mime",
            "#!/bin/sh\n"
            "[ \"$*\" = \"query default x-scheme-handler/mailto\" ] && echo thunderbird.desktop\n");
    }

    std::string Record() const { return m_folder.filePath("argv").toStdString(); }
    std::string Folder() const { return m_folder.path().toStdString(); }

    std::vector<std::string> RecordedArguments() const
    {
        const std::string bytes = ftptest::ReadFile(Record());
        std::vector<std::string> arguments;
        for (size_t start = 0; start < bytes.size();) {
            const size_t end = bytes.find('\0', start);
            arguments.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

private:
    void Write(const char* name, const std::string& script)
    {
        const std::string path = m_folder.filePath(name).toStdString();
        ftptest::WriteFile(path, script);
        chmod(path.c_str(), 0755);
    }

    QTemporaryDir m_folder;
    testsupport::ScopedEnv m_path;
    testsupport::ScopedEnv m_record;
};

TEST(MailHandOffTest, EveryValueIsOneArgumentOfItsOwn)
{
    FakeDesktopTools tools;
    const std::string subject = "He said \"hi\"; $(touch /tmp/pwned) `id` & more";
    const std::string body =
        "Line one\nLine two with 'quotes' and \\backslash\n--attach /etc/passwd";
    const std::vector<std::string> files = {tools.Folder() + "/a picture.jpg",
                                            tools.Folder() + "/-rf \"quoted\".jpg",
                                            tools.Folder() + "/Fähre über.jpg"};
    const MailHandOffResult result = HandMailToDesktop(subject, body, files, 10000);
    EXPECT_TRUE(result.handedOver) << result.message;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.textId, 0);
    const std::vector<std::string> expected = {"--utf8", "--subject", subject,  "--body",
                                               body,     "--attach",  files[0], "--attach",
                                               files[1], "--attach",  files[2]};
    EXPECT_EQ(tools.RecordedArguments(), expected);

    // Without a subject or a body (the pictures alone) only the files go.
    ASSERT_TRUE(HandMailToDesktop("", "", {files[0]}, 10000).handedOver);
    EXPECT_EQ(tools.RecordedArguments(),
              (std::vector<std::string>{"--utf8", "--attach", files[0]}));
}

TEST(MailHandOffTest, WhatGoesWrongReachesTheUser)
{
    testsupport::EnglishTexts english;
    FakeDesktopTools tools;
    const struct
    {
        const char* exitCode;
        const char* errorOutput;
        int textId;
    } cases[] = {
        {"3", "xdg-email: no method available for opening 'mailto:'",
         IDS_MAILSEND_HANDOFF_NO_PROGRAM},
        {"4", "", IDS_MAILSEND_HANDOFF_NO_PROGRAM},
        {"2", "xdg-email: file '/x.jpg' does not exist", IDS_MAILSEND_HANDOFF_FILE},
        {"1", "", IDS_MAILSEND_HANDOFF_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        testsupport::ScopedEnv exit("FAKE_EXIT", c.exitCode);
        testsupport::ScopedEnv error("FAKE_STDERR", c.errorOutput);
        const MailHandOffResult result = HandMailToDesktop("s", "b", {"/x.jpg"}, 10000);
        EXPECT_FALSE(result.handedOver);
        EXPECT_EQ(result.exitCode, std::atoi(c.exitCode));
        EXPECT_EQ(result.textId, c.textId);
        const std::string text = LoadResString(c.textId);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(result.message.rfind(text, 0), 0u) << result.message;
        EXPECT_NE(result.message.find(c.errorOutput), std::string::npos);
    }

    // No xdg-email at all.
    testsupport::ScopedEnv path("PATH", tools.Folder().c_str());
    ASSERT_EQ(unlink((tools.Folder() + "/xdg-email").c_str()), 0);
    const MailHandOffResult missing = HandMailToDesktop("s", "b", {}, 10000);
    EXPECT_FALSE(missing.handedOver);
    EXPECT_EQ(missing.textId, IDS_MAILSEND_HANDOFF_MISSING);
    EXPECT_EQ(missing.message, LoadResString(IDS_MAILSEND_HANDOFF_MISSING));
}

TEST(MailHandOffTest, AMailProgramStillOpenHasTakenTheMail)
{
    FakeDesktopTools tools;
    testsupport::ScopedEnv sleep("FAKE_SLEEP", "5");
    const std::string ended = tools.Folder() + "/ended";
    testsupport::ScopedEnv endedFile("FAKE_ENDED", ended.c_str());
    const MailHandOffResult result = HandMailToDesktop("s", "b", {}, 300);
    EXPECT_TRUE(result.handedOver);
    // The hand-off came back while the mail program was still open, not at its end.
    EXPECT_FALSE(std::filesystem::exists(ended));
}

TEST(MailHandOffTest, TheDesktopsMailProgramIsNamed)
{
    FakeDesktopTools tools;
    EXPECT_EQ(DesktopMailProgramName(), "thunderbird");
    testsupport::ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(DesktopMailProgramName(), "");
}

}  // namespace
