/*
 * Checks the system helpers against real files, processes and Qt dialogs: random numbers, command
 * lines, starting programs, extracting resources, copying bytes and shell-style file operations.
 * Tests that touch named files each work in their own folder from Scratch, fill it with
 * WriteUtilsFile and compare the outcome through Read; the byte copy tests use unnamed temporary
 * files instead. File operations can open modal boxes that block the caller, so a test either
 * suppresses them with flags or starts a timer beforehand that clicks the answer. The widgets and
 * timers need a running QApplication.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "framework/SystemUtils.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of the helper.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the parent folders first and replaces any earlier content. The unnamed stream is closed at
// the end of its statement, so the bytes are in the file before the caller goes on.
void WriteUtilsFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Makes bytes that reveal a shifted or repeated block. The values start 7, 138, 13, and because
// 131 is odd, all 256 byte values occur before the pattern repeats. A copy that is off by fewer
// than 256 bytes therefore differs at once.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// A scratch folder per test below the private home.
std::string Scratch(const std::string& name)
{
    // Clears what an earlier run left behind; tests that count files or expect a target to be
    // absent rely on an empty start.
    const std::string dir = testsupport::PrivateHome() + "/sysutils-" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A seed fixes the whole sequence, so the first values can be compared exactly, and any change to
// the generator shows here. The loop then checks the range, 0 to 32767 with both ends allowed.
TEST(RandomNumberTest, SequenceFromStateZero)
{
    SeedRandomNumber(0);
    EXPECT_EQ(RandomNumber(), 38);
    EXPECT_EQ(RandomNumber(), 7719);
    EXPECT_EQ(RandomNumber(), 21238);
    for (int i = 0; i < 1000; ++i) {
        const int n = RandomNumber();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 32767);
    }
}

// The same seed is used twice: first one thread draws all 80000 numbers, then four threads share
// the drawing. Which thread gets which number is left to chance, so both lists are sorted before
// they are compared. Numbers repeat within the sequence, and the comparison counts repeats too, so
// a step lost or handed out twice shows up.
TEST(RandomNumberTest, ConcurrentCallersShareOneSequenceWithoutLosingSteps)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    SeedRandomNumber(12345);
    std::vector<int> expected;
    for (int i = 0; i < kThreads * kEach; ++i) expected.push_back(RandomNumber());

    SeedRandomNumber(12345);
    // All four inner lists exist before the first thread starts, and each thread appends only to
    // its own, so the test needs no lock of its own. They are read only after the joins.
    std::vector<std::vector<int>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kEach; ++i) got[t].push_back(RandomNumber());
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<int> all;
    for (const auto& part : got) all.insert(all.end(), part.begin(), part.end());
    // Every step of the sequence was handed out exactly once.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

// Only the one blank at the split is dropped. With two blanks after "net", the second stays at the
// front of the parameters.
TEST(CommandLineTest, SplitsAtTheFirstBlank)
{
    struct Case
    {
        const char* line;
        const char* program;
        const char* parameters;
    };
    const Case cases[] = {
        {"regedit /s file.reg", "regedit", "/s file.reg"},
        {"notepad", "notepad", ""},
        {"net  start stisvc", "net", " start stisvc"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto [program, parameters] = SplitCommandLine(c.line);
        EXPECT_EQ(program, c.program) << c.line;
        EXPECT_EQ(parameters, c.parameters) << c.line;
    }
}

// Blanks and tabs separate words unless they stand in quotes. Quotes are removed but do not end a
// word, so x"a b"y is the single word "xa by". An empty pair still makes an empty word, and a
// group left open runs to the end. Shell characters such as $, ; and | are ordinary text.
TEST(CommandLineTest, ParametersSplitIntoWordsWithQuoteGroups)
{
    using Words = std::vector<std::string>;
    struct Case
    {
        const char* parameters;
        Words words;
    };
    const Case cases[] = {
        {"/s file.reg", {"/s", "file.reg"}},
        {"/s /e \"/tmp/my file.reg\" HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra",
         {"/s", "/e", "/tmp/my file.reg", "HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra"}},
        {"  a\t b  ", {"a", "b"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\" z", {"", "z"}},
        {"\"unterminated group", {"unterminated group"}},
        {"$(rm -rf x); `y` | z", {"$(rm", "-rf", "x);", "`y`", "|", "z"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitParameters(c.parameters), c.words) << c.parameters;
}

// The result says nothing about success: a program that exits with an error and one that does not
// exist both give true. The files are looked for straight after each call, so the calls must not
// return before the program has finished.
TEST(RunProgramTest, RunsWithArgumentsAndAlwaysReportsTrue)
{
    const std::string dir = Scratch("run");
    EXPECT_TRUE(RunCommandLine("touch " + dir + "/made", true, true));
    EXPECT_TRUE(fs::exists(dir + "/made"));
    // The quotes keep the path with a blank together as one argument; without them touch would
    // make two other files.
    EXPECT_TRUE(RunProgram("touch", "\"" + dir + "/with blank\" " + dir + "/second", true, true));
    EXPECT_TRUE(fs::exists(dir + "/with blank"));
    EXPECT_TRUE(fs::exists(dir + "/second"));
    EXPECT_TRUE(RunProgram("false", "", true, true));
    EXPECT_TRUE(RunCommandLine("lumbra-no-such-program-xyz /s", true, true));
}

TEST(ExtractResourceTest, WritesTheBytesOrNothing)
{
    const std::string dir = Scratch("extract");
    const std::string payload = Pattern(5000);
    platform::ResourceBuilder builder;
    builder.Add(platform::RT_RCDATA, 301, payload);
    builder.Add("EXE", 302, "MZ program");
    // A resource that exists but holds no bytes, for the failure case further down.
    builder.Add(platform::RT_RCDATA, 303, "");
    const auto module = platform::ResourceModule::FromBytes(builder.Serialize());
    ASSERT_TRUE(module);

    EXPECT_TRUE(ExtractResourceToFile(dir + "/data.bin", 301, platform::RT_RCDATA, *module));
    EXPECT_EQ(Read(dir + "/data.bin"), payload);
    // The old content is longer than the new, so a write that did not shorten the file would leave
    // a tail behind "MZ program".
    WriteUtilsFile(dir + "/prog", "an older file that is longer than the resource");
    ASSERT_EQ(::chmod((dir + "/prog").c_str(), 0700), 0);
    EXPECT_TRUE(ExtractResourceToFile(dir + "/prog", 302, "EXE", *module));
    EXPECT_EQ(Read(dir + "/prog"), "MZ program");
    // Replacing the content keeps the mode set above, here read, write and execute for the owner.
    EXPECT_EQ(fs::status(dir + "/prog").permissions(), fs::perms::owner_all);
    // A read-only file stays as it is, even for a process that could override its rights.
    WriteUtilsFile(dir + "/locked", "keep me");
    ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0444), 0);
    EXPECT_FALSE(ExtractResourceToFile(dir + "/locked", 301, platform::RT_RCDATA, *module));
    EXPECT_EQ(Read(dir + "/locked"), "keep me");

    // Four ways to fail: an unknown id, a known id under another type, an empty resource and a
    // target folder that does not exist. None of them may leave a file, and the missing folder is
    // not created.
    EXPECT_FALSE(ExtractResourceToFile(dir + "/missing", 999, platform::RT_RCDATA, *module));
    EXPECT_FALSE(ExtractResourceToFile(dir + "/wrongtype", 301, "EXE", *module));
    EXPECT_FALSE(ExtractResourceToFile(dir + "/empty", 303, platform::RT_RCDATA, *module));
    EXPECT_FALSE(ExtractResourceToFile(dir + "/nofolder/x", 301, platform::RT_RCDATA, *module));
    for (const char* name : {"missing", "wrongtype", "empty", "nofolder"})
        EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// Gives each test a source and a target file that the system deletes when they are closed. A test
// fills the source, copies from its current position and then looks at the target as a whole.
class ByteCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_source = tmpfile();
        m_target = tmpfile();
        ASSERT_TRUE(m_source && m_target);
    }
    void TearDown() override
    {
        fclose(m_source);
        fclose(m_target);
    }
    void Fill(const std::string& bytes)
    {
        fwrite(bytes.data(), 1, bytes.size(), m_source);
        // Takes the source back to its start so that copying begins at the first byte. C also
        // demands a flush or a repositioning between writing to a stream and reading from it.
        rewind(m_source);
    }
    std::string TargetBytes()
    {
        // Flushes and rewinds before reading, which the C library needs after a write. The result
        // is the whole target, wherever the copy left its position.
        fflush(m_target);
        rewind(m_target);
        std::string bytes;
        char buffer[1024];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, m_target)) > 0) bytes.append(buffer, n);
        return bytes;
    }
    FILE* m_source = nullptr;
    FILE* m_target = nullptr;
};

TEST_F(ByteCopyTest, CopiesTheCountFromTheCurrentPosition)
{
    const std::string bytes = Pattern(10100);
    Fill(bytes);
    // Leaves exactly 10000 of the 10100 bytes, so the copy ends right at the end of the file
    // without failing.
    fseek(m_source, 100, SEEK_SET);
    EXPECT_TRUE(CopyFileBytes(m_source, m_target, 10000));
    EXPECT_EQ(TargetBytes(), bytes.substr(100));
    // Copying nothing succeeds, even with the source at its end.
    EXPECT_TRUE(CopyFileBytes(m_source, m_target, 0));
}

// Copying goes in blocks of 4096 bytes, and a block that cannot be filled is not written. Of the
// 5000 bytes, the first 4096 arrive and the remaining 904 are dropped when the call fails.
TEST_F(ByteCopyTest, EarlyEndFailsAndKeepsTheWholeBlocks)
{
    const std::string bytes = Pattern(5000);
    Fill(bytes);
    EXPECT_FALSE(CopyFileBytes(m_source, m_target, 10000));
    EXPECT_EQ(TargetBytes(), bytes.substr(0, 4096));
    EXPECT_FALSE(CopyFileBytes(nullptr, m_target, 1));
}

TEST_F(ByteCopyTest, FileToStreamAndBack)
{
    const std::string bytes = Pattern(9000);
    Fill(bytes);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(CopyFileToStream(m_source, buffer, 9000));
    EXPECT_EQ(buffer.data().toStdString(), bytes);

    // From 1000, the 8000 bytes asked for reach exactly to the end of the 9000.
    buffer.seek(1000);
    EXPECT_TRUE(CopyStreamToFile(buffer, m_target, 8000));
    EXPECT_EQ(TargetBytes(), bytes.substr(1000));

    // Only 1000 bytes are left from here, fewer than the 2000 asked for.
    buffer.seek(8000);
    EXPECT_FALSE(CopyStreamToFile(buffer, m_target, 2000));
    // With the source back at its start there is enough to read, so the failure can only come from
    // the stream that does not accept writes.
    rewind(m_source);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(CopyFileToStream(m_source, readOnly, 10));
}

TEST(ShellFileOperationTest, CopyWithCollisionMapAndOwnerEnabledAfterwards)
{
    const std::string dir = Scratch("shellcopy");
    WriteUtilsFile(dir + "/src/a.jpg", "new");
    WriteUtilsFile(dir + "/dst/a.jpg", "old");
    QWidget owner;
    std::map<std::string, std::string> names;
    // The target name is taken, so the copy gets a number, and the map tells the caller under
    // which name each source ended up.
    EXPECT_TRUE(ShellFileOperation(FO_COPY, {dir + "/src/a.jpg"}, dir + "/dst",
                                   FOF_RENAMEONCOLLISION | FOF_SILENT, &owner, &names));
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(Read(dir + "/dst/a (2).jpg"), "new");
    const std::map<std::string, std::string> expected = {
        {dir + "/src/a.jpg", dir + "/dst/a (2).jpg"}};
    EXPECT_EQ(names, expected);
}

TEST(ShellFileOperationTest, PairsMoveWithProgressDialogAndDeleteToTrash)
{
    const std::string dir = Scratch("shellpairs");
    WriteUtilsFile(dir + "/src/a.jpg", Pattern(700000));
    WriteUtilsFile(dir + "/src/b.jpg", "b");
    // Each source has its own full target path, and the folders out/one and out/two do not exist
    // yet; the move has to make them.
    const std::map<std::string, std::string> pairs = {
        {dir + "/src/a.jpg", dir + "/out/one/a.jpg"},
        {dir + "/src/b.jpg", dir + "/out/two/b.jpg"},
    };
    // Not silent: the progress dialog runs on the offscreen platform.
    EXPECT_TRUE(ShellFileOperationPairs(
        FO_MOVE, pairs, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI, nullptr));
    EXPECT_EQ(Read(dir + "/out/one/a.jpg"), Pattern(700000));
    EXPECT_EQ(Read(dir + "/out/two/b.jpg"), "b");
    EXPECT_FALSE(fs::exists(dir + "/src/a.jpg"));

    // Deleting uses only the source of a pair, so the target stays empty.
    const std::map<std::string, std::string> doomed = {{dir + "/out/two/b.jpg", ""}};
    EXPECT_TRUE(ShellFileOperationPairs(FO_DELETE, doomed,
                                        FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_SILENT, nullptr));
    EXPECT_FALSE(fs::exists(dir + "/out/two/b.jpg"));
}

// A missing source and the operation codes 0 and 7 are refused. The flags keep the error box away,
// which nobody here would close.
TEST(ShellFileOperationTest, FailuresReturnFalse)
{
    const std::string dir = Scratch("shellfail");
    EXPECT_FALSE(
        ShellFileOperation(FO_COPY, {dir + "/none"}, dir, FOF_SILENT | FOF_NOERRORUI, nullptr));
    EXPECT_FALSE(ShellFileOperation(0, {dir}, dir, FOF_SILENT | FOF_NOERRORUI, nullptr));
    EXPECT_FALSE(ShellFileOperation(7, {dir}, dir, FOF_SILENT | FOF_NOERRORUI, nullptr));
}

// The file operation blocks inside the box's own event loop, and the timer keeps firing in that
// loop. Each tick looks for an open message box and clicks No. Declining the replacement is not an
// error: the call still returns true.
TEST(ShellFileOperationTest, ReplaceQuestionAnsweredNoKeepsTheTarget)
{
    const std::string dir = Scratch("shellask");
    WriteUtilsFile(dir + "/src/a.txt", "new");
    WriteUtilsFile(dir + "/dst/a.txt", "old");
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++asked;
            box->button(QMessageBox::No)->click();
        }
    });
    // Must run before the operation, since the next line does not return until the question is
    // answered.
    answer.start(10);
    EXPECT_TRUE(ShellFileOperation(FO_COPY, {dir + "/src/a.txt"}, dir + "/dst",
                                   FOF_SILENT | FOF_NOERRORUI, nullptr));
    answer.stop();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Read(dir + "/dst/a.txt"), "old");
}

// A name that Qt's automatic text format would take for markup is shown as written in every
// question and error of a file operation.
TEST(ShellFileOperationTest, QuestionsAndErrorsShowNamesAsWritten)
{
    const std::string dir = Scratch("shellnames");
    const std::string name = "<h1>x.jpg";
    WriteUtilsFile(dir + "/src/" + name, "new");
    WriteUtilsFile(dir + "/dst/" + name, "old");
    struct Case
    {
        const char* what;
        std::function<bool()> run;
        QMessageBox::StandardButton answer;
    };
    // Each case leads to one kind of box. The first three leave out the flag that would suppress
    // their question; the last leaves out FOF_NOERRORUI, so the error box appears and is closed
    // with Ok. The cases share the same two files, which stay in place for the next case because
    // the answers are No.
    const std::vector<Case> cases = {
        {"replace",
         [&] {
             return ShellFileOperation(FO_COPY, {dir + "/src/" + name}, dir + "/dst",
                                       FOF_SILENT | FOF_NOERRORUI, nullptr);
         },
         QMessageBox::No},
        {"create folder",
         [&] {
             return ShellFileOperation(FO_COPY, {dir + "/src/" + name}, dir + "/<h1>new/",
                                       FOF_SILENT | FOF_NOERRORUI, nullptr);
         },
         QMessageBox::No},
        {"delete",
         [&] {
             return ShellFileOperation(FO_DELETE, {dir + "/dst/" + name}, std::string(),
                                       FOF_SILENT | FOF_NOERRORUI, nullptr);
         },
         QMessageBox::No},
        {"error",
         [&] {
             return ShellFileOperation(FO_COPY, {dir + "/src/<h1>missing.jpg"}, dir + "/dst",
                                       FOF_SILENT | FOF_NOCONFIRMMKDIR, nullptr);
         },
         QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<Qt::TextFormat, QString>> shown;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A tick may come before the box is open; the next one tries again.
            if (!box) return;
            // This is the object name Qt gives the label with the main text of a message box. The
            // label is asked because it is what draws the text, and its format decides whether
            // markup is interpreted.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            shown.emplace_back(label->textFormat(), label->text());
            box->button(c.answer)->click();
        });
        answer.start(10);
        (void)c.run();
        answer.stop();
        // Exactly one box per case; none would mean the question was skipped, and more would mean
        // another one followed.
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].first, Qt::PlainText) << c.what;
        // The tag must still be there literally, neither removed nor turned into an entity.
        EXPECT_TRUE(shown[0].second.contains(QStringLiteral("<h1>")))
            << c.what << ": " << shown[0].second.toStdString();
    }
    // Every question was answered No: nothing was replaced, made or deleted.
    EXPECT_EQ(Read(dir + "/dst/" + name), "old");
    EXPECT_FALSE(fs::exists(dir + "/<h1>new"));
}

// The expected value comes from the running process, so the test holds for root and for ordinary
// users.
TEST(ElevationTest, IsElevatedMeansEffectiveRoot) { EXPECT_EQ(IsElevated(), geteuid() == 0); }

}  // namespace
