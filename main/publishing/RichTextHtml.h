// The mail composer's formatted body as the HTML of a mail: paragraphs with their alignment,
// font, size and colour changes and bold, italic and underline runs, every typed character
// escaped and every tag closed in the order it was opened.
#pragma once

#include <string>

class QFont;
class QTextCharFormat;
class QTextDocument;

// The character format of a piece of text as the mail's HTML describes it.
struct RichTextRun
{
    std::string face;
    // Whole points, at least 1.
    int points = 10;
    // "#rrggbb" in lower case; black for the automatic colour.
    std::string color = "#000000";
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool SameFont(const RichTextRun& other) const
    {
        return face == other.face && points == other.points && color == other.color;
    }
};

// The run a character format gives, with what it leaves unset taken from the document's font.
RichTextRun RunOfFormat(const QTextCharFormat& format, const QFont& documentFont);

// "<font name=\"face\" color=\"colour\">", with size="+2" (the points less 10, signed) between
// the colour and the end unless the size is 10 points. The face is escaped.
std::string MakeFontTag(const std::string& face, int points, const std::string& color);

// The whole document as an HTML fragment (no document frame), lines ending in CR LF; empty for
// a document without text. Consecutive lines of one alignment form one paragraph joined by
// "<br>"; list items become list elements; a run of blanks keeps its width.
std::string RichTextToHtml(const QTextDocument& document);
