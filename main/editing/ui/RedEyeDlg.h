// The red-eye strength dialog of the enhance editor: a slider sets how readily pixels count as
// red, and a preview shows the correction of the drawn rectangle at that strength.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

#include "framework/QvSerializer.h"
#include "imaging/ops/QvRedEye.h"

class CqvImage;
class CImagePreview;
class QSlider;

// Dialog template and controls.
enum : int
{
    IDD_REDEYE_STRENGTH = 2097,
    IDC_REDEYE_STRENGTH_SLIDER = 1797,
    IDC_REDEYE_PREVIEW = 1240,
};

class CRedEyeDlg : public QDialog
{
    Q_OBJECT
public:
    // Binds and loads "Enhance Image"/"RedEye Detect Strength". The preview picture (the drawn
    // rectangle of the working picture) is owned by the dialog.
    CRedEyeDlg(QWidget* parent, std::unique_ptr<CqvImage> preview);
    ~CRedEyeDlg() override;

    // IDOK (1) or IDCANCEL (2).
    int DoModal();

    // The threshold for the strength the slider shows: (50 - s') / 50 with s' = s for s >= 0
    // and 2 s below; strength 50 gives 0.0, 0 gives 1.0, -50 gives 3.0.
    double Threshold() const;
    static double ThresholdForStrength(int strength);

    // The red region the preview found, handed on to the correction after OK.
    RedEyePointList& WorkList() { return m_workList; }

    // OK: the strength is read from the slider and saved.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void UpdatePreview();

    CqvSerializer m_settings;
    int32_t m_strength = 50;
    std::unique_ptr<CqvImage> m_preview;
    RedEyePointList m_workList;
    QSlider* m_slider = nullptr;
    CImagePreview* m_previewPane = nullptr;
    bool m_initialised = false;
};
