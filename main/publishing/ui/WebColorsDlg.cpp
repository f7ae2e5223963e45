/*
 * Lets the user choose five colours, pairing an editable list with a colour button for each.
 * ListsToButtons parses the texts into button colours and ButtonsToLists writes the button colours
 * back as texts; m_updating keeps texts set by code from starting the first while they are being
 * written. Open fills the lists from colors when the dialog is first shown, and accept copies the
 * texts back. The sample is painted from the buttons, so it is redrawn after either direction has
 * run.
 */
#include "main/publishing/ui/WebColorsDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/publishing/WebColor.h"
#include "main/publishing/WebGallerySettings.h"
#include "resources/TextIds.h"

namespace {

constexpr int IDC_WEB_COLORS_HEADING = 1417;
constexpr int IDC_WEB_COLORS_LINE = 1191;

// The lines of a text that holds one entry a line.
QStringList ResLines(uint32_t id) { return ResText(id).split(QLatin1Char('\n')); }

}  // namespace

CWebColorsDlg::CWebColorsDlg(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeControl<CStaticSeparator>(this, IDC_WEB_COLORS_HEADING));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const QStringList labels = ResLines(IDS_WEB_COLORS_LABELS);
    QStringList names;
    for (const auto& [name, value] : GetWebColorTable()) names << QString::fromStdString(name);
    // The buttons' "standard" entry gives the colour a new gallery has.
    const WebGallerySettings fresh;
    // These follow the index order that the id arrays, the label lines and colors share:
    // background, text, link, active link, visited link.
    const std::string defaults[kWebColorCount] = {fresh.backgroundColor, fresh.textColor,
                                                  fresh.linkColor, fresh.activeLinkColor,
                                                  fresh.visitedLinkColor};
    for (int i = 0; i < kWebColorCount; ++i) {
        m_lists[i] = MakeControl<QComboBox>(this, kWebColorListIds[i]);
        m_lists[i]->setEditable(true);
        // Otherwise pressing Enter on a typed colour would add it to the list's entries.
        m_lists[i]->setInsertPolicy(QComboBox::NoInsert);
        m_lists[i]->addItems(names);
        m_buttons[i] = MakeControl<CColorButton>(this, kWebColorButtonIds[i]);
        m_buttons[i]->SetDefaultText(ResText(IDS_COLOR_DEFAULT));
        m_buttons[i]->SetCustomText(ResText(IDS_COLOR_CUSTOM));
        uint32_t standard = 0;
        // A default that does not parse leaves the button's own standard colour in place.
        if (ParseWebColor(defaults[i], standard)) m_buttons[i]->SetDefaultColor(standard);
        // If the text has fewer lines than there are colours, the remaining labels stay blank.
        auto* label = new QLabel(i < labels.size() ? labels[i] : QString(), this);
        label->setBuddy(m_lists[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(m_lists[i], i, 1);
        grid->addWidget(m_buttons[i], i, 2);
        // Connected after addItems, which sets a first text in the list: ListsToButtons walks
        // through all five pairs, and the later ones do not exist yet at this point.
        connect(m_lists[i], &QComboBox::currentTextChanged, this, [this] { ListsToButtons(); });
        connect(m_buttons[i], &CColorButton::colorChosen, this, [this] { ButtonsToLists(); });
        // A palette closed without a choice rewrites the texts too; queued, so that a choice
        // made from the menu has reached the button first.
        connect(
            m_buttons[i]->Menu(), &QMenu::aboutToHide, this, [this] { ButtonsToLists(); },
            Qt::QueuedConnection);
    }
    m_sample = MakeControl<QTextEdit>(this, IDC_WEB_COLORS_SAMPLE);
    m_sample->setReadOnly(true);
    m_sample->setMinimumHeight(120);
    layout->addWidget(m_sample, 1);
    layout->addWidget(MakeControl<CSeparator>(this, IDC_WEB_COLORS_LINE));
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = MakeControl<QPushButton>(this, 1);
    ok->setDefault(true);
    auto* cancel = MakeControl<QPushButton>(this, 2);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // accept is virtual, so this reaches the override that copies the texts to colors.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplyDialogTexts(this, IDD_WEB_COLORS);
}

void CWebColorsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be hidden and shown again; filling the lists a second time would overwrite what
    // the user entered.
    if (m_opened) return;
    m_opened = true;
    Open();
    // The first list ends with the focus, the others had it before in reverse order.
    for (int i = kWebColorCount - 1; i >= 0; --i) m_lists[i]->setFocus();
    UpdatePreview();
}

void CWebColorsDlg::Open()
{
    // Without the flag the first text set would run ListsToButtons while the other lists still
    // show their initial entries. One call after the loop does the work for all five.
    m_updating = true;
    for (int i = 0; i < kWebColorCount; ++i)
        m_lists[i]->setEditText(QString::fromStdString(colors[i]));
    m_updating = false;
    ListsToButtons();
}

void CWebColorsDlg::ListsToButtons()
{
    if (m_updating) return;
    for (int i = 0; i < kWebColorCount; ++i) {
        uint32_t color = 0;
        // A text that is no colour, such as a half-typed name, makes the entry automatic until it
        // parses again.
        m_automatic[i] = !ParseWebColor(m_lists[i]->currentText().toStdString(), color);
        if (m_automatic[i]) {
            // The button keeps its last colour, which a closing palette passes back.
            m_buttons[i]->setIcon(QIcon());
        } else {
            m_buttons[i]->SetColor(color);
        }
    }
    UpdatePreview();
}

void CWebColorsDlg::ButtonsToLists()
{
    // The flag stays set for the whole loop, so a changed text does not send the lists' older
    // colours back to buttons not yet read.
    m_updating = true;
    for (int i = 0; i < kWebColorCount; ++i) {
        const std::string text = ColorToWebText(m_buttons[i]->GetColor(), "#", false);
        // A text found among the entries is selected there; any other goes straight into the edit
        // field.
        const int entry = m_lists[i]->findText(QString::fromStdString(text), Qt::MatchExactly);
        if (entry >= 0)
            m_lists[i]->setCurrentIndex(entry);
        else
            m_lists[i]->setEditText(QString::fromStdString(text));
        // Setting the button's own colour again brings back the icon that ListsToButtons removed.
        // An automatic entry thus takes on the last colour its button had.
        if (m_automatic[i]) m_buttons[i]->SetColor(m_buttons[i]->GetColor());
        m_automatic[i] = false;
    }
    m_updating = false;
    UpdatePreview();
}

void CWebColorsDlg::UpdatePreview()
{
    // An automatic entry is painted in its button's last colour, as its text gives none.
    const auto color = [this](int i) { return CColorButton::ToQColor(m_buttons[i]->GetColor()); };
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::Base, color(0));
    m_sample->setPalette(palette);
    m_sample->clear();
    QTextCursor cursor(m_sample->document());
    const QStringList lines = ResLines(IDS_WEB_COLORS_SAMPLE);
    for (int line = 0; line < 4; ++line) {
        // An empty line before each sample line.
        if (line > 0) cursor.insertBlock();
        // A cleared document still has one empty paragraph, so a single new block leaves a blank
        // line above the first sample line; later lines need the two.
        cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(color(line + 1));
        cursor.insertText(QStringLiteral("   ") + (line < lines.size() ? lines[line] : QString()),
                          format);
    }
}

void CWebColorsDlg::accept()
{
    // The texts are copied before the dialog ends, because the caller reads colors as soon as exec
    // returns.
    for (int i = 0; i < kWebColorCount; ++i) colors[i] = m_lists[i]->currentText().toStdString();
    QDialog::accept();
}
