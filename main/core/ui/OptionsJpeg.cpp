#include "main/core/ui/OptionsJpeg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cctype>
#include <climits>
#include <string>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"

namespace {

constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

// Fallback texts when the language library lacks them.
const char* const kNotAnIntegerText = "Please enter an integer.";
const char* const kIntegerRangeText = "Please enter an integer between %s and %s.";

// A whole number with optional blanks around it and an optional sign; false for anything else
// (an empty field included) and for numbers outside the int range.
bool ParseWholeNumber(const std::string& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    long long number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        number = number * 10 + (text[i] - '0');
        if (number > INT_MAX) return false;
        ++i;
    }
    if (i == digitsStart) return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i != text.size()) return false;
    value = static_cast<int>(negative ? -number : number);
    return true;
}

void Warn(QWidget* dialog, const std::string& text)
{
    ShowMessageText(dialog, text, MB_ICONEXCLAMATION, MB_OK);
}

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

    connect(m_slider, &QSlider::valueChanged, this, &COptionsJPEG::OnSliderScroll);
    connect(m_edit, &QLineEdit::textChanged, this, &COptionsJPEG::OnEditChanged);

    m_settings.BindInt("General", "JPEG Quality", &quality, kDefaultJpegQuality);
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
        m_edit->setText(QString::number(quality));
        m_updating = false;
        return true;
    }
    CDataExchange dx(this, true);
    dx.SetLastControl(m_edit);
    int value = 0;
    if (!ParseWholeNumber(m_edit->text().toStdString(), value)) {
        std::string text = LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER);
        Warn(this, text.empty() ? kNotAnIntegerText : text);
        dx.Fail();
        return false;
    }
    if (value < kMinQuality || value > kMaxQuality) {
        const std::string low = std::to_string(kMinQuality);
        const std::string high = std::to_string(kMaxQuality);
        std::string text = FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, low, high);
        if (text.empty()) text = FormatString(kIntegerRangeText, low, high);
        Warn(this, text);
        dx.Fail();
        return false;
    }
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
    m_updating = true;
    m_slider->setValue(quality);
    m_updating = false;
}

void COptionsJPEG::accept()
{
    if (!UpdateData(true)) return;
    m_settings.Save();
    QDialog::accept();
}
