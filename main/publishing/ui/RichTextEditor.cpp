/*
 * Applies the composer's formatting commands to the selection or, without one, to the text typed
 * next. The toggles, the dialogs and the size command fill a QTextCharFormat with just the
 * properties they change and hand it to MergeFormat, which merges it and emits FormatChanged.
 * Alignment belongs to the paragraph and takes its own path, while ClearFormatting replaces
 * formats instead of merging them. keyPressEvent maps Ctrl shortcuts to the same commands while
 * m_formatting is set.
 */
#include "main/publishing/ui/RichTextEditor.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "main/publishing/RichTextHtml.h"

namespace {

constexpr int kSmallestPoints = 2;

QFont EditorDefaultFont() { return QFont(QStringLiteral("Tahoma"), 10); }

}  // namespace

CRichTextEditor::CRichTextEditor(QWidget* parent) : QTextEdit(parent)
{
    document()->setDefaultFont(EditorDefaultFont());
    // Both signals are relayed: moving to a paragraph with another alignment can leave the
    // character format as it was, and then the cursor signal alone reports the move.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this] { emit FormatChanged(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { emit FormatChanged(); });
}

void CRichTextEditor::MergeFormat(const QTextCharFormat& format)
{
    // Properties missing from format keep their values, so making a mixed selection bold leaves
    // its colours and sizes alone.
    mergeCurrentCharFormat(format);
    emit FormatChanged();
}

void CRichTextEditor::ToggleBold()
{
    QTextCharFormat format;
    // The format at the cursor decides for the whole selection: if it is bold, a partly bold
    // selection becomes normal throughout.
    format.setFontWeight(currentCharFormat().font().bold() ? QFont::Normal : QFont::Bold);
    MergeFormat(format);
}

void CRichTextEditor::ToggleItalic()
{
    QTextCharFormat format;
    format.setFontItalic(!currentCharFormat().font().italic());
    MergeFormat(format);
}

void CRichTextEditor::ToggleUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(!currentCharFormat().font().underline());
    MergeFormat(format);
}

void CRichTextEditor::AlignParagraphs(Qt::Alignment alignment)
{
    // Without AlignAbsolute, Qt swaps left and right in right-to-left paragraphs.
    setAlignment(alignment | Qt::AlignAbsolute);
    emit FormatChanged();
}

void CRichTextEditor::ChooseFont()
{
    // Attributes the text does not set itself come from the document's default font, so the dialog
    // starts from a complete font.
    const QFont current = currentCharFormat().font().resolve(document()->defaultFont());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (!ok) return;
    QTextCharFormat format;
    format.setFontFamilies({chosen.family()});
    // A font sized in pixels reports -1 points; the selection then keeps its size.
    if (chosen.pointSize() > 0) format.setFontPointSize(chosen.pointSize());
    format.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chosen.italic());
    MergeFormat(format);
}

void CRichTextEditor::ChooseColor()
{
    const QColor color = QColorDialog::getColor(QColor(), this);
    // A cancelled dialog returns an invalid colour.
    if (!color.isValid()) return;
    QTextCharFormat format;
    format.setForeground(color);
    MergeFormat(format);
}

void CRichTextEditor::ChangeFontSize(int points)
{
    const int current = RunOfFormat(currentCharFormat(), document()->defaultFont()).points;
    // The size at the cursor counts for the whole selection: at 10 points a step of 1 makes it 11
    // throughout. At 2 points a step of -1 gives 1 and is refused.
    const int size = current + points;
    if (size < kSmallestPoints) return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    MergeFormat(format);
}

void CRichTextEditor::ClearFormatting()
{
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setFont(EditorDefaultFont());
    plain.setForeground(QBrush());
    // Setting instead of merging also drops properties that plain does not name, such as
    // underline.
    all.setCharFormat(plain);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    all.setBlockFormat(left);
    // Text typed next takes this format; the cursor above changed just what is already in the
    // document.
    setCurrentCharFormat(plain);
    document()->clearUndoRedoStacks();
    emit FormatChanged();
}

std::string CRichTextEditor::GetSelectionFontName() const
{
    return RunOfFormat(currentCharFormat(), document()->defaultFont()).face;
}

void CRichTextEditor::keyPressEvent(QKeyEvent* event)
{
    // Ctrl alone: with Shift or Alt too the key is the editor's own.
    if (m_formatting && event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
            case Qt::Key_B:
                ToggleBold();
                return;
            case Qt::Key_I:
                ToggleItalic();
                return;
            case Qt::Key_U:
                ToggleUnderline();
                return;
            case Qt::Key_L:
                AlignParagraphs(Qt::AlignLeft);
                return;
            case Qt::Key_E:
                AlignParagraphs(Qt::AlignHCenter);
                return;
            case Qt::Key_R:
                AlignParagraphs(Qt::AlignRight);
                return;
            default:
                break;
        }
    }
    QTextEdit::keyPressEvent(event);
}
