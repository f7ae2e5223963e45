// The registry hives: value round trips through the file, hand-written files, key handles,
// export and import, damaged files, file rights, and several processes sharing a hive.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "testsupport/Ceilings.h"
#include "testsupport/TestEnvironment.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string and no failure, so a comparison with text
// also fails when the file is missing.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates missing parent folders and replaces the old content. The stream is a temporary, so the
// file is flushed and closed when the statement ends and a read right after it sees all bytes.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the permission bits together with setuid, setgid and sticky; the mask drops the file type.
// stat follows links, so a link yields the mode of its target. When stat fails, the zeroed struct
// makes the result 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Runs body in a child process; the child's exit code is body's result.
int RunInChild(const std::function<int()>& body)
{
    // The child starts with a copy of this process's memory, and a failed expectation in it would
    // not reach the parent's test result. Bodies therefore report by number, and those that use
    // the registry reset the cache first.
    const pid_t pid = ::fork();
    // _exit ends the child here, without running exit handlers or flushing buffers copied from the
    // parent, and it never returns into the test code.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts as 128, so a crash cannot pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Every test gets hives of its own, in folders that do not exist yet.
class RegistryTest : public ::testing::Test
{
protected:
    // The variables are set before the cache is reset, so that the hives are looked for under the
    // new folder. Problems still waiting from before are taken and dropped, because tests count
    // the problems they cause themselves.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name keeps the folders of different tests apart, and remove_all clears what
        // an earlier run left there.
        m_base = testsupport::PrivateHome() + "/registry-" + info->name();
        fs::remove_all(m_base);
        for (const char* name : {"XDG_CONFIG_HOME", "LUMBRA_MACHINE_REGISTRY"})
            m_saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        setenv("XDG_CONFIG_HOME", (m_base + "/config").c_str(), 1);
        setenv("LUMBRA_MACHINE_REGISTRY", (m_base + "/machine").c_str(), 1);
        ResetRegistryCache();
        TakeRegHiveProblems();
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
        ResetRegistryCache();
    }

    // Put together from m_base and not asked from the registry code, so that comparing it with
    // RegHiveFile is a real check.
    std::string UserFile() const { return m_base + "/config/dravelux/registry/HKCU.reg"; }

    // Root of the test's files: the user's hive lies below config, the HKLM and HKCR hives in
    // machine.
    std::string m_base;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// Quotes, backslashes, line breaks, control bytes, bytes that are not UTF-8, a zero byte.
const char kTrickyText[] = "say \"hi\" C:\\dir\\ line\r\nnext\ttab\x01 \xff\xfe end\0z";

// The order counts, since ValueNames is compared with it. The empty name is a key's default value.
// The tricky text is built with its length, sizeof minus one, because a plain C string would end
// at its zero byte. "Short dword" has three bytes where a dword needs four, and "Odd type" carries
// a type number without a name here; both must come back unchanged.
const std::vector<std::pair<std::string, RegValue>>& EveryKindOfValue()
{
    static const std::vector<std::pair<std::string, RegValue>> values = {
        {"", RegValue::String("the default")},
        {"Text", RegValue::String("Grüße, 日本語, 🎞")},
        {"Tricky \"name\" with \\ and\nline",
         RegValue::String(std::string(kTrickyText, sizeof kTrickyText - 1))},
        {"Expand", RegValue::String("%HOME%/Bilder ü", REG_EXPAND_SZ)},
        {"Binary", RegValue::Binary(std::string(300, '\x5a') + std::string("\0\xff", 2))},
        {"Dword", RegValue::Dword(0xDEADBEEF)},
        {"Qword", RegValue::Qword(0x0123456789ABCDEFull)},
        {"Multi", RegValue::MultiString({"one", "zwei ü", "🎞"})},
        {"Odd type", RegValue{0x1234, std::string("\0\x01\x02", 3)}},
        {"None", RegValue{REG_NONE, {}}},
        {"Short dword", RegValue{REG_DWORD, "abc"}},
        {"ÄRGER", RegValue::Dword(7)},
    };
    return values;
}

// Writes every value through one handle, drops the cache and reads through a second handle, so the
// answers must come from the file. Afterwards the text of the file itself is checked.
TEST_F(RegistryTest, EveryValueTypeSurvivesTheFile)
{
    RegKey key = RegKey::Create(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra\\Transfer");
    ASSERT_TRUE(key.IsValid());
    for (const auto& [name, value] : EveryKindOfValue())
        ASSERT_TRUE(key.SetValue(name, value)) << name;
    EXPECT_EQ(RegHiveFile(RegRoot::CurrentUser), UserFile());

    ResetRegistryCache();
    // The path is spelled in another case than at creation and must still lead to the same key.
    const RegKey reread =
        RegKey::Open(RegRoot::CurrentUser, "SOFTWARE\\Dravelux.\\LUMBRA\\transfer");
    ASSERT_TRUE(reread.IsValid());
    std::vector<std::string> names;
    for (const auto& [name, value] : EveryKindOfValue()) {
        names.push_back(name);
        EXPECT_EQ(reread.QueryValue(name), value) << name;
    }
    // Compares the order as well: values come back as they were first set, not sorted.
    EXPECT_EQ(reread.ValueNames(), names);
    // Names meet whatever their case, also beyond ASCII.
    EXPECT_EQ(reread.QueryValue("ärger"), RegValue::Dword(7));
    EXPECT_EQ(reread.QueryValue("TEXT")->ToString(), "Grüße, 日本語, 🎞");
    EXPECT_EQ(reread.QueryValue("Qword")->ToQword(), 0x0123456789ABCDEFull);
    EXPECT_EQ(reread.QueryValue("Multi")->ToMultiString(),
              (std::vector<std::string>{"one", "zwei ü", "🎞"}));
    // Three bytes are no dword, so the conversion gives nothing, although the raw value itself
    // survived.
    EXPECT_EQ(reread.QueryValue("Short dword")->ToDword(), std::nullopt);

    // The file speaks the standard syntax.
    const std::string text = ReadBytes(UserFile());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0u);
    // Numbers in hex lists stand lowest byte first, so 0x0123456789ABCDEF begins with ef,cd. In
    // "Multi" the text "one" is 6f,00,6e,00,65,00 in UTF-16, 00,00 ends it and 7a,00 is the z of
    // the next one. That sample stops early because the rest of the list may continue on another
    // line.
    for (const char* line :
         {"[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Transfer]\n", "@=\"the default\"\n",
          "\"Dword\"=dword:deadbeef\n", "\"Qword\"=hex(b):ef,cd,ab,89,67,45,23,01\n",
          "\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,7a,00", "\"Odd type\"=hex(1234):00,01,02\n",
          "\"None\"=hex(0):\n", "\"Text\"=\"Grüße, 日本語, 🎞\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Long hex lists are wrapped as regedit wraps them.
    EXPECT_NE(text.find("5a,5a,\\\n  5a,"), std::string::npos);
    // Goes through the text line by line; only lines ending in a backslash, the continued ones,
    // have a limit, which counts that backslash. For an empty line the character before its end is
    // the previous line break, so it is passed over.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        if (text[end - 1] == '\\') {
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
}

// Covers spellings a person may use: a short root name, comments, indented lines, upper-case HEX
// and lists continued at different depths. The same text is then read in three encodings and must
// give the same values.
TEST_F(RegistryTest, HandWrittenFileIsReadAsItStands)
{
    const std::string text =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; written by hand\n"
        "[HKCU\\Software\\dravelux.\\lumbra\\Transfer]\n"
        "\"Auto Download\"=dword:00000001\n"
        "\"Destination\"=\"/home/me/Pictures\"\n"
        "  ; a comment inside a key\n"
        "\"Folders\"=hex(7):61,00,2f,00,62,00,00,00,fc,00,00,00,\\\n"
        "  00,00\n"
        "\"Blob\"=HEX:01,02,\\\n"
        "    03\n"
        "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Transfer\\Sub]\n"
        "@=\"x\"\n";
    const QString qtext = QString::fromUtf8(text.c_str());
    std::string utf16("\xff\xfe");
    // QString holds UTF-16 in the machine's byte order, which on a little-endian machine fits the
    // FF FE mark put in front. Each unit has two bytes, hence the doubled size.
    utf16.append(reinterpret_cast<const char*>(qtext.utf16()), qtext.size() * 2);
    std::string crlf = text;
    // Stepping by 2 passes the inserted pair; a step of 1 would land on the same line feed again
    // and never end.
    for (size_t pos = 0; (pos = crlf.find('\n', pos)) != std::string::npos; pos += 2)
        crlf.replace(pos, 1, "\r\n");

    // Plain UTF-8 with line feeds, UTF-8 with a byte order mark and CRLF, and UTF-16 with its
    // mark.
    for (const std::string& bytes : {text, "\xEF\xBB\xBF" + crlf, utf16}) {
        WriteBytes(UserFile(), bytes);
        ResetRegistryCache();
        const RegKey key =
            RegKey::Open(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra\\Transfer");
        ASSERT_TRUE(key.IsValid());
        EXPECT_EQ(key.QueryValue("Auto Download")->ToDword(), 1u);
        EXPECT_EQ(key.QueryValue("destination"), RegValue::String("/home/me/Pictures"));
        // 61,00,2f,00,62,00 is "a/b" and 00,00 ends it; fc,00 is "ü" with its own 00,00; the last
        // 00,00, on the continuation line, closes the list.
        EXPECT_EQ(key.QueryValue("Folders")->ToMultiString(),
                  (std::vector<std::string>{"a/b", "ü"}));
        EXPECT_EQ(key.QueryValue("Blob"), RegValue::Binary("\x01\x02\x03"));
        EXPECT_EQ(key.QueryValue("Path"), RegValue::String("%HOME%", REG_EXPAND_SZ));
        EXPECT_EQ(key.OpenSubKey("SUB").QueryValue(""), RegValue::String("x"));
        // An empty list shows that the file was accepted and not set aside as damaged.
        EXPECT_TRUE(TakeRegHiveProblems().empty());
    }

    // The old header with single-byte texts in hex(2).
    WriteBytes(UserFile(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"P\"=hex(2):41,42,00\r\n");
    ResetRegistryCache();
    // Under this header 41,42,00 are three single-byte characters, "AB" and the end mark; taken as
    // UTF-16 pairs they would give another text.
    EXPECT_EQ(RegKey::Open(RegRoot::CurrentUser, "A").QueryValue("P"),
              RegValue::String("AB", REG_EXPAND_SZ));
}

TEST_F(RegistryTest, KeysEnumerateInCreationOrderAndDeleteWithTheirTrees)
{
    RegKey top = RegKey::Create(RegRoot::CurrentUser, "Software\\Order");
    for (const char* name : {"b", "A", "c"}) ASSERT_TRUE(top.CreateSubKey(name).IsValid());
    // "a" meets the existing key "A", so no fourth key appears in the list below, and Deep and the
    // key under it are created in one call.
    ASSERT_TRUE(top.CreateSubKey("a\\Deep\\Deeper").IsValid());
    for (const char* name : {"z", "Y", "x"}) ASSERT_TRUE(top.SetValue(name, RegValue::Dword(1)));
    // Setting again keeps the place and the first case; deleting ignores case.
    ASSERT_TRUE(top.SetValue("Z", RegValue::Dword(2)));
    // From z, Y, x this takes out Y. Setting y again puts it at the end, which gives z, x, y,
    // while "Z" only changed the value of z to 2.
    ASSERT_TRUE(top.DeleteValue("y"));
    // Deleting what is already gone reports false, so a caller can tell whether something was
    // removed.
    EXPECT_FALSE(top.DeleteValue("y"));
    ASSERT_TRUE(top.SetValue("y", RegValue::Dword(3)));
    EXPECT_EQ(top.ValueNames(), (std::vector<std::string>{"z", "x", "y"}));
    EXPECT_EQ(top.QueryValue("z")->ToDword(), 2u);
    EXPECT_EQ(top.SubKeyNames(), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_EQ(top.OpenSubKey("A\\deep").SubKeyNames(), (std::vector<std::string>{"Deeper"}));

    // A handle to a key deleted through another handle fails from then on.
    RegKey deep =
        RegKey::Open(RegRoot::CurrentUser, "Software\\Order\\A\\Deep", RegAccess::ReadWrite);
    // Shows that the handle works before the delete, so that the refusals below come from the
    // missing key and not from its access rights.
    ASSERT_TRUE(deep.SetValue("v", RegValue::String("x")));
    ASSERT_TRUE(top.DeleteSubKeyTree("a"));
    EXPECT_FALSE(top.DeleteSubKeyTree("a"));
    EXPECT_FALSE(deep.Exists());
    EXPECT_FALSE(deep.SetValue("v", RegValue::String("y")));
    EXPECT_FALSE(deep.QueryValue("v"));
    EXPECT_FALSE(deep.CreateSubKey("again").IsValid());
    EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, "Software\\Order\\A").IsValid());
    EXPECT_EQ(top.SubKeyNames(), (std::vector<std::string>{"b", "c"}));

    // A read-only handle does not write; an empty sub path clears the key but keeps it.
    RegKey readOnly = RegKey::Open(RegRoot::CurrentUser, "Software\\Order");
    // Open without an access argument gives a handle for reading, even where the process may write
    // the file.
    EXPECT_FALSE(readOnly.SetValue("w", RegValue::Dword(1)));
    EXPECT_FALSE(readOnly.CreateSubKey("w").IsValid());
    ASSERT_TRUE(top.DeleteSubKeyTree(""));
    EXPECT_TRUE(top.Exists());
    EXPECT_TRUE(top.ValueNames().empty());
    EXPECT_TRUE(top.SubKeyNames().empty());
}

// Exports a tree, deletes it, imports the text and exports again. The second half applies a text
// with deletions and entries for two roots, then a row of malformed ones.
TEST_F(RegistryTest, ExportThenImportRestoresTheTree)
{
    RegKey root = RegKey::Create(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra");
    for (const auto& [name, value] : EveryKindOfValue()) ASSERT_TRUE(root.SetValue(name, value));
    ASSERT_TRUE(root.CreateSubKey("Empty").IsValid());
    ASSERT_TRUE(root.CreateSubKey("General\\Inner").SetValue("n", RegValue::Dword(5)));
    ASSERT_TRUE(root.CreateSubKey("Camera").SetValue("m", RegValue::String("v")));

    // The path is asked for in another case, but the section names in the export keep the case the
    // keys were created with.
    const std::string exported = ExportRegKey(RegRoot::CurrentUser, "software\\DRAVELUX.\\lumbra");
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(exported.rfind("Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra]\n",
                             0),
              0u);
    const size_t general =
        exported.find("[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\General]");
    const size_t inner = exported.find("lumbra\\General\\Inner]");
    const size_t camera = exported.find("lumbra\\Camera]");
    // Sections follow creation order, and a key's subkeys come directly after it: Empty, General,
    // General\Inner, Camera.
    EXPECT_LT(exported.find("lumbra\\Empty]"), general);
    EXPECT_LT(general, inner);
    EXPECT_LT(inner, camera);
    // A key that does not exist exports as an empty string, which the export of an existing key
    // never equals, since that has at least its header.
    EXPECT_EQ(ExportRegKey(RegRoot::CurrentUser, "Software\\Missing"), "");

    // Deletes one level above the exported key, so the import must create the parent keys again
    // too.
    ASSERT_TRUE(RegKey::Open(RegRoot::CurrentUser, "Software", RegAccess::ReadWrite)
                    .DeleteSubKeyTree("dravelux."));
    ASSERT_FALSE(RegKey::Open(RegRoot::CurrentUser, "Software\\dravelux.").IsValid());
    std::string error;
    ASSERT_TRUE(ImportRegText(exported, &error)) << error;
    ResetRegistryCache();
    // Comparing whole texts after a reread also catches changes in order, case or value type that
    // single lookups would miss.
    EXPECT_EQ(ExportRegKey(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra"), exported);

    // Deleting a key tree and a value; keys of another root in the same text.
    ASSERT_TRUE(
        ImportRegText("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[-HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\General]\r\n"
                      "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra]\r\n"
                      "\"dword\"=-\r\n"
                      "\"Added\"=dword:0000002a\r\n"
                      "[HKLM\\Software\\Classes\\.jpg]\r\n"
                      "@=\"lumbra.jpg\"\r\n",
                      &error))
        << error;
    // The old handle belonged to the key deleted above, and such a handle stays dead even if a key
    // of that name exists again, so a new one is opened.
    root = RegKey::Open(RegRoot::CurrentUser, "Software\\dravelux.\\lumbra");
    EXPECT_FALSE(root.OpenSubKey("General").IsValid());
    EXPECT_FALSE(root.QueryValue("Dword"));
    // dword:0000002a is hexadecimal, 42 in decimal.
    EXPECT_EQ(root.QueryValue("Added")->ToDword(), 42u);
    EXPECT_EQ(root.SubKeyNames(), (std::vector<std::string>{"Empty", "Camera"}));
    EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, "Software\\Classes\\.jpg").QueryValue(""),
              RegValue::String("lumbra.jpg"));

    // A malformed text changes nothing, not even the sections before the fault.
    const std::string before = ReadBytes(UserFile());
    // In turn: a byte that is not hex, no header, nine digits for a dword, half a UTF-16 unit, a
    // continuation with nothing after it, a root that is not accepted, a value before any key, an
    // unclosed name, an unknown type, the deletion of a whole root, and an empty text. In the
    // first one a valid value precedes the fault.
    for (const char* bad :
         {"Windows Registry Editor Version 5.00\n[HKCU\\New]\n\"a\"=dword:1\n"
          "\"b\"=hex:1,zz\n",
          "[HKCU\\New]\n\"a\"=dword:1\n",
          "Windows Registry Editor Version 5.00\n[HKCU\\New]\n\"a\"=dword:123456789\n",
          "Windows Registry Editor Version 5.00\n[HKCU\\New]\n\"a\"=hex(7):41\n",
          "Windows Registry Editor Version 5.00\n[HKCU\\New]\n\"a\"=hex:01,\\\n",
          "Windows Registry Editor Version 5.00\n[HKEY_USERS\\New]\n",
          "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n",
          "Windows Registry Editor Version 5.00\n[HKCU\\New]\n\"a=\"b\"\n",
          "Windows Registry Editor Version 5.00\n[HKCU\\New]\n\"a\"=str:x\n",
          "Windows Registry Editor Version 5.00\n[-HKCU]\n", ""}) {
        // Cleared so that the message of the text before cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(ImportRegText(bad, &error)) << bad;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
    EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, "New").IsValid());
    // The file must be the same byte for byte, so not even an equivalent rewrite passes.
    EXPECT_EQ(ReadBytes(UserFile()), before);
}

TEST_F(RegistryTest, DamagedFileIsSetAsideAndReported)
{
    // No header, a broken number, a well-formed text whose key belongs to another root than this
    // hive's, and zero bytes.
    const std::vector<std::string> damaged = {
        "this is no registry file\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:zz\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n",
        std::string("\0\0\0\0", 4),
    };
    // A set, so two files kept under one name would count once and make its size smaller than the
    // number of damaged files.
    std::set<std::string> keptFiles;
    for (const std::string& bytes : damaged) {
        WriteBytes(UserFile(), bytes);
        ResetRegistryCache();
        // This access loads the file. The second text does name key A, and still it is not found:
        // nothing is taken over from a damaged file, not even its readable part.
        EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, "A").IsValid());
        const auto problems = TakeRegHiveProblems();
        // Asserted, because the lines below read problems[0].
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].root, RegRoot::CurrentUser);
        EXPECT_EQ(problems[0].file, UserFile());
        EXPECT_EQ(problems[0].keptAs.rfind(UserFile() + ".damaged-", 0), 0u);
        EXPECT_NE(problems[0].message.find("line "), std::string::npos);
        // The kept file has the original bytes, so its content can still be rescued by hand.
        EXPECT_EQ(ReadBytes(problems[0].keptAs), bytes);
        EXPECT_FALSE(fs::exists(UserFile()));
        keptFiles.insert(problems[0].keptAs);
        // The hive starts empty and works.
        ASSERT_TRUE(RegKey::Create(RegRoot::CurrentUser, "A").SetValue("x", RegValue::Dword(1)));
    }
    // Damaged files set aside within the same second each keep their own name.
    EXPECT_EQ(keptFiles.size(), damaged.size());
    // Taking the problems empties the list, and the writes to the fresh hives added no new ones.
    EXPECT_TRUE(TakeRegHiveProblems().empty());
}

// A hive kept as a link (a dotfile) stays a link: reading, writing, a damaged file set aside
// and a dotfile that is not there yet all change the file the link names.
TEST_F(RegistryTest, AHiveKeptAsALinkStaysALink)
{
    const std::string dotfile = m_base + "/dotfiles/HKCU.reg";
    // The link lies in config/dravelux/registry, three folders below m_base, so three steps up
    // lead back to it.
    const std::string relative = "../../../dotfiles/HKCU.reg";
    fs::create_directories(m_base + "/dotfiles");
    fs::create_directories(fs::path(UserFile()).parent_path());
    fs::create_symlink(relative, UserFile());
    // symlink_status looks at the link itself and not at its target. The target's text is compared
    // as well, so a link replaced by one with another path, such as an absolute one, fails too.
    const auto stillALink = [&] {
        return fs::is_symlink(fs::symlink_status(UserFile())) &&
               fs::read_symlink(UserFile()).string() == relative;
    };
    struct Case
    {
        const char* what;
        const char* dotfileText;  // null: the link dangles
        bool damaged;
    };
    const Case cases[] = {
        {"dotfile written by hand",
         "Windows Registry Editor Version "
         "5.00\n\n[HKEY_CURRENT_USER\\Keep]\n\"x\"=dword:00000007\n",
         false},
        {"dangling link", nullptr, false},
        {"damaged dotfile", "no registry file\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The link itself stays from one case to the next; without its target it dangles, which is
        // the second case as it stands.
        fs::remove(dotfile);
        if (c.dotfileText) {
            WriteBytes(dotfile, c.dotfileText);
            ::chmod(dotfile.c_str(), 0644);
        }
        // Dropped after the dotfile was changed, so that the next open reads the new content and
        // not what the case before left in memory.
        ResetRegistryCache();
        // A start reads the settings and writes some back.
        const RegValue kept =
            RegKey::Open(RegRoot::CurrentUser, "Keep").QueryValue("x").value_or(RegValue::Dword(0));
        // Only the readable dotfile holds the 7. With a dangling link or a damaged file the key is
        // missing, and value_or supplies 0.
        EXPECT_EQ(kept.ToDword(), c.dotfileText && !c.damaged ? 7u : 0u);
        const auto problems = TakeRegHiveProblems();
        ASSERT_EQ(problems.size(), c.damaged ? 1u : 0u);
        if (c.damaged) {
            // The damaged file is kept beside the dotfile, and the link waits for the new one.
            EXPECT_EQ(problems[0].keptAs.rfind(dotfile + ".damaged-", 0), 0u) << problems[0].keptAs;
            EXPECT_EQ(ReadBytes(problems[0].keptAs), c.dotfileText);
        }
        EXPECT_TRUE(stillALink());
        ASSERT_TRUE(
            RegKey::Create(RegRoot::CurrentUser, "Software").SetValue("y", RegValue::Dword(9)));
        EXPECT_TRUE(stillALink());
        EXPECT_NE(ReadBytes(dotfile).find("\"y\"=dword:00000009"), std::string::npos);
        // Two of the cases set 0644 on the dotfile beforehand, so this also shows that a save
        // narrows the rights of an existing file.
        EXPECT_EQ(ModeOf(dotfile), 0600u);
        // Another process sees the value through the link.
        EXPECT_EQ(RunInChild([] {
                      // The child inherits this process's cache; without the reset it could answer
                      // from memory and prove nothing about the file.
                      ResetRegistryCache();
                      return RegKey::Open(RegRoot::CurrentUser, "Software")
                                         .QueryValue("y")
                                         .value_or(RegValue::Dword(0))
                                         .ToDword() == 9u
                                 ? 0
                                 : 1;
                  }),
                  0);
    }
    // Nothing but the link and its lock lie in the settings folder.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(UserFile()).parent_path()))
        names.insert(e.path().filename().string());
    // Damaged copies belong beside the dotfile, so one placed here, or a temporary file left over,
    // would show up as an extra name.
    EXPECT_EQ(names, (std::set<std::string>{"HKCU.reg", "HKCU.reg.lock"}));
}

// The user's hive and its folders are closed to other users, while the machine's hives can be read
// by everybody and written by their owner only. Creating a key is enough to bring the files into
// being.
TEST_F(RegistryTest, FilesAreCreatedWithTheirModes)
{
    ASSERT_TRUE(RegKey::Create(RegRoot::CurrentUser, "Software").IsValid());
    EXPECT_EQ(ModeOf(UserFile()), 0600u);
    EXPECT_EQ(ModeOf(m_base + "/config/dravelux/registry"), 0700u);
    EXPECT_EQ(ModeOf(m_base + "/config/dravelux"), 0700u);

    ASSERT_TRUE(RegKey::Create(RegRoot::LocalMachine, "Software").IsValid());
    ASSERT_TRUE(RegKey::Create(RegRoot::ClassesRoot, ".jpg").IsValid());
    EXPECT_EQ(RegHiveFile(RegRoot::LocalMachine), m_base + "/machine/HKLM.reg");
    EXPECT_EQ(ModeOf(m_base + "/machine/HKLM.reg"), 0644u);
    EXPECT_EQ(ModeOf(m_base + "/machine/HKCR.reg"), 0644u);
    EXPECT_EQ(ModeOf(m_base + "/machine"), 0755u);
}

TEST_F(RegistryTest, MachineHiveIsReadOnlyWithoutRights)
{
    // Written while this process still has its rights, so that the child has something to read.
    RegKey key = RegKey::Create(RegRoot::LocalMachine, "Software\\dravelux.\\lumbra");
    ASSERT_TRUE(key.SetValue("Installed", RegValue::Dword(1)));

    // Runs as another user when this is root, or takes the rights away from the folder.
    const bool asRoot = ::geteuid() == 0;
    const std::string home = testsupport::PrivateHome();
    // Root is not stopped by file modes, so the child has to become another user, and that user
    // needs the search bit on both folders to reach the hive. For an ordinary user it is enough to
    // take the write right from the folder, as no new file can then be created in it.
    if (asRoot) {
        ::chmod(home.c_str(), 0711);
        ::chmod(m_base.c_str(), 0711);
    } else {
        ::chmod((m_base + "/machine").c_str(), 0555);
    }
    const int result = RunInChild([&] {
        // The group has to go first: once the user is changed, the process may no longer change
        // its group. 10 marks a failed preparation, apart from the codes 1 to 4 for the checks.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        ResetRegistryCache();
        const RegKey read = RegKey::Open(RegRoot::LocalMachine, "Software\\dravelux.\\lumbra");
        if (!read.IsValid() || read.QueryValue("Installed") != RegValue::Dword(1)) return 1;
        if (RegKey::Create(RegRoot::LocalMachine, "Software\\dravelux.\\lumbra").IsValid())
            return 2;
        // Asking for write access already fails at opening, so a caller learns of it before the
        // first SetValue.
        if (RegKey::Open(RegRoot::LocalMachine, "Software", RegAccess::ReadWrite).IsValid())
            return 3;
        if (ImportRegText("Windows Registry Editor Version 5.00\n[HKLM\\X]\n")) return 4;
        return 0;
    });
    ::chmod(home.c_str(), 0700);
    ::chmod(m_base.c_str(), 0755);
    ::chmod((m_base + "/machine").c_str(), 0755);
    // 1 means the read failed; 2, 3 and 4 mean that Create, a writable Open or an import went
    // through though it should have been refused.
    EXPECT_EQ(result, 0);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    ASSERT_TRUE(RegKey::Create(RegRoot::CurrentUser, "Software\\Race").IsValid());
    // Serves as a starting signal: both processes block in read until two bytes arrive, so their
    // writes overlap.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Run by both processes, each with its own prefix, so their names never clash and a lost value
    // shows in the count. It takes one byte from the pipe and returns 20 if that fails, 1 if a
    // write was refused.
    const auto writeAll = [&](const char* prefix) {
        char byte;
        if (::read(go[0], &byte, 1) != 1) return 20;
        RegKey key = RegKey::Open(RegRoot::CurrentUser, "Software\\Race", RegAccess::ReadWrite);
        int failures = 0;
        for (int i = 0; i < 1000; ++i)
            failures += !key.SetValue(prefix + std::to_string(i), RegValue::Dword(i));
        return failures ? 1 : 0;
    };
    const pid_t child = ::fork();
    if (child == 0) {
        // Drops the cache copied by fork, so the child begins with what the file holds.
        ResetRegistryCache();
        ::_exit(writeAll("child "));
    }
    // One byte for each process. They must be written before the parent calls writeAll, or it
    // would wait for its own signal.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    EXPECT_EQ(writeAll("parent "), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(go[0]);
    ::close(go[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The count below has to come from the file, not from what this process remembers of its own
    // writes.
    ResetRegistryCache();
    const RegKey key = RegKey::Open(RegRoot::CurrentUser, "Software\\Race");
    // 1000 values from each of the two writers.
    EXPECT_EQ(key.ValueNames().size(), 2000u);
    // Samples ten values of each writer, 0, 111, 222 and so on up to 999.
    for (int i = 0; i < 1000; i += 111) {
        EXPECT_EQ(key.QueryValue("child " + std::to_string(i)), RegValue::Dword(i));
        EXPECT_EQ(key.QueryValue("parent " + std::to_string(i)), RegValue::Dword(i));
    }
}

TEST_F(RegistryTest, CachedReaderSeesChangesOfAnotherProcess)
{
    RegKey key = RegKey::Create(RegRoot::CurrentUser, "Software\\Shared");
    ASSERT_TRUE(key.SetValue("v", RegValue::String("old")));
    // Makes sure the old value has been read in this process before the other one changes it. The
    // cache is not reset here later on: noticing the change without help is what this test is
    // about.
    ASSERT_EQ(key.QueryValue("v"), RegValue::String("old"));

    EXPECT_EQ(RunInChild([] {
                  ResetRegistryCache();
                  RegKey other = RegKey::Create(RegRoot::CurrentUser, "Software\\Shared");
                  return other.SetValue("v", RegValue::String("new")) &&
                                 other.CreateSubKey("Sub").IsValid()
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(key.QueryValue("v"), RegValue::String("new"));
    // Keys added by the other process show through the old handle as well.
    EXPECT_EQ(key.SubKeyNames(), (std::vector<std::string>{"Sub"}));

    EXPECT_EQ(RunInChild([] {
                  ResetRegistryCache();
                  return RegKey::Open(RegRoot::CurrentUser, "Software", RegAccess::ReadWrite)
                                 .DeleteSubKeyTree("shared")
                             ? 0
                             : 1;
              }),
              0);
    // The handle was opened before the delete, yet it notices that its key is gone, and the write
    // after it must not bring the key back.
    EXPECT_FALSE(key.Exists());
    EXPECT_FALSE(key.SetValue("v", RegValue::String("again")));
}

TEST_F(RegistryTest, ThreadsOfOneProcessShareAHive)
{
    ASSERT_TRUE(RegKey::Create(RegRoot::CurrentUser, "Software\\Threads").IsValid());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied, because the loop variable changes while the threads run. Each thread opens
        // a handle of its own; what they share is the hive behind it.
        threads.emplace_back([t] {
            RegKey key =
                RegKey::Open(RegRoot::CurrentUser, "Software\\Threads", RegAccess::ReadWrite);
            for (int i = 0; i < 100; ++i) {
                // The thread's number in front keeps the names distinct: 4 threads with 100 values
                // give the 400 counted at the end.
                key.SetValue(std::to_string(t) + "-" + std::to_string(i), RegValue::Dword(i));
                // Mixes reads in between the writes of the other threads. The result is not looked
                // at, since "0-0" may not be there yet.
                key.QueryValue("0-0");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ResetRegistryCache();
    EXPECT_EQ(RegKey::Open(RegRoot::CurrentUser, "Software\\Threads").ValueNames().size(), 400u);
}

// The temporary files of saves, by name, in the folder of the user's hive.
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Finds ".tmp" anywhere in the name, so it covers the present names as well as the older
        // ones with ".tmp-".
        if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    // Directory order is not defined, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RegistryTest, TemporariesOfKilledSavesAreRemovedAtTheNextSave)
{
    RegKey key = RegKey::Create(RegRoot::CurrentUser, "Software\\Saves");
    // A big hive, so that a save spends its time writing the temporary file.
    ASSERT_TRUE(key.SetValue("Big", RegValue::Binary(std::string(1 << 20, '\x5a'))));
    const std::string folder = fs::path(UserFile()).parent_path().string();

    // A process killed in the middle of a save leaves its temporary file behind.
    std::vector<std::string> left;
    // The kill may come too late, after the temporary file has already been renamed into place;
    // then nothing is left and another child is tried, up to 20 times.
    for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
        const pid_t saver = ::fork();
        if (saver == 0) {
            ResetRegistryCache();
            RegKey own =
                RegKey::Open(RegRoot::CurrentUser, "Software\\Saves", RegAccess::ReadWrite);
            // Saves without end; the child leaves this loop only by being killed.
            for (uint32_t i = 0;; ++i) own.SetValue("Counter", RegValue::Dword(i));
        }
        // Waits for a temporary file to appear. waitpid with WNOHANG returns 0 while the child
        // lives, so the loop also ends if it dies early.
        while (Temporaries(folder).empty() && ::waitpid(saver, nullptr, WNOHANG) == 0)
            std::this_thread::yield();
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        left = Temporaries(folder);
    }
    ASSERT_EQ(left.size(), 1u) << "no save was caught in the middle";
    EXPECT_EQ(left[0].rfind(".HKCU.reg.", 0), 0u) << left[0];
    EXPECT_TRUE(IsTemporaryBesideName(left[0])) << left[0];

    // Earlier versions named their temporary files "HKCU.reg.tmp-" and six letters or digits;
    // one a killed save of theirs left goes too.
    WriteBytes(folder + "/HKCU.reg.tmp-Old123", "left by an earlier version");
    // Files that only look alike are not ours and stay.
    const std::vector<std::string> others = {"HKCU.reg.tmp-abc", "HKCU.reg.tmp-ABCDEFG",
                                             "HKCU.reg.tmp-AB.DEF", "HKLM.reg.tmp-ABCDEF",
                                             "notes.tmp-ABCDEF"};
    // Each name misses the older pattern in one point: three characters, seven, a dot among the
    // six, another hive, another file altogether.
    for (const std::string& name : others) WriteBytes(folder + "/" + name, "keep me");
    // "Folder" has six letters and fits the pattern, so only being a directory keeps it from
    // removal.
    fs::create_directory(folder + "/HKCU.reg.tmp-Folder");
    // A temporary file that its writer still holds open stays.
    std::string held;
    // The descriptor stays open until the list has been compared below; closed earlier, the file
    // would look like one left by a dead writer.
    const int heldFd = CreateTemporaryBeside(UserFile(), 0600, held);
    ASSERT_GE(heldFd, 0);

    // A save in progress in another process, under the hive's lock, keeps its temporary file
    // while this process waits for its turn.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Takes the lock on the separate .lock file, as hive saves do. The hive file itself is
        // replaced by rename, and a lock on it would stay with the old file.
        const int lock = ::open((UserFile() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(10);
        // "Live01" fits the older pattern, so the name alone would allow its removal; what
        // protects the file is that cleaning up waits for the lock.
        const std::string temp = UserFile() + ".tmp-Live01";
        WriteBytes(temp, ReadBytes(UserFile()));
        // Sent once the lock is held and the temporary file exists, so the parent's save is
        // certain to meet both.
        if (::write(ready[1], "r", 1) != 1) ::_exit(11);
        // Keeps the lock long enough for the parent's save to run into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(::rename(temp.c_str(), UserFile().c_str()) == 0 ? 0 : 12);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Has to wait for the lock. If it cleaned up before that, the child's rename would find no
    // file and it would exit with 12.
    EXPECT_TRUE(key.SetValue("After", RegValue::String("kill")));
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process lost its temporary file";

    // The next save removes what the killed one left, and nothing else.
    EXPECT_TRUE(key.SetValue("After", RegValue::String("both")));
    // What may remain: the look-alikes, the folder and the file held open. The killed save's file
    // and "Old123" are not in the list, so they must be gone.
    std::vector<std::string> expected = others;
    expected.push_back("HKCU.reg.tmp-Folder");
    expected.push_back(fs::path(held).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Temporaries(folder), expected);
    ::close(heldFd);
    for (const std::string& name : others) EXPECT_EQ(ReadBytes(folder + "/" + name), "keep me");

    ResetRegistryCache();
    const RegKey again = RegKey::Open(RegRoot::CurrentUser, "Software\\Saves");
    EXPECT_EQ(again.QueryValue("After"), RegValue::String("both"));
    // The large value is whole, so the kills in the middle of saves did not damage the hive.
    EXPECT_EQ(again.QueryValue("Big"), RegValue::Binary(std::string(1 << 20, '\x5a')));
}

// Another process of the user's that holds a hive's lock: one stopped (SIGSTOP, a frozen
// lumbra) while it holds it, or one that lets go when it is told to (a save of its own).
class LockHolder
{
public:
    // Returns once the child holds the lock, and with stops set once it is really stopped. If a
    // pipe cannot be made there is no child, and Holding() stays false.
    LockHolder(const std::string& lockFile, bool stops)
    {
        // ready carries the child's message that it has the lock; release carries the parent's
        // word to let go.
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(10);
            if (::write(ready[1], "h", 1) != 1) ::_exit(11);
            char byte = 0;
            if (stops)
                ::raise(SIGSTOP);
            else if (::read(release[0], &byte, 1) != 1)
                ::_exit(12);
            // Ending lets go of the lock.
            ::_exit(0);
        }
        char byte = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        int status = 0;
        // WUNTRACED makes waitpid report a stopped child too. Without this step the test could go
        // on in the moment between the child's message and its stop.
        if (m_holding && stops)
            m_holding = ::waitpid(m_pid, &status, WUNTRACED) == m_pid && WIFSTOPPED(status);
        m_release = release[1];
        // The parent keeps the write end of release alone, for LetGo.
        for (const int fd : {ready[0], ready[1], release[0]}) ::close(fd);
    }
    // Covers a test that leaves early on a failed assertion: no stopped child stays behind with
    // the lock.
    ~LockHolder() { LetGo(); }
    bool Holding() const { return m_holding; }
    // Goes on (when stopped) and ends, letting go of the lock; true when it ended normally.
    bool LetGo()
    {
        // With no child, or one already collected, there is nothing to do, so the destructor may
        // call this again after a test did.
        if (m_pid <= 0) return false;
        (void)::kill(m_pid, SIGCONT);
        // A child that waits in read ends on this byte; one that was stopped ends after SIGCONT
        // and leaves the byte unread.
        if (m_release >= 0) {
            (void)::write(m_release, "g", 1);
            ::close(m_release);
            m_release = -1;
        }
        int status = 0;
        const bool ended =
            ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // The number may be given to another process once the child is collected, so it must not
        // be signalled again.
        m_pid = -1;
        return ended;
    }

private:
    // -1 when there is no child, or none any more.
    pid_t m_pid = -1;
    // Write end of the release pipe, -1 once it is closed.
    int m_release = -1;
    bool m_holding = false;
};

// A lumbra stopped while it holds the settings' lock: a save waits for it once, a bounded
// while, and fails with the reason told; another save while it is still stopped fails without
// that wait again and is told too. Meanwhile another hive's lock, held for a moment by a save
// of another process, is waited for as ever. Once the stopped one goes on and lets go, the next
// save is written.
TEST_F(RegistryTest, AStoppedLockHolderFailsSavesOnlyUntilItLetsGo)
{
    RegKey key = RegKey::Create(RegRoot::CurrentUser, "Software\\Held");
    ASSERT_TRUE(key.SetValue("Before", RegValue::String("free")));
    RegKey machine = RegKey::Create(RegRoot::LocalMachine, "SOFTWARE\\Held");
    ASSERT_TRUE(machine.SetValue("Before", RegValue::String("free")));
    std::vector<std::string> told;
    // The handler may run on the thread that saves, and one save below runs on a thread of its
    // own.
    std::mutex toldMutex;
    // The handler refers to local variables of this test, so it is taken off again before they go
    // out of scope.
    SetRegWriteFailureHandler(
        [&](RegRoot root, const std::string& file, const std::string& reason) {
            std::lock_guard lock(toldMutex);
            told.push_back(std::string(root == RegRoot::CurrentUser ? "HKCU " : "HKLM ") + file +
                           ": " + reason);
        });

    // Taken after the first saves, which need the lock themselves.
    LockHolder stopped(UserFile() + ".lock", true);
    ASSERT_TRUE(stopped.Holding());
    EXPECT_FALSE(key.SetValue("During", RegValue::String("held")));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("HKCU " + UserFile() + ": ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("does not let go"), std::string::npos) << told[0];

    // Only the second save is timed; the first one is allowed its bounded wait.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(key.SetValue("During", RegValue::String("still held")));
    EXPECT_LT(std::chrono::steady_clock::now() - again,
              std::chrono::milliseconds(testsupport::kAtOnceCeilingMs))
        << "waited for the stopped holder again";
    EXPECT_EQ(told.size(), 2u);

    // The machine's hive is held by a save that ends after this one began waiting.
    {
        LockHolder saving(m_base + "/machine/HKLM.reg.lock", false);
        ASSERT_TRUE(saving.Holding());
        bool written = false;
        // written is set on the other thread and read only after join, so it needs no lock.
        std::thread writer([&] { written = machine.SetValue("During", RegValue::String("ok")); });
        // Gives the writer time to reach the lock while it is still held; released at once, the
        // wait would not be tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(saving.LetGo());
        writer.join();
        EXPECT_TRUE(written);
    }

    ASSERT_TRUE(stopped.LetGo());
    EXPECT_TRUE(key.SetValue("After", RegValue::String("saved")));
    // Still the two failures from before: neither the save that waited for the machine's hive nor
    // the one after the release was reported.
    EXPECT_EQ(told.size(), 2u) << told.back();
    SetRegWriteFailureHandler({});
    const std::string file = ReadBytes(UserFile());
    EXPECT_NE(file.find("\"After\"=\"saved\"\n"), std::string::npos) << file;
    // The refused values are dropped for good; they must not slip into the file along with the
    // next save that succeeds.
    EXPECT_EQ(file.find("During"), std::string::npos) << file;
    EXPECT_NE(ReadBytes(m_base + "/machine/HKLM.reg").find("\"During\"=\"ok\""), std::string::npos);
}

}  // namespace

// Many values in one change: keys are created on the way, and a malformed path changes nothing.
TEST_F(RegistryTest, SetRegValuesSetsEveryValueOrNone)
{
    using platform::RegWrite;
    // Software\A stands twice with another key between, so writes to one key need not be
    // neighbours, and B is created on the way to C.
    ASSERT_TRUE(platform::SetRegValues(RegRoot::CurrentUser,
                                       {RegWrite{"Software\\A", "One", RegValue::Dword(1)},
                                        RegWrite{"Software\\B\\C", "Two", RegValue::String("2")},
                                        RegWrite{"Software\\A", "Three", RegValue::Dword(3)}}));
    const RegKey a = RegKey::Open(RegRoot::CurrentUser, "Software\\A");
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a.QueryValue("One"), RegValue::Dword(1));
    EXPECT_EQ(a.QueryValue("Three"), RegValue::Dword(3));
    EXPECT_EQ(RegKey::Open(RegRoot::CurrentUser, "Software\\B\\C").QueryValue("Two"),
              RegValue::String("2"));

    const std::string before = ReadBytes(UserFile());
    // The first write is valid and would turn One into 9 if the list were applied step by step;
    // the line break in the second path must stop both.
    EXPECT_FALSE(platform::SetRegValues(
        RegRoot::CurrentUser, {RegWrite{"Software\\A", "One", RegValue::Dword(9)},
                               RegWrite{"Software\\Bad\nKey", "Bad", RegValue::Dword(9)}}));
    EXPECT_EQ(ReadBytes(UserFile()), before);
}
