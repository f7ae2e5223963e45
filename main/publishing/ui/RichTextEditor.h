// The mail composer's body editor: a text editor with the composer's formatting commands (bold,
// italic, underline, alignment, font, colour, one point larger or smaller) applied to the
// selection, their keyboard shortcuts while formatting is allowed, and the reset to plain text.
#pragma once

#include <QTextEdit>

#include <string>

class CRichTextEditor : public QTextEdit
{
    Q_OBJECT
public:
    explicit CRichTextEditor(QWidget* parent = nullptr);

    // Whether the formatting commands and their shortcuts work (off for a plain-text mail).
    void SetFormattingEnabled(bool enabled) { m_formatting = enabled; }
    bool FormattingEnabled() const { return m_formatting; }

    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    // Left, centred (Qt::AlignHCenter) or right alignment of the selected paragraphs.
    void AlignParagraphs(Qt::Alignment alignment);
    // The font dialog, starting from the selection's font; on OK its face, size, bold and
    // italic become the selection's.
    void ChooseFont();
    // The colour dialog; on OK its colour becomes the selection's text colour.
    void ChooseColor();
    // One point larger or smaller; never below 2 points.
    void ChangeFontSize(int points);
    // Every character back to the editor's font (Tahoma, 10 points, automatic colour), every
    // paragraph left aligned; nothing to undo afterwards.
    void ClearFormatting();

    std::string GetSelectionFontName() const;

signals:
    // The format at the cursor changed (it moved, or a command ran): the buttons show it.
    void FormatChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MergeFormat(const QTextCharFormat& format);

    bool m_formatting = true;
};
