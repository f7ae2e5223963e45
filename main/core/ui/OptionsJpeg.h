// The JPEG quality dialog shown before a picture is saved as JPEG; it edits the shared JPEG
// options (JpegOptions) and writes them only when it ends with OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "framework/QvSerializer.h"
#include "main/core/JpegOptions.h"

class QLineEdit;
class QSlider;

// Dialog template and controls.
enum : int
{
    IDD_OPTIONS_JPEG = 2026,
    IDC_JPEG_QUALITY_SLIDER = 1144,
    IDC_JPEG_QUALITY_EDIT = 1145,
    IDC_JPEG_QUALITY_SEPARATOR = 1199,
};

inline constexpr int32_t kDefaultJpegQuality = JpegOptions::kDefaultQuality;

class COptionsJPEG : public QDialog
{
    Q_OBJECT
public:
    // Builds the dialog and loads the quality from the settings.
    explicit COptionsJPEG(QWidget* parent);

    // Runs the dialog modally: IDOK (1) or IDCANCEL (2).
    int DoModal();

    // OK: checks the field; when it holds a whole number from 1 to 100 the quality is written
    // and the dialog ends with OK, otherwise it stays open and nothing is written.
    void accept() override;

    // The quality shown, and after OK the one chosen (1 to 100).
    int32_t quality = kDefaultJpegQuality;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    // Controls to quality (saveAndValidate) or back; false when the field is refused, after
    // the message was shown and the field got the focus.
    bool UpdateData(bool saveAndValidate);
    void OnSliderScroll(int position);
    void OnEditChanged();

    CqvSerializer m_settings;
    QSlider* m_slider = nullptr;
    QLineEdit* m_edit = nullptr;
    bool m_initialised = false;
    // Set while the code itself changes a control, so its change signal is not taken for the
    // user's.
    bool m_updating = false;
};

// Asks the JPEG quality over owner before a picture is written: the quality chosen (and stored),
// or nothing when the user cancelled the dialog (Cancel, Escape or the close box), and then the
// caller writes nothing: a quality nobody confirmed is not used on the user's file.
[[nodiscard]] std::optional<int32_t> AskJpegQuality(QWidget* owner);
