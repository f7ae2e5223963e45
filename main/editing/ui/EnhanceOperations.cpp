// The editing operations of the enhance editor: the one-step corrections, the slider edits,
// black and white, sepia, crop with its ratios and lossless alignment, red eye, borders and
// rotation. Each makes a new picture from a copy of the working picture and pushes it as a
// history entry of its kind.
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QSlider>

#include "imaging/image/QvImage.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "imaging/ops/QvAutoCorrect.h"
#include "imaging/ops/QvBorders.h"
#include "imaging/ops/QvEffects.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "imaging/ops/QvRedEye.h"
#include "imaging/ops/QvToneCurves.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/WaitCursor.h"
#include "main/editing/ui/CropRatioDialog.h"
#include "main/editing/ui/CropTracker.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "main/editing/ui/ImageBordersDlg.h"
#include "main/editing/ui/ImageEditView.h"
#include "main/editing/ui/RedEyeDlg.h"

namespace {

// The sharpening of tool 1: radius, amount and threshold.
constexpr float kSharpenRadius = 1.1f;
constexpr float kSharpenAmount = 0.5f;
constexpr int kSharpenThreshold = 4;
// Black and white is the saturation taken away completely.
constexpr int kNoSaturation = -127;

void Sharpen(CqvImage* image)
{
    UnsharpMask(image, kSharpenRadius, kSharpenAmount, kSharpenThreshold);
}
void BlackAndWhite(CqvImage* image) { AdjustSaturation(image, kNoSaturation); }

}  // namespace

void CEnhanceImageDlg::ApplyOneStep(EditKind kind, void (*operation)(CqvImage*))
{
    std::unique_ptr<CqvImage> result;
    {
        CWaitCursor wait;
        result = Working().Clone();
        if (!result) return;
        operation(result.get());
    }
    EditStep step;
    step.kind = kind;
    PushHistory(step, std::move(result));
}

void CEnhanceImageDlg::OnAutoColorBalance()
{
    ApplyOneStep(EditKind::ColorBalance, AutoColorBalance);
}
void CEnhanceImageDlg::OnShadowsHighlights()
{
    ApplyOneStep(EditKind::ShadowsHighlights, BalanceShadowsHighlights);
}
void CEnhanceImageDlg::OnAutoLevels() { ApplyOneStep(EditKind::AutoLevels, AutoLevels); }
void CEnhanceImageDlg::OnAutoContrast() { ApplyOneStep(EditKind::AutoContrast, AutoContrast); }
void CEnhanceImageDlg::OnSharpen() { ApplyOneStep(EditKind::Sharpen, Sharpen); }
void CEnhanceImageDlg::OnBlackAndWhite()
{
    ApplyOneStep(EditKind::BlackWhiteOrSepia, BlackAndWhite);
}
void CEnhanceImageDlg::OnSepia() { ApplyOneStep(EditKind::BlackWhiteOrSepia, ApplySepia); }

// ---- Slider edits ----

void CEnhanceImageDlg::ApplySliderEdit(EditKind kind, int value1, int value2)
{
    if (value1 != 0 || value2 != 0) {
        if (!m_history->SliderEditOpen()) m_history->OpenSliderEdit(kind);
        // Without memory for the slider base the edit does not open and nothing changes.
        if (!m_history->SliderEditOpen()) return;
        std::unique_ptr<CqvImage> adjusted;
        {
            CWaitCursor wait;
            adjusted = m_history->SliderBase().Clone();
            if (!adjusted) return;
            if (kind == EditKind::BrightnessContrast)
                AdjustBrightnessContrast(adjusted.get(), value1, value2);
            else
                AdjustSaturation(adjusted.get(), value1);
        }
        m_history->UpdateSliderEdit(std::move(adjusted), value1, value2);
    } else if (m_history->SliderEditOpen()) {
        m_history->CancelSliderEdit();
    } else {
        return;
    }
    ShowWorking();
    // The slider the user moves keeps the focus for the next key.
    AfterHistoryChange(true);
}

void CEnhanceImageDlg::ApplyBrightnessContrast()
{
    if (m_tool != kEnhanceToolBrightness) return;
    QSlider* brightness = PageSlider(IDC_ENHANCE_BRIGHTNESS);
    QSlider* contrast = PageSlider(IDC_ENHANCE_CONTRAST);
    if (!brightness || !contrast) return;
    ApplySliderEdit(EditKind::BrightnessContrast, brightness->value(), contrast->value());
}

void CEnhanceImageDlg::ApplySaturation()
{
    if (m_tool != kEnhanceToolColor) return;
    QSlider* saturation = PageSlider(IDC_ENHANCE_SATURATION);
    if (!saturation) return;
    ApplySliderEdit(EditKind::Saturation, saturation->value(), 0);
}

void CEnhanceImageDlg::OnResetSliders()
{
    if (m_tool == kEnhanceToolBrightness) {
        SetSliders(0, 0);
        ApplyBrightnessContrast();
    } else if (m_tool == kEnhanceToolColor) {
        SetSliders(0, 0);
        ApplySaturation();
    }
}

// ---- Crop ----

void CEnhanceImageDlg::OnCrop()
{
    if (m_tool != kEnhanceToolCrop) return;
    CropSelection selection = m_edited->GetSelection();
    if (selection.IsEmpty()) return;
    if (auto* list = qobject_cast<QComboBox*>(PageControl(IDC_ENHANCE_CROP_RATIO)))
        m_cropRatio = std::max(0, list->currentIndex());

    const CqvImage& working = Working();
    CqvIntRect rect{selection.left, selection.top, selection.right, selection.bottom};
    auto* losslessBox = qobject_cast<QCheckBox*>(PageControl(IDC_ENHANCE_LOSSLESS_CROP));
    if (losslessBox && losslessBox->isChecked()) {
        m_losslessCrop = true;
        AlignRectToBlocks(rect, m_blockWidth, m_blockHeight, working.width, working.height);
    } else {
        CqvIntRect aligned = rect;
        AlignRectToBlocks(aligned, m_blockWidth, m_blockHeight, working.width, working.height);
        m_losslessCrop = aligned == rect;
    }

    std::unique_ptr<CqvImage> result;
    {
        CWaitCursor wait;
        result = working.Crop(rect.left, rect.top, rect.right - rect.left + 1,
                              rect.bottom - rect.top + 1);
    }
    if (result) {
        EditStep step;
        step.kind = EditKind::Crop;
        step.value1 = m_cropRatio;
        step.value2 = m_losslessCrop ? 1 : 0;
        step.left = rect.left;
        step.top = rect.top;
        step.right = rect.right;
        step.bottom = rect.bottom;
        PushHistory(step, std::move(result));
    }
    // The crop is made: no selection is left waiting, so that Save does not offer to crop the
    // cropped picture again. The user draws the next one, or takes the default with Reset.
    m_edited->SetSelection(CropSelection{});
}

void CEnhanceImageDlg::OnCropRatioChange()
{
    auto* list = qobject_cast<QComboBox*>(PageControl(IDC_ENHANCE_CROP_RATIO));
    if (list) m_cropRatio = std::max(0, list->currentIndex());
    const double ratio =
        CropRatioFor(m_cropRatio, QSize(Working().width, Working().height), m_reverseCropRatio);
    if (QWidget* custom = PageControl(IDC_ENHANCE_CUSTOM_RATIO))
        custom->setVisible(IsCustomCropRatio(m_cropRatio));
    if (QWidget* reverse = PageControl(IDC_ENHANCE_REVERSE_RATIO))
        reverse->setEnabled(CurrentTab() != kEnhanceTabUnedited && CropRatioReversible(ratio));
    m_edited->SetAspectRatio(ratio);
    ReadControls();
}

void CEnhanceImageDlg::OnReverseRatio()
{
    m_reverseCropRatio = !m_reverseCropRatio;
    if (auto* reverse = qobject_cast<QCheckBox*>(PageControl(IDC_ENHANCE_REVERSE_RATIO)))
        reverse->setChecked(m_reverseCropRatio);
    OnCropRatioChange();
}

void CEnhanceImageDlg::OnCustomRatio()
{
    if (!IsCustomCropRatio(m_cropRatio)) return;
    if (EditCustomAspectRatio(this, CustomRatioIndex(m_cropRatio))) OnCropRatioChange();
}

void CEnhanceImageDlg::OnResetSelection() { m_edited->ResetSelection(); }

// ---- Red eye ----

void CEnhanceImageDlg::OnRedEye()
{
    if (m_tool != kEnhanceToolRedEye) return;
    const CropSelection selection = m_edited->GetSelection();
    if (selection.IsEmpty()) return;
    const int width = selection.right - selection.left;
    const int height = selection.bottom - selection.top;
    std::unique_ptr<CqvImage> preview =
        Working().Crop(selection.left, selection.top, width, height);
    if (!preview) return;
    // The box is a child of the editor: when the editor is closed while the box is open (its
    // owner went away), both are gone and nothing more may be done here.
    const QPointer<CEnhanceImageDlg> self(this);
    const QPointer<CRedEyeDlg> strength = new CRedEyeDlg(this, std::move(preview));
    const int answer = strength->DoModal();
    if (!self || !strength) return;
    const double threshold = strength->Threshold();
    RedEyePointList region = std::move(strength->WorkList());
    delete strength.data();
    if (answer != IDOK) return;

    std::unique_ptr<CqvImage> result;
    RedEyePointList changed;
    {
        CWaitCursor wait;
        std::unique_ptr<CqvImage> crop =
            Working().Crop(selection.left, selection.top, width, height);
        if (!crop) return;
        CorrectRedEye(crop.get(), 0, 0, width, height, changed, threshold, 1.0, &region);
        if (changed.empty()) return;
        for (QPoint& point : changed) point += QPoint(selection.left, selection.top);
        result = Working().Clone();
        if (!result) return;
        result->Paste(crop.get(), selection.left, selection.top);
    }
    EditStep step;
    step.kind = EditKind::RedEye;
    step.left = selection.left;
    step.top = selection.top;
    step.right = selection.right;
    step.bottom = selection.bottom;
    step.points = std::move(changed);
    PushHistory(step, std::move(result));
}

// ---- Borders and rotation ----

void CEnhanceImageDlg::OnBorders()
{
    // As with the red-eye box: the editor may be gone when the dialog returns.
    const QPointer<CEnhanceImageDlg> self(this);
    const QPointer<CImageBordersDlg> borders = new CImageBordersDlg(this);
    borders->SetPreviewImage(Working());
    const int answer = borders->DoModal();
    if (!self || !borders) return;
    const auto options = borders->GetBorderOptions();
    delete borders.data();
    if (answer != IDOK) return;
    std::unique_ptr<CqvImage> result;
    {
        CWaitCursor wait;
        result = AddBorders(options, &Working());
    }
    EditStep step;
    step.kind = EditKind::Borders;
    PushHistory(step, std::move(result));
}

void CEnhanceImageDlg::OnRotateClockwise()
{
    EditStep step;
    step.kind = EditKind::Rotate;
    PushHistory(step, Working().Rotate(QV_ROTATE_90));
}

void CEnhanceImageDlg::OnRotateCounterClockwise()
{
    EditStep step;
    step.kind = EditKind::Rotate;
    PushHistory(step, Working().Rotate(QV_ROTATE_270));
}
