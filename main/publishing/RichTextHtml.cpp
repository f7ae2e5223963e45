/*
 * Turns a rich text document into an HTML fragment made of paragraphs, lists and inline font,
 * bold, italic and underline elements. The writer walks the blocks in order, sends each to the
 * line or the list item path, and both write their characters through WriteText. The members
 * remember which elements are open, so a tag is written only where something changes, and whatever
 * is still open is closed at the end.
 */
#include "main/publishing/RichTextHtml.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <array>
#include <cstdio>
#include <vector>

#include "main/publishing/WebGalleryEscape.h"

RichTextRun RunOfFormat(const QTextCharFormat& format, const QFont& documentFont)
{
    // Properties the format does not set itself are taken from the document's font.
    const QFont font = format.font().resolve(documentFont);
    RichTextRun run;
    run.face = font.family().toStdString();
    // Fonts sized in pixels (pasted from a web page) have no point size: the document's counts.
    double points = font.pointSizeF();
    if (points <= 0) points = documentFont.pointSizeF();
    // The fraction is cut off, so 10.5 becomes 10. When neither font has a usable point size, 10
    // is taken, the size for which MakeFontTag writes no size attribute.
    run.points = points >= 1 ? static_cast<int>(points) : 10;
    // Text without a colour of its own keeps the colour a new RichTextRun starts with.
    if (format.foreground().style() != Qt::NoBrush)
        run.color = format.foreground().color().name(QColor::HexRgb).toStdString();
    run.bold = font.bold();
    run.italic = font.italic();
    run.underline = font.underline();
    return run;
}

std::string MakeFontTag(const std::string& face, int points, const std::string& color)
{
    std::string tag =
        "<font name=\"" + HtmlAttribute(face) + "\" color=\"" + HtmlAttribute(color) + "\"";
    // The size is written relative to 10 points, always with a sign: 12 gives "+2" and 8 gives
    // "-2".
    if (points != 10) {
        char size[16];
        std::snprintf(size, sizeof size, "%+d", points - 10);
        tag += " size=\"";
        tag += size;
        tag += "\"";
    }
    return tag + ">";
}

namespace {

const char* RichAlignmentWord(const QTextBlock& block)
{
    const Qt::Alignment alignment = block.blockFormat().alignment();
    // Justified text has neither flag and so comes out as "left".
    if (alignment & Qt::AlignHCenter) return "center";
    if (alignment & Qt::AlignRight) return "right";
    return "left";
}

// Writes the fragment while keeping the inline elements nested: the font element outermost,
// then <b>, <i> and <u>. A change closes the elements from the changed one inwards and opens
// them again, so no element ever closes across another.
class CRichHtmlWriter
{
public:
    // Only a reference is kept, so the document must outlive the writer.
    explicit CRichHtmlWriter(const QTextDocument& document) : m_document(document) {}

    // Call it once per writer, as the output is never cleared.
    std::string Write()
    {
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            if (const QTextList* list = block.textList())
                WriteListItem(block, *list);
            else
                WriteLine(block);
        }
        // At most one of the two has work to do: a line closes the lists before it opens a
        // paragraph, and a list item closes the paragraph first.
        CloseParagraph();
        CloseLists(0);
        return m_out;
    }

private:
    // The order is the nesting order, outermost first. It also indexes m_open and the tag arrays,
    // so they must change together.
    enum Level
    {
        kFont,
        kBold,
        kItalic,
        kUnderline,
        kLevels,
    };

    struct OpenList
    {
        const QTextList* list;
        int indent;
    };

    // A line outside lists joins the paragraph before it when the alignment is the same.
    void WriteLine(const QTextBlock& block)
    {
        CloseLists(0);
        const std::string align = RichAlignmentWord(block);
        // Inline elements stay open across the break: two left-aligned lines in one font share a
        // single font element.
        if (m_paragraphOpen && align == m_align) {
            m_out += "<br>\r\n";
        } else {
            CloseParagraph();
            m_out += "<p align=\"" + align + "\">";
            m_paragraphOpen = true;
            m_align = align;
        }
        WriteText(block);
    }

    void WriteListItem(const QTextBlock& block, const QTextList& list)
    {
        CloseParagraph();
        // Example: after an item of list B at indent 2, an item of list A at indent 1 closes B,
        // finds A on top again and continues it.
        const int indent = list.format().indent();
        // Lists indented deeper than this item, or other lists at its depth, end here.
        while (!m_lists.empty() &&
               (m_lists.back().indent > indent ||
                (m_lists.back().indent == indent && m_lists.back().list != &list)))
            CloseLists(m_lists.size() - 1);
        if (m_lists.empty() || m_lists.back().list != &list) {
            // A deeper list opens inside the item before it.
            m_out += ListTag(list) + "\r\n";
            m_lists.push_back({&list, indent});
        } else {
            // Ends the item before this one; the last item of a list gets its end tag from
            // CloseLists.
            m_out += "</li>\r\n";
        }
        m_out += "<li>";
        WriteText(block);
        // Closed here so that neither the item's end tag nor a nested list falls inside a font
        // element.
        CloseInline(kFont);
    }

    static std::string ListTag(const QTextList& list)
    {
        switch (list.format().style()) {
            case QTextListFormat::ListDecimal:
                return "<ol>";
            case QTextListFormat::ListLowerAlpha:
                return "<ol type=\"a\">";
            case QTextListFormat::ListUpperAlpha:
                return "<ol type=\"A\">";
            case QTextListFormat::ListLowerRoman:
                return "<ol type=\"i\">";
            case QTextListFormat::ListUpperRoman:
                return "<ol type=\"I\">";
            default:
                return "<ul>";
        }
    }

    // Closes the open lists from the given depth on, with their last items.
    void CloseLists(size_t depth)
    {
        while (m_lists.size() > depth) {
            // Asks ListTag again, so the end tag matches the start tag for each style.
            const bool ordered = ListTag(*m_lists.back().list).starts_with("<ol");
            m_out += ordered ? "</li>\r\n</ol>\r\n" : "</li>\r\n</ul>\r\n";
            m_lists.pop_back();
        }
    }

    void CloseParagraph()
    {
        if (!m_paragraphOpen) return;
        CloseInline(kFont);
        m_out += "</p>\r\n";
        m_paragraphOpen = false;
    }

    void WriteText(const QTextBlock& block)
    {
        // A blank at the start of a line or after another blank would vanish in HTML.
        bool keepBlank = true;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const RichTextRun run = RunOfFormat(fragment.charFormat(), m_document.defaultFont());
            const QString text = fragment.text();
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (c == QChar::LineSeparator) {
                    m_out += "<br>\r\n";
                    keepBlank = true;
                    continue;
                }
                // Pictures pasted into the editor do not travel in the body.
                if (c == QChar::ObjectReplacementCharacter) continue;
                // Called per character, after breaks and pictures are dealt with, so these alone
                // never open a font element.
                SetRun(run);
                if (c == u' ') {
                    // "a", two blanks and "b" give "a &#160;b": the first blank stays ordinary and
                    // the second is kept visible.
                    m_out += keepBlank ? "&#160;" : " ";
                    keepBlank = true;
                    continue;
                }
                keepBlank = false;
                qsizetype length = 1;
                // Both halves of a surrogate pair must be converted together, as one half alone is
                // no valid character.
                if (c.isHighSurrogate() && i + 1 < text.size()) length = 2;
                m_out += HtmlText(text.mid(i, length).toStdString());
                i += length - 1;
            }
        }
    }

    void SetRun(const RichTextRun& run)
    {
        // keep becomes the outermost level that differs, and kLevels means nothing does. If bold
        // is switched on within italic text, keep is kBold and the output is "</i><b><i>".
        int keep = kLevels;
        if (!m_open[kFont] || !run.SameFont(m_run))
            keep = kFont;
        else if (run.bold != m_run.bold)
            keep = kBold;
        else if (run.italic != m_run.italic)
            keep = kItalic;
        else if (run.underline != m_run.underline)
            keep = kUnderline;
        if (keep == kLevels) return;
        CloseInline(keep);
        m_run = run;
        // The font is always wanted, so all text sits in a font element; its entry in tags is
        // empty because MakeFontTag builds that tag.
        const std::array<bool, kLevels> wanted{true, run.bold, run.italic, run.underline};
        static constexpr std::array<const char*, kLevels> tags{"", "<b>", "<i>", "<u>"};
        for (int level = keep; level < kLevels; ++level) {
            if (!wanted[level]) continue;
            m_out += level == kFont ? MakeFontTag(run.face, run.points, run.color) : tags[level];
            m_open[level] = true;
        }
    }

    void CloseInline(int from)
    {
        static constexpr std::array<const char*, kLevels> tags{"</font>", "</b>", "</i>", "</u>"};
        // Runs from the innermost level outwards, which keeps the end tags in nesting order.
        for (int level = kLevels - 1; level >= from; --level) {
            if (!m_open[level]) continue;
            m_out += tags[level];
            m_open[level] = false;
        }
    }

    const QTextDocument& m_document;
    std::string m_out;
    std::array<bool, kLevels> m_open{};
    // Describes the open elements and counts only while m_open[kFont] is set.
    RichTextRun m_run;
    bool m_paragraphOpen = false;
    std::string m_align;
    // Outermost first, with the indent strictly rising from one entry to the next.
    std::vector<OpenList> m_lists;
};

}  // namespace

std::string RichTextToHtml(const QTextDocument& document)
{
    // An empty document still has one block, which would otherwise give an empty paragraph.
    if (document.isEmpty()) return std::string();
    return CRichHtmlWriter(document).Write();
}
