#include "main/core/ui/FilenameEdit.h"

#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleOptionFrame>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"

namespace {

// Where a plain line edit keeps the whole path behind its shortened text.
const char* const kFullPathProperty = "lumbraFullPath";

// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditTextMargin = 2;

const QString kEllipsis = QStringLiteral("...");

void ShowPath(QLineEdit* edit, const std::string& path, int width)
{
    const QString full = QFile::decodeName(QByteArray::fromStdString(path));
    edit->setToolTip(full);
    edit->setText(CompactPath(full, edit->fontMetrics(), width));
    edit->setCursorPosition(0);
}

int LineEditTextWidth(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return area.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
}

}  // namespace

QString CompactPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width) return path;
    const QChar separator = QDir::separator();
    const int cut = path.lastIndexOf(separator);
    const QString name = cut >= 0 ? path.mid(cut) : path;  // with its separator
    const QString head = cut >= 0 ? path.left(cut) : QString();
    // Keep as much of the folder part's start as fits before "..." and the name.
    for (qsizetype keep = head.size(); keep >= 0; --keep) {
        const QString candidate = head.left(keep) + kEllipsis + name;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return metrics.elidedText(kEllipsis + name, Qt::ElideRight, std::max(0, width));
}

CFilenameEdit::CFilenameEdit(QWidget* parent) : QLineEdit(parent)
{
    // Typing a path is as good as choosing it with the browse button beside the field. A name
    // the user did not touch keeps its bytes: only an edit takes the text.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_path = QFile::encodeName(text).toStdString();
        setToolTip(text);
    });
}

int CFilenameEdit::TextWidth() const { return LineEditTextWidth(this); }

void CFilenameEdit::SetPath(const std::string& path)
{
    m_path = path;
    if (hasFocus())
        ShowWhole();
    else
        ShowPath(this, path, TextWidth());
}

void CFilenameEdit::ShowWhole()
{
    const QString whole = QFile::decodeName(QByteArray::fromStdString(m_path));
    if (text() != whole) setText(whole);
    setToolTip(whole);
}

void CFilenameEdit::focusInEvent(QFocusEvent* event)
{
    // The shortened text is no path to edit: the whole one is shown while the focus is here.
    ShowWhole();
    QLineEdit::focusInEvent(event);
}

void CFilenameEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    ShowPath(this, m_path, TextWidth());
}

bool DDX_FilenameEdit(CDataExchange& dx, int controlId, std::string& path)
{
    if (dx.Failed()) return false;
    auto* edit = dx.Dialog() ? FindControl<QLineEdit>(dx.Dialog(), controlId) : nullptr;
    if (!edit) return true;
    dx.SetLastControl(edit);
    if (auto* field = qobject_cast<CFilenameEdit*>(edit)) {
        if (dx.SaveAndValidate())
            path = field->GetPath();
        else
            field->SetPath(path);
        return true;
    }
    if (dx.SaveAndValidate()) {
        const QVariant full = edit->property(kFullPathProperty);
        path = full.isValid() ? full.toString().toStdString() : edit->text().toStdString();
    } else {
        edit->setReadOnly(true);
        edit->setProperty(kFullPathProperty, QString::fromStdString(path));
        ShowPath(edit, path, LineEditTextWidth(edit));
    }
    return true;
}
