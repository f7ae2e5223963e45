// The resource compiler: a source folder of every kind, version numbers, errors that name file
// and line, and the lumbra-rc program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/ResourceCompiler.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/BuildPaths.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Most of these tests work on the compiler's output: they write a source folder, compile it into a
// ResourceBuilder, serialize that and read the bytes back through ResourceModule, so the
// expectations hold for the finished container and not for inner state. The failing folders are
// judged by the text of Error() instead. Every compile gets its own builder and compiler, because
// both gather state from the folder they read. The last two tests start the built program as a
// child process and look at its exit code, its error output and the files it leaves.
std::string Png(int size)
{
    // One flat colour makes the picture depend on the size alone, so a later Png(16) in an
    // expectation gives the same bytes as the file written into the folder.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The conversion keeps the full length; PNG data holds zero bytes, which a plain C string
    // would cut off.
    return bytes.toStdString();
}

// A fresh source folder holding the given files (relative path -> content).
std::string SourceFolder(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& files)
{
    // The name is the folder, so a second call with the same name wipes what the first one wrote.
    // Files that must outlive that go beside the folder, in rc-sources itself.
    fs::path dir = fs::path(testsupport::PrivateHome()) / "rc-sources" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [path, content] : files) {
        // Needed for nested paths: "icons/500/16.png" wants icons/500 first. For a top-level file
        // the parent is the folder itself and nothing happens.
        fs::create_directories((dir / path).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before anything compiles it. Binary mode and the string's own length
        // keep zero bytes intact.
        std::ofstream(dir / path, std::ios::binary) << content;
    }
    return dir.string();
}

// A raw string, so the compiler and not C++ sees the escapes: \t arrives as two characters, and
// \xc3\xa9 as eight that must become the two UTF-8 bytes of é. Text 130 runs over two lines, and
// 132 is present but empty.
const char kStrings[] = R"(# comment line
128 "lumbra"   // trailing comment
129 "Tab\there, quote \" and backslash \\ # not a comment"
130 "first line\n"
    "second line"
131 "caf\xc3\xa9 and 日本"
  132   ""
)";

// Covers both spellings of a separator, a popup inside a popup, flags after the text, keywords in
// lower case and a menu without items. Each MENU and POPUP needs its own END.
const char kMenus[] = R"(MENU 4003
    POPUP "&File"
        MENUITEM 32771 "&Open...\tCtrl+O"
        MENUITEM SEPARATOR
        POPUP "&Recent" GRAYED
            MENUITEM 32900 "None" GRAYED CHECKED
        END
        SEPARATOR
        MENUITEM 57665 "E&xit"
    END
    MENUITEM 32779 "&About"
END

menu 4004
end
)";

// The four numbers at the end of a CONTROL are x, y, width and height, with or without commas. The
// class may be a bare word or quoted, and a style may be several numbers joined by |.
const char kDialogs[] = R"(DIALOG 130 "About lumbra" 0 0 220 90
    STYLE 0x80000000 | 0x00C00000
    CONTROL 1 BUTTON "OK" 0x50010001 160 70 50 14
    CONTROL -1 STATIC "Version 4.6" 0 10 10 -1 8
    CONTROL 1001 "msctls_progress32" "" 0 10, 40, 200, 8
END
)";

// VERSION gives three numbers and leaves the fourth to be filled with 0; FILEVERSION gives four,
// so the two sets can be told apart when read back.
const char kVersion[] = R"(VERSION 4.6.2
FILEVERSION 4.6.2.17
"ProductName" "lumbra"
"CompanyName" "dravelux"
)";

}  // namespace

TEST(ResourceCompilerTest, CompilesEverySource)
{
    // Icons come in both layouts: a folder per number with one file per size (500), and a single
    // file (501). Under types the folder name is the resource type and the file name its number or
    // name. The dot file must be skipped, since an unknown top-level source such as string.txt is
    // an error.
    std::string folder = SourceFolder("all", {{"strings.txt", kStrings},
                                              {"menus.txt", kMenus},
                                              {"dialogs.txt", kDialogs},
                                              {"version.txt", kVersion},
                                              {"icons/500/16.png", Png(16)},
                                              {"icons/500/32.png", Png(32)},
                                              {"icons/501.png", Png(24)},
                                              {"bitmaps/4006.png", Png(8)},
                                              {"rcdata/3.bin", std::string("\0\1\2", 3)},
                                              {"types/EXE/1.bin", "program"},
                                              {"types/EXE/SETUP.exe", "setup"},
                                              {".hidden", "ignored"}});
    // The compiler fills the builder it is given, so the builder is serialized only after
    // CompileFolder has succeeded.
    ResourceBuilder builder;
    ResourceCompiler compiler(builder);
    ASSERT_TRUE(compiler.CompileFolder(folder)) << compiler.Error();
    auto m = ResourceModule::FromBytes(builder.Serialize());
    ASSERT_TRUE(m);

    EXPECT_EQ(m->String(128), "lumbra");
    // Inside quotes a # is text and does not begin a comment.
    EXPECT_EQ(m->String(129), "Tab\there, quote \" and backslash \\ # not a comment");
    // Quoted pieces that follow each other are joined with nothing between them; the line break
    // here comes from the \n escape, not from the source's own line end.
    EXPECT_EQ(m->String(130), "first line\nsecond line");
    EXPECT_EQ(m->String(131), "café and 日本");
    EXPECT_EQ(m->String(132), "");

    auto menu = m->Menu(4003);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 2u);
    const auto& file = menu->items[0].children;
    // Open, a separator, the Recent popup, the bare SEPARATOR and Exit. The END that closes Recent
    // must not close File as well, or the last two would land elsewhere.
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[0].id, 32771u);
    EXPECT_EQ(file[0].text, "&Open...\tCtrl+O");
    EXPECT_EQ(file[1].kind, ResMenuItem::Separator);
    EXPECT_EQ(file[2].kind, ResMenuItem::Popup);
    EXPECT_EQ(file[2].flags, uint32_t(ResMenuGrayed));
    // at() throws on an empty popup, which fails the test instead of reading past the end.
    EXPECT_EQ(file[2].children.at(0).flags, uint32_t(ResMenuGrayed | ResMenuChecked));
    EXPECT_EQ(file[3].kind, ResMenuItem::Separator);
    EXPECT_EQ(file[4].text, "E&xit");
    EXPECT_EQ(menu->items[1].id, 32779u);
    // An empty menu is still a menu: it has to be found, and then hold no items. This one also
    // proves that lower case keywords are read.
    ASSERT_TRUE(m->Menu(4004));
    EXPECT_TRUE(m->Menu(4004)->items.empty());

    auto d = m->Dialog(130);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->caption, "About lumbra");
    // 0x80000000 | 0x00C00000 = 0x80C00000.
    EXPECT_EQ(d->style, 0x80C00000u);
    EXPECT_EQ(d->width, 220);
    ASSERT_EQ(d->items.size(), 3u);
    EXPECT_EQ(d->items[0].className, "BUTTON");
    EXPECT_EQ(d->items[0].style, 0x50010001u);
    // The id is unsigned, so the -1 of the source comes back as 0xFFFFFFFF, while the width below
    // keeps its sign.
    EXPECT_EQ(d->items[1].id, 0xFFFFFFFFu);
    EXPECT_EQ(d->items[1].width, -1);
    EXPECT_EQ(d->items[2].className, "msctls_progress32");
    // The line reads 0 10, 40, 200, 8: style 0, x 10, y 40. A comma taken for a value would shift
    // the numbers.
    EXPECT_EQ(d->items[2].y, 40);

    auto v = m->Version();
    ASSERT_TRUE(v);
    // Plain arrays would compare as pointers; copied into vectors they compare by value, and a
    // failure prints all four numbers.
    EXPECT_EQ(std::vector<uint16_t>(v->product, v->product + 4),
              (std::vector<uint16_t>{4, 6, 2, 0}));
    EXPECT_EQ(std::vector<uint16_t>(v->file, v->file + 4), (std::vector<uint16_t>{4, 6, 2, 17}));
    EXPECT_EQ(v->strings.at("CompanyName"), "dravelux");

    auto icon = m->Icon(500);
    ASSERT_EQ(icon.size(), 2u);
    // The larger picture comes first, although 16.png sorts before 32.png in the folder.
    EXPECT_EQ(icon[0], Png(32));
    EXPECT_EQ(icon[1], Png(16));
    EXPECT_EQ(m->Icon(501).size(), 1u);
    EXPECT_EQ(m->Find(RT_BITMAP, 4006), Png(8));
    // The length is given because the data starts with a zero byte; without it the expected string
    // would be empty.
    EXPECT_EQ(m->Find(RT_RCDATA, 3), std::string("\0\1\2", 3));
    EXPECT_EQ(m->Find("EXE", 1), "program");
    // The extension is dropped from a name just as from a number: SETUP.exe is found as SETUP.
    EXPECT_EQ(m->Find("EXE", "SETUP"), "setup");
}

TEST(ResourceCompilerTest, VersionOverrideReplacesTheSourceNumbers)
{
    // The override has to work both ways: over numbers that a version.txt gives, and alone, where
    // it must create the version resource itself.
    for (bool withVersionFile : {true, false}) {
        std::vector<std::pair<std::string, std::string>> files = {{"strings.txt", "1 \"x\"\n"}};
        if (withVersionFile) files.push_back({"version.txt", kVersion});
        // Both passes use one folder name. The clearing in SourceFolder keeps the first pass's
        // version.txt out of the second pass.
        std::string folder = SourceFolder("override", files);
        ResourceBuilder builder;
        ResourceCompiler compiler(builder);
        compiler.SetVersionOverride({4, 6, 0, 0});
        ASSERT_TRUE(compiler.CompileFolder(folder)) << compiler.Error();
        auto v = ResourceModule::FromBytes(builder.Serialize())->Version();
        ASSERT_TRUE(v);
        EXPECT_EQ(std::vector<uint16_t>(v->product, v->product + 4),
                  (std::vector<uint16_t>{4, 6, 0, 0}));
        EXPECT_EQ(std::vector<uint16_t>(v->file, v->file + 4), (std::vector<uint16_t>{4, 6, 0, 0}));
        EXPECT_EQ(v->strings.count("ProductName"), withVersionFile ? 1u : 0u);
    }
    // Missing parts count as 0, so two numbers are enough.
    EXPECT_EQ(ParseVersionNumbers("4.6"), (std::array<uint16_t, 4>{4, 6, 0, 0}));
    // In turn: nothing at all, an empty part, five parts, a part above 65535 (the limit of 16
    // bits), a letter after a digit, and a sign.
    for (const char* bad : {"", "4..6", "4.6.0.0.1", "4.70000", "4.6a", "-4"}) {
        EXPECT_FALSE(ParseVersionNumbers(bad)) << bad;
    }
}

TEST(ResourceCompilerTest, ErrorsNameFileAndLine)
{
    // A block without END is reported at the line that opened it, since the end of the file would
    // tell the user nothing. Overlapping command runs are tried in both orders: 4 after 1 to 9,
    // and 1 to 9 after 4. The cut picture has 23 bytes, one less than the 8 of the signature, 8 of
    // chunk length and type, and 8 of width and height.
    struct Case
    {
        std::string file, content, place, message;
    } cases[] = {
        {"strings.txt", "1 \"a\"\n2 \"open", "strings.txt:2:", "unterminated"},
        {"strings.txt", "1 \"bad \\q escape\"", "strings.txt:1:", "unknown escape \\q"},
        {"strings.txt", "1 \"\\x4\"", "strings.txt:1:", "two hexadecimal digits"},
        {"strings.txt", "1 \"\\xff\"", "strings.txt:1:", "UTF-8"},
        {"strings.txt", "1 \"a\"\n\n1 \"b\"",
         "strings.txt:3:", "duplicate id 1 (first defined at "},
        {"strings.txt", "x1 \"a\"", "strings.txt:1:", "bad text number 'x1'"},
        {"strings.txt", "4294967296 \"a\"", "strings.txt:1:", "bad text number"},
        {"strings.txt", "\"orphan\"", "strings.txt:1:", "text without a number"},
        {"strings.txt", "5", "strings.txt:1:", "missing text"},
        {"strings.txt", "5 \"a\" 6", "strings.txt:1:", "expected quoted text"},
        {"strings.txt", "5 \"a\" ;", "strings.txt:1:", "unexpected character ';'"},
        {"strings.txt", "IDS_A 1 \"a\"\nIDS_A 2 \"b\"",
         "strings.txt:2:", "duplicate text name IDS_A (first defined at "},
        {"strings.txt", "IDS_A 1 \"a\"\n\nIDS_B 1 \"b\"",
         "strings.txt:3:", "text 1 named IDS_B and IDS_A (first named at "},
        {"strings.txt", "IDS.A 1 \"a\"", "strings.txt:1:", "bad text name 'IDS.A'"},
        {"strings.txt", "_9-x 1 \"a\"", "strings.txt:1:", "bad text name '_9-x'"},
        {"strings.txt", "IDS_A \"a\"", "strings.txt:1:", "bad text number 'IDS_A'"},
        {"strings.txt", "IDS_A IDS_B 1 \"a\"", "strings.txt:1:", "bad text number 'IDS_B'"},
        {"strings.txt", "IDS_A 1", "strings.txt:1:", "missing text"},
        {"menus.txt", "MENU 1\n  POPUP \"x\"\n  END\n", "menus.txt:1:", "not closed with END"},
        {"menus.txt", "MENU 1\n  MENUITEM \"x\"\nEND", "menus.txt:2:", "command number"},
        {"menus.txt", "MENU 1\n  MENUITEM 5 \"x\" BOLD\nEND", "menus.txt:2:", "'BOLD'"},
        {"menus.txt", "MENU 1\nEND\nMENU 1\nEND", "menus.txt:3:", "duplicate id 1"},
        {"menus.txt", "POPUP \"x\"", "menus.txt:1:", "expected MENU"},
        {"dialogs.txt", "DIALOG 5 \"c\" 1 2 3\nEND", "dialogs.txt:1:", "missing height"},
        {"dialogs.txt", "DIALOG 5 \"c\" 1 2 3 4\n\n CONTROL 1 BUTTON \"OK\" 1 | 2 3 4 5\nEND",
         "dialogs.txt:3:", "missing height"},
        {"dialogs.txt", "DIALOG 5 \"c\" 1 2 3 4\n CONTROL 1 BUTTON \"OK\" 0x| 1 2 3 4\nEND",
         "dialogs.txt:2:", "bad style '0x'"},
        {"dialogs.txt", "DIALOG 5 \"c\" 1 2 3 4\n CONTROL 1 BUTTON \"OK\" 0 1 2 3 4\n",
         "dialogs.txt:1:", "not closed with END"},
        {"version.txt", "VERSION 4.x", "version.txt:1:", "bad version numbers '4.x'"},
        {"version.txt", "\"ProductName\" \"lumbra\"", "version.txt:", "missing VERSION"},
        {"version.txt", "VERSION 4\n\"A\" \"1\"\n\"A\" \"2\"", "version.txt:3:", "duplicate name"},
        {"commands.txt", "ID_A 1\nID_A 2", "commands.txt:2:", "duplicate command name ID_A"},
        {"commands.txt", "ID_A 5\n\nID_B 5",
         "commands.txt:3:", "command 5 is already named (5 at "},
        {"commands.txt", "ID_A 1 TO ID_B 9\nID_C 4",
         "commands.txt:2:", "command 4 is already named (1 to 9 at "},
        {"commands.txt", "ID_C 4\nID_A 1 TO ID_B 9",
         "commands.txt:2:", "run 1 to 9 is already named (4 at "},
        {"commands.txt", "ID_A 9 TO ID_B 3", "commands.txt:1:", "the run ends at 3, not after 9"},
        {"commands.txt", "ID_A 1 TO ID_A 3", "commands.txt:1:", "duplicate command name ID_A"},
        {"commands.txt", "ID_A 0", "commands.txt:1:", "bad command number '0'"},
        {"commands.txt", "ID_A 65536", "commands.txt:1:", "bad command number '65536'"},
        {"commands.txt", "ID.A 3", "commands.txt:1:", "bad command name 'ID.A'"},
        {"commands.txt", "ID_A", "commands.txt:1:", "missing command number"},
        {"commands.txt", "ID_A 1 ID_B 2", "commands.txt:1:", "unexpected 'ID_B'"},
        {"string.txt", "1 \"a\"", "string.txt:", "unknown resource source"},
        {"icons/9.png", "not a png", "9.png:", "not a PNG file"},
        {"icons/7.png", Png(16).substr(0, 23), "7.png:", "not a PNG file"},  // header cut short
        {"icons/x.png", Png(4), "x.png:", "not an icon number"},
        {"bitmaps/2.png", "GIF89a", "2.png:", "not a PNG file"},
        {"rcdata/a b.bin", "x", "a b.bin:", "does not start with a resource id"},
    };
    for (const Case& c : cases) {
        // The folder is cleared for each case, so the one broken file is the only source and
        // nothing else can cause the failure.
        std::string folder = SourceFolder("broken", {{c.file, c.content}});
        ResourceBuilder builder;
        ResourceCompiler compiler(builder);
        EXPECT_FALSE(compiler.CompileFolder(folder)) << c.file << ": " << c.content;
        const std::string& e = compiler.Error();
        // The error must carry the whole path, not just the file name; the three searches do not
        // fix the order of the parts.
        EXPECT_NE(e.find(folder), std::string::npos) << e;
        EXPECT_NE(e.find(c.place), std::string::npos) << e;
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }

    // The same id from two files of one folder, and the same text name from two sources.
    std::string folder =
        SourceFolder("duplicate-files", {{"rcdata/4.bin", "a"}, {"rcdata/4.dat", "b"}});
    // The extension plays no part in the id, so 4.bin and 4.dat both claim 4.
    ResourceBuilder builder;
    ResourceCompiler compiler(builder);
    EXPECT_FALSE(compiler.CompileFolder(folder));
    EXPECT_NE(compiler.Error().find("duplicate id 4"), std::string::npos) << compiler.Error();

    folder = SourceFolder("duplicate-names", {{"strings-a.txt", "IDS_SAME 1 \"a\"\n"},
                                              {"strings-b.txt", "\n2 \"b\"\nIDS_SAME 3 \"c\"\n"}});
    ResourceBuilder namesBuilder;
    ResourceCompiler names(namesBuilder);
    EXPECT_FALSE(names.CompileFolder(folder));
    // This fixes the reading order too: strings-a.txt has to be read before strings-b.txt,
    // whatever order the file system lists them in, or the two places would be swapped.
    EXPECT_NE(names.Error().find(folder +
                                 "/strings-b.txt:3: duplicate text name IDS_SAME (first "
                                 "defined at " +
                                 folder + "/strings-a.txt:1 for 1)"),
              std::string::npos)
        << names.Error();
}

TEST(ResourceCompilerTest, NamedTextsMakeAHeaderAndTheSameContainer)
{
    // Names are optional line by line; the container holds the numbers only.
    const char named[] = R"(# comment
IDS_PRODUCT_NAME 128 "lumbra"
  129 "no name"
IDS_FIRST_LINE 0x82 "first line\n"
                    "second line"
_lower_case9 7 "x"   // a trailing comment
IDS_MAX 4294967295 "y"
)";
    // The same texts under the same numbers: 0x82 is 130. 4294967295 is the largest 32-bit number
    // and still allowed; one more is refused in the error table above.
    const char unnamed[] = R"(128 "lumbra"
129 "no name"
130 "first line\n" "second line"
7 "x"
4294967295 "y"
)";
    ResourceBuilder namedBuilder, unnamedBuilder;
    ResourceCompiler namedCompiler(namedBuilder), unnamedCompiler(unnamedBuilder);
    ASSERT_TRUE(namedCompiler.CompileFolder(SourceFolder("named", {{"strings.txt", named}})))
        << namedCompiler.Error();
    ASSERT_TRUE(unnamedCompiler.CompileFolder(SourceFolder("unnamed", {{"strings.txt", unnamed}})))
        << unnamedCompiler.Error();
    // Equal bytes, not just equal texts: a name stored anywhere in the container would show here.
    EXPECT_EQ(namedBuilder.Serialize(), unnamedBuilder.Serialize());
    EXPECT_TRUE(unnamedCompiler.TextNames().empty());

    const auto& names = namedCompiler.TextNames();
    // Five texts but four names, as 129 has none. The list keeps the order of the source, so index
    // 1 is the second named text and not the second lowest number.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1].name, "IDS_FIRST_LINE");
    EXPECT_EQ(names[1].id, 130u);
    EXPECT_TRUE(names[1].place.ends_with("strings.txt:4")) << names[1].place;
    // The header is sorted by number, unlike the list: 7 comes first although it stands third
    // among the names. The whole text is compared, so a changed word in the heading fails here.
    EXPECT_EQ(TextIdsHeader(names),
              "// The numbers of the language library's texts by name. Written by lumbra-rc from "
              "the\n"
              "// strings*.txt sources: change those, not this file.\n"
              "#pragma once\n"
              "\n"
              "#include <cstdint>\n"
              "\n"
              "inline constexpr uint32_t _lower_case9 = 7;\n"
              "inline constexpr uint32_t IDS_PRODUCT_NAME = 128;\n"
              "inline constexpr uint32_t IDS_FIRST_LINE = 130;\n"
              "inline constexpr uint32_t IDS_MAX = 4294967295;\n");
}

TEST(ResourceCompilerTest, NamedCommandsMakeAHeaderAndCoverTheMenus)
{
    // A run names only its two ends but covers every number between them, so these three lines
    // give four names for twelve numbers.
    const char commands[] = R"(# comment
ID_APP_QUIT 32771
ID_RECENT_FIRST 32856 TO ID_RECENT_LAST 32865   // a run of ten
ID_LOW 0x65
)";
    // 32860 has no name of its own and passes because it lies within 32856 to 32865. 101 matches
    // ID_LOW, written as 0x65.
    const char menus[] = R"(MENU 4003
    POPUP "&File"
        MENUITEM 32771 "&Quit"
        MENUITEM 32860 "5."
        MENUITEM 101 "Low"
    END
END
)";
    ResourceBuilder builder;
    ResourceCompiler compiler(builder);
    ASSERT_TRUE(compiler.CompileFolder(
        SourceFolder("commands", {{"commands.txt", commands}, {"menus.txt", menus}})))
        << compiler.Error();
    // The names go into no container: the menu compiles to the same bytes without them.
    ResourceBuilder plainBuilder;
    // Without a commands file there are no names to check against, so the same menu numbers
    // compile unnamed.
    ResourceCompiler plain(plainBuilder);
    ASSERT_TRUE(plain.CompileFolder(SourceFolder("no-commands", {{"menus.txt", menus}})));
    EXPECT_EQ(builder.Serialize(), plainBuilder.Serialize());
    EXPECT_TRUE(plain.CommandNames().empty());

    const auto& names = compiler.CommandNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_TRUE(names[2].place.ends_with("commands.txt:3")) << names[2].place;
    // Sorted by number again, and the numbers inside the run get no constant. The type is int
    // here, where the text header uses uint32_t.
    EXPECT_EQ(CommandIdsHeader(names),
              "// The command numbers of every window by name. Written by lumbra-rc from the\n"
              "// commands*.txt sources: change those, not this file.\n"
              "#pragma once\n"
              "\n"
              "inline constexpr int ID_LOW = 101;\n"
              "inline constexpr int ID_APP_QUIT = 32771;\n"
              "inline constexpr int ID_RECENT_FIRST = 32856;\n"
              "inline constexpr int ID_RECENT_LAST = 32865;\n");

    // Once a folder names its commands, a menu item whose number has no name is refused with
    // its place, whichever file of the folder it stands in; the numbers just outside a run
    // are not part of it.
    for (const char* number : {"32866", "32855", "102"}) {
        // Swaps the number of the fourth menu line only. The position found in one temporary
        // string fits the other because both hold the same text; "102" being shorter does no harm.
        const std::string broken =
            std::string(menus).replace(std::string(menus).find("32860"), 5, number);
        const std::string folder = SourceFolder(
            "unnamed-command", {{"commands-a.txt", commands}, {"menus-b.txt", broken}});
        ResourceBuilder brokenBuilder;
        ResourceCompiler brokenCompiler(brokenBuilder);
        EXPECT_FALSE(brokenCompiler.CompileFolder(folder)) << number;
        // The message says commands.txt even though the names stand in commands-a.txt here.
        const std::string expected = folder + "/menus-b.txt:4: command " +
                                     std::to_string(std::stoi(number)) +
                                     " has no name in commands.txt";
        EXPECT_NE(brokenCompiler.Error().find(expected), std::string::npos)
            << brokenCompiler.Error();
    }
}

// The language sources the program ships: every text has a name, and a text the program carries
// itself has the name its language library gives it, so that one header serves both.
TEST(ResourceCompilerTest, TheShippedSourcesNameEveryText)
{
    // Number to name, filled by the first pass. While it is empty the loop is on English, so that
    // folder has to stay first in the list.
    std::map<uint32_t, std::string> english;
    for (const char* folder : {"English", "lumbra"}) {
        ResourceBuilder builder;
        ResourceCompiler compiler(builder);
        ASSERT_TRUE(compiler.CompileFolder(testsupport::SourceDir() + "/resources/" + folder))
            << compiler.Error();
        std::map<uint32_t, std::string> named;
        // Turned round to look up by number. No entry can overwrite a different name, as the
        // compiler refuses two names for one number.
        for (const TextName& n : compiler.TextNames()) named[n.id] = n.name;
        auto module = ResourceModule::FromBytes(builder.Serialize());
        ASSERT_TRUE(module);
        const auto ids = module->Ids(RT_STRING);
        EXPECT_FALSE(ids.empty()) << folder;
        for (const ResId& id : ids) {
            EXPECT_EQ(named.count(id.number), 1u) << folder << ": text " << id.number;
            // The first pass has nothing to compare with. An unnamed text was already reported one
            // line up, and skipping it keeps operator[] from adding an empty name.
            if (english.empty() || !named.count(id.number)) continue;
            // A text missing from English makes english[...] give an empty string, so it fails
            // here as well.
            EXPECT_EQ(named[id.number], english[id.number]) << folder << ": text " << id.number;
        }
        if (english.empty()) english = named;
    }
}

TEST(ResourceCompilerTest, ProgramCompilesAndAttaches)
{
    const QString rc = QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra-rc");
    // Returns the exit code, or -1 after a crash, which matches none of the expected codes. The
    // errors are passed back only when asked for.
    auto run = [&](const QStringList& args, QString* errors = nullptr) {
        QProcess p;
        p.start(rc, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    std::string folder = SourceFolder("program", {{"strings.txt", kStrings}});
    // Beside the source folder and not in it, so that a later compile of the folder does not meet
    // its own output as an unknown source.
    std::string out = (fs::path(folder).parent_path() / "program.res").string();
    ASSERT_EQ(run({"--version", "4.6.3", "-o", QString::fromStdString(out),
                   QString::fromStdString(folder)}),
              0);
    auto m = ResourceModule::Load(out);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->String(128), "lumbra");
    // The folder has no version.txt, so the 3 of 4.6.3 can only come from the option.
    EXPECT_EQ(m->Version()->product[2], 3);

    std::string program = (fs::path(folder).parent_path() / "program.bin").string();
    // A small script stands in for the program; the stream is closed here, before the container is
    // attached.
    std::ofstream(program, std::ios::binary) << "#!/bin/sh\nexit 0\n";
    ::chmod(program.c_str(), 0755);
    ASSERT_EQ(run({"--attach", QString::fromStdString(program), QString::fromStdString(out)}), 0);
    ASSERT_TRUE(ResourceModule::Load(program));
    EXPECT_EQ(ResourceModule::Load(program)->String(129), m->String(129));
    // Attaching takes a source folder as well as a compiled container. This one is compiled
    // without a version number, so the missing version below proves that the second container took
    // the place of the first.
    ASSERT_EQ(run({"--attach", QString::fromStdString(program), QString::fromStdString(folder)}),
              0);
    EXPECT_FALSE(ResourceModule::Load(program)->Version());

    std::string broken = SourceFolder("program-broken", {{"strings.txt", "1 \"a\"\n2 b\n"}});
    QString errors;
    // Exit code 1 means the sources could not be compiled, 2 that the command line itself was
    // wrong, as in the last call, which names no input.
    EXPECT_EQ(run({"-o", QString::fromStdString(out), QString::fromStdString(broken)}, &errors), 1);
    EXPECT_TRUE(errors.contains("strings.txt:2:")) << errors.toStdString();
    EXPECT_EQ(run({"-o", QString::fromStdString(out)}), 2);
}

TEST(ResourceCompilerTest, ProgramWritesTheHeaderOnlyWhenNamesChange)
{
    const QString rc = QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra-rc");
    auto run = [&](const QStringList& args, QString* errors = nullptr) {
        QProcess p;
        p.start(rc, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // A missing file reads as an empty string, so a header that was never written fails the
    // comparison that follows.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The numbers stand in falling order to show that the header sorts them, and 3 has no name
    // until later.
    const std::string folder =
        SourceFolder("header", {{"strings.txt", "IDS_B 2 \"b\"\nIDS_A 1 \"a\"\n3 \"c\"\n"}});
    const std::string header = (fs::path(folder).parent_path() / "TextIds.h").string();
    // The header lies outside the folder, so SourceFolder does not clear it; one left by an
    // earlier run could hide that nothing was written.
    fs::remove(header);
    const QString headerArg = QString::fromStdString(header);
    const QString folderArg = QString::fromStdString(folder);

    // The header alone, or beside the container.
    ASSERT_EQ(run({"--header", headerArg, folderArg}), 0);
    EXPECT_NE(read(header).find("inline constexpr uint32_t IDS_A = 1;\n"
                                "inline constexpr uint32_t IDS_B = 2;\n"),
              std::string::npos)
        << read(header);
    const std::string res = (fs::path(folder).parent_path() / "header.res").string();
    ASSERT_EQ(run({"-o", QString::fromStdString(res), "--header", headerArg, folderArg}), 0);
    EXPECT_EQ(ResourceModule::Load(res)->String(3), "c");

    // A new wording keeps the file as it was, time included, so nothing that includes it
    // compiles again; a new name rewrites it.
    const auto old = fs::last_write_time(header) - std::chrono::hours(1);
    // Set back an hour so that a rewrite shows even where file times are coarse; two writes close
    // together might otherwise get the same time.
    fs::last_write_time(header, old);
    std::ofstream(folder + "/strings.txt") << "IDS_B 2 \"bee\"\nIDS_A 1 \"a\"\n3 \"c\"\n";
    ASSERT_EQ(run({"--header", headerArg, folderArg}), 0);
    EXPECT_EQ(fs::last_write_time(header), old);
    // Text 3 gets its first name here, so the header's content differs and it must be written
    // again.
    std::ofstream(folder + "/strings.txt") << "IDS_B 2 \"b\"\nIDS_A 1 \"a\"\nIDS_C 3 \"c\"\n";
    ASSERT_EQ(run({"--header", headerArg, folderArg}), 0);
    EXPECT_NE(fs::last_write_time(header), old);
    EXPECT_NE(read(header).find("inline constexpr uint32_t IDS_C = 3;\n"), std::string::npos);

    // A duplicate name fails with its place and leaves the header alone.
    const std::string before = read(header);
    // The numbers 2 and 1 differ, so the repeated name is the only fault in the folder.
    std::ofstream(folder + "/strings.txt") << "IDS_B 2 \"b\"\nIDS_B 1 \"a\"\n";
    QString errors;
    EXPECT_EQ(run({"--header", headerArg, folderArg}, &errors), 1);
    EXPECT_TRUE(errors.contains("strings.txt:2: duplicate text name IDS_B"))
        << errors.toStdString();
    EXPECT_EQ(read(header), before);

    // The command header, from the same folder.
    std::ofstream(folder + "/commands.txt") << "ID_B 7\nID_A 3\n";
    // The text source must be valid again, because the duplicate name written above would stop the
    // compile of the whole folder.
    std::ofstream(folder + "/strings.txt") << "IDS_A 1 \"a\"\n";
    const std::string commandHeader = (fs::path(folder).parent_path() / "CommandIds.h").string();
    ASSERT_EQ(run({"--command-header", QString::fromStdString(commandHeader), folderArg}), 0);
    EXPECT_NE(read(commandHeader)
                  .find("inline constexpr int ID_A = 3;\n"
                        "inline constexpr int ID_B = 7;\n"),
              std::string::npos)
        << read(commandHeader);

    // Names live only in the sources, not in a compiled container.
    EXPECT_EQ(run({"--header", headerArg, QString::fromStdString(res)}, &errors), 1);
    // run replaces the earlier error text, so this match comes from the call just made.
    EXPECT_TRUE(errors.contains("source folder")) << errors.toStdString();
    EXPECT_EQ(run({"--header", headerArg}), 2);
    // Writing a container and attaching one are two separate jobs, and asking for both at once is
    // a command line error.
    EXPECT_EQ(run({"-o", QString::fromStdString(res), "--attach", headerArg, folderArg}), 2);
}
