/*
 * Types text into a QTextDocument through a cursor, as a user would in an editor, and compares the
 * HTML that RichTextToHtml makes of it with the exact expected string. The helpers insert text
 * with a given look and start new lines, so a case reads as a sequence of typing steps. Each
 * result also goes through a small tag checker, which catches wrongly nested elements
 * independently of the expected text. A second test calls MakeFontTag directly for the size and
 * the escaping of the face name.
 */
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <functional>
#include <regex>
#include <vector>

#include "main/publishing/RichTextHtml.h"

namespace {

// What a piece of typed text looks like; what is not set keeps the document's font.
struct RichLook
{
    // Starts without any property set. The setters return the object itself, so looks can be
    // chained, as in RichLook().Bold().Italic().
    QTextCharFormat format;
    RichLook& Points(int points)
    {
        format.setFontPointSize(points);
        return *this;
    }
    RichLook& Bold()
    {
        format.setFontWeight(QFont::Bold);
        return *this;
    }
    RichLook& Italic()
    {
        format.setFontItalic(true);
        return *this;
    }
    RichLook& Underline()
    {
        format.setFontUnderline(true);
        return *this;
    }
    RichLook& Color(const QColor& color)
    {
        format.setForeground(color);
        return *this;
    }
    RichLook& Face(const QString& face)
    {
        format.setFontFamilies({face});
        return *this;
    }
};

// The format is passed even when it is empty; otherwise the cursor would go on with the format of
// the text before it, and " c" after a bold word would be bold too.
void TypeRich(QTextCursor& cursor, const QString& text, const RichLook& look = {})
{
    cursor.insertText(text, look.format);
}

// Enter: the new line keeps the paragraph's format (and list), or takes the given alignment.
void RichNewLine(QTextCursor& cursor) { cursor.insertBlock(); }
void RichNewLine(QTextCursor& cursor, Qt::Alignment align)
{
    // A new block format with nothing but the alignment, so the line does not take over the list
    // or other properties of the paragraph before it.
    QTextBlockFormat block;
    block.setAlignment(align);
    cursor.insertBlock(block, QTextCharFormat());
}

// Every element that opens closes again, innermost first.
bool RichTagsNest(const std::string& html)
{
    // Finds opening and closing tags and skips their attributes up to the next ">". This works as
    // long as a ">" inside an attribute is escaped, as the face name is.
    static const std::regex tag("<(/?)([a-z]+)[^>]*>");
    std::vector<std::string> open;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        // A line break has no closing tag and must not be put on the stack.
        if (name == "br") continue;
        if ((*it)[1].length() == 0) {
            open.push_back(name);
        } else {
            // A closing tag has to match the element opened last. For "<b><i>x</b>" the stack
            // holds b and i when </b> comes, so the answer is false.
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        }
    }
    // Elements left open at the end are an error as well.
    return open.empty();
}

// The steps in type run on an empty document, and expected is the complete output, including the
// line ends.
struct RichHtmlCase
{
    const char* name;
    std::function<void(QTextCursor&)> type;
    std::string expected;
};

// The tag for text in the document's own font: Arial at 10 points needs no size, and text without
// a colour is written as black.
const std::string kRichArial = "<font name=\"Arial\" color=\"#000000\">";

}  // namespace

TEST(RichTextHtmlTest, TurnsTypedTextIntoNestedEscapedHtml)
{
    // Two cases worth tracing: in " a  b" the leading blank and the first of the two inner ones
    // become &#160;, while the last stays a plain blank. The emoji takes two UTF-16 units in a
    // QString but has to come out as one reference, &#128512;.
    const std::vector<RichHtmlCase> cases = {
        {"empty", [](QTextCursor&) {}, ""},
        {"plain", [](QTextCursor& c) { TypeRich(c, "Hi"); },
         "<p align=\"left\">" + kRichArial + "Hi</font></p>\r\n"},
        {"larger", [](QTextCursor& c) { TypeRich(c, "Hi", RichLook().Points(12)); },
         "<p align=\"left\"><font name=\"Arial\" color=\"#000000\" size=\"+2\">Hi</font></p>\r\n"},
        {"smaller", [](QTextCursor& c) { TypeRich(c, "Hi", RichLook().Points(8)); },
         "<p align=\"left\"><font name=\"Arial\" color=\"#000000\" size=\"-2\">Hi</font></p>\r\n"},
        {"two lines of one alignment",
         [](QTextCursor& c) {
             // Lines with the same alignment share one paragraph and one font tag, with a <br>
             // between them.
             TypeRich(c, "one");
             RichNewLine(c);
             TypeRich(c, "two");
         },
         "<p align=\"left\">" + kRichArial + "one<br>\r\ntwo</font></p>\r\n"},
        {"a centred line opens a paragraph",
         [](QTextCursor& c) {
             // A change of alignment closes the font and the paragraph, and the next line opens
             // both again.
             TypeRich(c, "one");
             RichNewLine(c, Qt::AlignHCenter);
             TypeRich(c, "two");
             RichNewLine(c, Qt::AlignRight);
             TypeRich(c, "three");
         },
         "<p align=\"left\">" + kRichArial + "one</font></p>\r\n<p align=\"center\">" + kRichArial +
             "two</font></p>\r\n<p align=\"right\">" + kRichArial + "three</font></p>\r\n"},
        {"a bold word inside plain text",
         [](QTextCursor& c) {
             TypeRich(c, "a ");
             TypeRich(c, "bold", RichLook().Bold());
             TypeRich(c, " c");
         },
         "<p align=\"left\">" + kRichArial + "a <b>bold</b> c</font></p>\r\n"},
        {"bold italic underlined at the end",
         [](QTextCursor& c) {
             TypeRich(c, "a");
             // The tags open as b, i, u and must close in the reverse order, before the font and
             // the paragraph.
             TypeRich(c, "z", RichLook().Bold().Italic().Underline());
         },
         "<p align=\"left\">" + kRichArial + "a<b><i><u>z</u></i></b></font></p>\r\n"},
        {"italic ends inside a bold run",
         [](QTextCursor& c) {
             // Italic was opened last, so it can end alone while the bold run goes on.
             TypeRich(c, "x", RichLook().Bold().Italic());
             TypeRich(c, "y", RichLook().Bold());
         },
         "<p align=\"left\">" + kRichArial + "<b><i>x</i>y</b></font></p>\r\n"},
        {"a colour change inside a bold run",
         [](QTextCursor& c) {
             TypeRich(c, "x", RichLook().Bold());
             // The colour belongs to the font tag, which lies outside the bold one. So bold has to
             // close before the font changes and open again inside the new tag, although the text
             // is bold throughout. The values 255, 0, 16 give #ff0010.
             TypeRich(c, "y", RichLook().Bold().Color(QColor(255, 0, 16)));
         },
         "<p align=\"left\">" + kRichArial +
             "<b>x</b></font><font name=\"Arial\" color=\"#ff0010\"><b>y</b></font></p>\r\n"},
        {"another face",
         [](QTextCursor& c) {
             TypeRich(c, "x");
             // The quotes in the face name must be escaped, or they would end the attribute.
             TypeRich(c, "y", RichLook().Face("Times \"New\""));
         },
         "<p align=\"left\">" + kRichArial +
             "x</font><font name=\"Times &quot;New&quot;\" color=\"#000000\">y</font></p>\r\n"},
        {"markup and characters beyond ASCII are escaped",
         [](QTextCursor& c) { TypeRich(c, "<b>&amp; caf\u00e9 \U0001F600"); },
         "<p align=\"left\">" + kRichArial +
             "&lt;b&gt;&amp;amp; caf&#233; &#128512;</font></p>\r\n"},
        {"runs of blanks keep their width", [](QTextCursor& c) { TypeRich(c, " a  b"); },
         "<p align=\"left\">" + kRichArial + "&#160;a &#160;b</font></p>\r\n"},
        {"a line break inside a paragraph",
         [](QTextCursor& c) { TypeRich(c, QString("a") + QChar::LineSeparator + "b"); },
         "<p align=\"left\">" + kRichArial + "a<br>\r\nb</font></p>\r\n"},
        {"a bulleted list between paragraphs",
         [](QTextCursor& c) {
             TypeRich(c, "before");
             RichNewLine(c);
             // Makes the current, still empty line the first item; the next new line then stays in
             // the list.
             c.createList(QTextListFormat::ListDisc);
             TypeRich(c, "one", RichLook().Bold());
             RichNewLine(c);
             TypeRich(c, "two");
             RichNewLine(c);
             // Takes the new line out of the list again, since it would otherwise be a third item
             // and "after" would not get a paragraph.
             c.currentList()->remove(c.block());
             TypeRich(c, "after");
         },
         "<p align=\"left\">" + kRichArial + "before</font></p>\r\n<ul>\r\n<li>" + kRichArial +
             "<b>one</b></font></li>\r\n<li>" + kRichArial +
             "two</font></li>\r\n</ul>\r\n<p align=\"left\">" + kRichArial +
             "after</font></p>\r\n"},
        {"a numbered list inside a bulleted one",
         [](QTextCursor& c) {
             c.createList(QTextListFormat::ListDisc);
             TypeRich(c, "a");
             RichNewLine(c);
             QTextListFormat inner;
             inner.setStyle(QTextListFormat::ListDecimal);
             // A list has indent 1 by default, so 2 makes this one the inner list. It is written
             // inside the item "a", whose </li> therefore comes after </ol>.
             inner.setIndent(2);
             c.createList(inner);
             TypeRich(c, "b");
         },
         "<ul>\r\n<li>" + kRichArial + "a</font><ol>\r\n<li>" + kRichArial +
             "b</font></li>\r\n</ol>\r\n</li>\r\n</ul>\r\n"},
    };
    for (const RichHtmlCase& test : cases) {
        SCOPED_TRACE(test.name);
        QTextDocument document;
        // The expected strings depend on this font: Arial is the face named where none is set, and
        // 10 points is the size that needs no attribute.
        document.setDefaultFont(QFont("Arial", 10));
        QTextCursor cursor(&document);
        test.type(cursor);
        const std::string html = RichTextToHtml(document);
        EXPECT_EQ(html, test.expected);
        // Guards the expected strings too: one written with badly nested tags would pass the
        // comparison but fail here.
        EXPECT_TRUE(RichTagsNest(html)) << html;
    }
}

// The size is the difference from 10 points with its sign, so 24 gives "+14" and 2 gives "-8", and
// 10 leaves the attribute out.
TEST(RichTextHtmlTest, FontTagNamesSizeOnlyWhenNotTenPoints)
{
    EXPECT_EQ(MakeFontTag("Tahoma", 10, "#000000"), "<font name=\"Tahoma\" color=\"#000000\">");
    EXPECT_EQ(MakeFontTag("Tahoma", 24, "#0a0b0c"),
              "<font name=\"Tahoma\" color=\"#0a0b0c\" size=\"+14\">");
    EXPECT_EQ(MakeFontTag("<x>", 2, "#000000"),
              "<font name=\"&lt;x&gt;\" color=\"#000000\" size=\"-8\">");
}
