/*
 * Lets the user tune the strength of a red-eye correction on a picture the dialog owns. The
 * constructor loads the stored strength, builds the controls and draws the first preview; after
 * that each slider change redraws it. Every redraw works on a fresh copy and passes the same point
 * list to the correction, so callers can fetch that list and the threshold once the dialog has
 * closed. Only OK saves the strength.
 */
#include "main/editing/ui/RedEyeDlg.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/editing/EditingOptions.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/DialogControls.h"

namespace {

constexpr int kRedEyeDlgWindowIcon = 500;

// Texts of the template besides the slider and the pane.
enum : int
{
    IDC_REDEYE_HINT = 1798,
    IDC_REDEYE_FEWER = 1796,
    IDC_REDEYE_MORE = 1795,
};

}  // namespace

CRedEyeDlg::CRedEyeDlg(QWidget* parent, std::unique_ptr<CqvImage> preview)
    : QDialog(parent), m_preview(std::move(preview))
{
    Bind(m_settings, RedEyeOptions::kStrength, &m_strength);
    m_settings.Load();

    auto* layout = new QVBoxLayout(this);
    auto* hint = WithId(IDC_REDEYE_HINT, new QLabel(this));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* sliderRow = new QHBoxLayout;
    layout->addLayout(sliderRow);
    sliderRow->addWidget(WithId(IDC_REDEYE_FEWER, new QLabel(this)));
    m_slider = WithId(IDC_REDEYE_STRENGTH_SLIDER, new QSlider(Qt::Horizontal, this));
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(10);
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(WithId(IDC_REDEYE_MORE, new QLabel(this)));
    m_previewPane = WithId(IDC_REDEYE_PREVIEW, new CImagePreview(this));
    m_previewPane->setMinimumSize(280, 180);
    layout->addWidget(m_previewPane, 1);

    AddOkCancelRow(this, layout);

    ApplyDialogTexts(this, IDD_REDEYE_STRENGTH);
    setWindowIcon(ResIcon(kRedEyeDlgWindowIcon));

    // Runs before the connect below, so setting the stored strength does not draw the preview a
    // second time.
    OnInitDialog();
    // Every move of the slider, by mouse or keyboard, shows the correction at that strength.
    connect(m_slider, &QSlider::valueChanged, this, [this](int) { UpdatePreview(); });
}

// Defined here because the header only forward-declares CqvImage, and unique_ptr needs the
// complete type to delete it.
CRedEyeDlg::~CRedEyeDlg() = default;

int CRedEyeDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

double CRedEyeDlg::ThresholdForStrength(int strength)
{
    // Negative strengths count double: 25 gives (50 - 25) / 50 = 0.5, while -20 becomes -40 and
    // gives 90 / 50 = 1.8.
    const int weighted = strength >= 0 ? strength : 2 * strength;
    return (50.0 - weighted) / 50.0;
}

double CRedEyeDlg::Threshold() const { return ThresholdForStrength(m_slider->value()); }

void CRedEyeDlg::OnInitDialog()
{
    // The range must be set before the value; QSlider then clamps a stored strength that lies
    // outside it.
    m_slider->setRange(RedEyeOptions::kStrength.minimum, RedEyeOptions::kStrength.maximum);
    m_slider->setValue(m_strength);
    m_previewPane->SetEnlarge(true);
    UpdatePreview();
}

void CRedEyeDlg::UpdatePreview()
{
    if (!m_preview || !m_preview->IsValid()) {
        m_previewPane->Clear();
        return;
    }
    // The correction changes the picture it is given, so each strength starts from an untouched
    // copy and corrections do not pile up.
    std::unique_ptr<CqvImage> corrected = m_preview->Clone();
    if (!corrected) return;
    CorrectRedEyeRegion(corrected.get(), 0, 0, corrected->width, corrected->height, Threshold(),
                        1.0, &m_workList);
    m_previewPane->SetImage(ToQImage(*corrected));
}

void CRedEyeDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // they must not move the dialog again.
    if (m_initialised || event->spontaneous()) return;
    m_initialised = true;
    // Opens where the user just drew the rectangle: centred on the mouse pointer, size kept.
    const QSize size = frameGeometry().size();
    move(QCursor::pos() - QPoint(size.width() / 2, size.height() / 2));
}

void CRedEyeDlg::accept()
{
    m_strength = m_slider->value();
    m_settings.Save();
    QDialog::accept();
}
