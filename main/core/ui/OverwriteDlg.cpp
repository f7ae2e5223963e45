/*
 * Puts one question about an existing destination file to the user and turns the button, key or
 * close box that ends it into an OverwriteChoice code. SetFiles composes the text and AskChoice
 * then shows it, so SetFiles has to come first for each file. The answer travels through m_result,
 * not through the dialog's accepted or rejected state: the Yes and No buttons end in OnCommand,
 * everything else in reject. The No button also has an event filter, because a Shift held while it
 * is pressed widens the answer to all later files.
 */
#include "main/core/ui/OverwriteDlg.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

COverwriteDlg::COverwriteDlg(QWidget* parent) : QDialog(parent)
{
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);

    m_questionLabel = new QLabel(this);
    SetControlId(m_questionLabel, IDC_OVERWRITE_QUESTION);
    m_questionLabel->setWordWrap(true);
    // A file name may contain characters such as < or &, which automatic format detection could
    // take for markup.
    m_questionLabel->setTextFormat(Qt::PlainText);
    m_questionLabel->setMinimumWidth(320);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_questionLabel, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const struct
    {
        int id;
        const char* fallback;
    } kButtons[] = {
        {IDOK, "&Yes"},       {IDC_OVERWRITE_YES_TO_ALL, "Yes to &All"},
        {IDNO, "&No"},        {IDC_OVERWRITE_NO_TO_ALL, "N&o to All"},
        {IDCANCEL, "Cancel"},
    };
    for (const auto& entry : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(entry.fallback), this);
        SetControlId(button, entry.id);
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take Enter away from No.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        switch (entry.id) {
            case IDOK:
                connect(button, &QPushButton::clicked, this, [this] { OnCommand(OVERWRITE_THIS); });
                break;
            case IDC_OVERWRITE_YES_TO_ALL:
                connect(button, &QPushButton::clicked, this, [this] { OnCommand(OVERWRITE_ALL); });
                break;
            case IDNO:
                // Enter skips the file: replacing one must be a deliberate choice.
                button->setDefault(true);
                m_noButton = button;
                button->installEventFilter(this);
                connect(button, &QPushButton::clicked, this, &COverwriteDlg::OnNo);
                break;
            case IDC_OVERWRITE_NO_TO_ALL:
                connect(button, &QPushButton::clicked, this,
                        [this] { OnCommand(OVERWRITE_SKIP_ALL); });
                break;
            default:
                connect(button, &QPushButton::clicked, this, &COverwriteDlg::reject);
                break;
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // Comes after the buttons have their ids, since the texts are assigned by id.
    ApplyDialogTexts(this, IDD_OVERWRITE);
    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));
}

std::string COverwriteDlg::FormatQuestion(const std::string& format, const std::string& argument)
{
    std::string result;
    result.reserve(format.size() + argument.size());
    bool placed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !placed) {
                result += argument;
                placed = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

void COverwriteDlg::SetFiles(const std::string& destination, bool readOnly)
{
    // The parts are joined before formatting, so the placeholder may stand in any of them.
    std::string format = LoadResString(IDS_OVERWRITE_EXISTS);
    if (readOnly) format += LoadResString(IDS_OVERWRITE_READ_ONLY);
    format += LoadResString(IDS_OVERWRITE_QUESTION);
    m_question = FormatQuestion(format, GetFileName(destination));
}

int COverwriteDlg::AskChoice()
{
    // Preset for each showing, so a dialog used again cannot return the previous answer.
    m_result = OVERWRITE_STOP_COPY;
    m_noButtonModifiers = {};
    m_questionLabel->setText(QString::fromStdString(m_question));
    m_noButton->setFocus();
    exec();
    return m_result;
}

void COverwriteDlg::reject()
{
    m_result = OVERWRITE_STOP_COPY;
    QDialog::reject();
}

bool COverwriteDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_noButton) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // The filter runs before the button handles the event, so the modifiers are stored
                // by the time the click reaches OnNo.
                m_noButtonModifiers = static_cast<QInputEvent*>(event)->modifiers();
                break;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void COverwriteDlg::keyPressEvent(QKeyEvent* event)
{
    // Keys that match no button must go on to QDialog, which handles Enter and Escape.
    if (!PressButtonByAccessKey(this, event)) QDialog::keyPressEvent(event);
}

void COverwriteDlg::OnNo()
{
    // Shift seen by either source is enough: the answer is then 3 (skip all) instead of 2.
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers() | m_noButtonModifiers;
    m_noButtonModifiers = {};
    OnCommand((held & Qt::ShiftModifier) ? OVERWRITE_SKIP_ALL : OVERWRITE_SKIP);
}

void COverwriteDlg::OnCommand(int code)
{
    // Stored before accept ends the exec call in AskChoice, which returns it. Skipping also counts
    // as accepted here.
    m_result = code;
    accept();
}
