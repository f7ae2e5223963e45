/*
 * Lets the user pick a quality with a slider or by typing it, keeping both controls in step with
 * one quality value. A change in either control goes into quality first and from there to the
 * other control, while m_updating stops the echo. The constructor loads the stored value before
 * filling the controls, and only an accepted dialog writes it back.
 */
#include "main/core/ui/OptionsJpeg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"

namespace {

constexpr int kMinQuality = JpegOptions::kMinQuality;
constexpr int kMaxQuality = JpegOptions::kMaxQuality;

}  // namespace

COptionsJPEG::COptionsJPEG(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* separator = new CStaticSeparator(QStringLiteral("Quality"), this);
    SetControlId(separator, IDC_JPEG_QUALITY_SEPARATOR);
    separator->setMinimumWidth(260);
    layout->addWidget(separator);

    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    m_slider = new QSlider(Qt::Horizontal, this);
    SetControlId(m_slider, IDC_JPEG_QUALITY_SLIDER);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(10);
    m_slider->setPageStep(10);
    row->addWidget(m_slider, 1);
    m_edit = new QLineEdit(this);
    SetControlId(m_edit, IDC_JPEG_QUALITY_EDIT);
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    m_edit->setAlignment(Qt::AlignRight);
    row->addWidget(m_edit);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &COptionsJPEG::accept);
    connect(cancel, &QPushButton::clicked, this, &COptionsJPEG::reject);

    setWindowTitle(QStringLiteral("JPEG Quality"));
    ApplyDialogTexts(this, IDD_OPTIONS_JPEG);

    // Connected before the controls are filled; the handlers ignore these early signals because
    // m_initialised is still false.
    connect(m_slider, &QSlider::valueChanged, this, &COptionsJPEG::OnSliderScroll);
    connect(m_edit, &QLineEdit::textChanged, this, &COptionsJPEG::OnEditChanged);

    // The binding holds the address of quality, so Load fills the member directly and must run
    // before OnInitDialog shows it.
    m_settings.BindInt(JpegOptions::kSection, JpegOptions::kQualityKey, &quality,
                       JpegOptions::kDefaultQuality);
    m_settings.Load();
    OnInitDialog();
}

int COptionsJPEG::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void COptionsJPEG::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_edit) {
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
    }
}

void COptionsJPEG::OnInitDialog()
{
    // A new slider stands at 0, so setting a range from 1 moves it and emits valueChanged; taken
    // as the user's, that would overwrite quality before the next line reads it.
    m_updating = true;
    m_slider->setRange(kMinQuality, kMaxQuality);
    m_slider->setValue(quality);
    m_updating = false;
    UpdateData(false);
    m_initialised = true;
}

bool COptionsJPEG::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_updating = true;
        CDataExchange dx(this, false);
        DDX_TextInt(dx, IDC_JPEG_QUALITY_EDIT, quality);
        m_updating = false;
        return true;
    }
    // The standard exchange: a whole number, then its range; either refusal shows its message
    // and gives the field the focus, and the quality keeps its last good value.
    CDataExchange dx(this, true);
    // Parsed into a local because the range is checked afterwards: 250 is read as a number, then
    // refused, and quality stays untouched.
    int value = quality;
    if (!DDX_TextInt(dx, IDC_JPEG_QUALITY_EDIT, value) ||
        !DDV_RangeInt(dx, value, kMinQuality, kMaxQuality))
        return false;
    quality = value;
    return true;
}

void COptionsJPEG::OnSliderScroll(int position)
{
    if (m_updating || !m_initialised) return;
    quality = position;
    UpdateData(false);
}

void COptionsJPEG::OnEditChanged()
{
    if (m_updating || !m_initialised) return;
    if (!UpdateData(true)) return;
    // Without the flag, OnSliderScroll would rewrite the field while the user is still typing in
    // it.
    m_updating = true;
    m_slider->setValue(quality);
    m_updating = false;
}

void COptionsJPEG::accept()
{
    // Checked again because a refused edit leaves its text in the field while quality still holds
    // the older value, which OK would otherwise save.
    if (!UpdateData(true)) return;
    m_settings.Save();
    QDialog::accept();
}

std::optional<int32_t> AskJpegQuality(QWidget* owner)
{
    COptionsJPEG dialog(owner);
    // quality follows the controls while the dialog is open, so after a cancel it may hold an
    // unconfirmed value and is not returned.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.quality;
}
