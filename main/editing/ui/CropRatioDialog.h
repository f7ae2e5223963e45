// The small dialog in which the user sets one of the crop tool's two custom ratios: X (the
// height) and Y (the width), each from 1 to 100.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>

class CDataExchange;
class QLineEdit;

// Dialog template and controls.
enum : int
{
    IDD_CUSTOM_ASPECT_RATIO = 2082,
    IDC_CUSTOM_RATIO_X_LABEL = 1159,
    IDC_CUSTOM_RATIO_Y_LABEL = 1160,
    IDC_CUSTOM_RATIO_X = 1161,
    IDC_CUSTOM_RATIO_Y = 1162,
    IDC_CUSTOM_RATIO_SEPARATOR = 1414,
};

class CCustomAspectRatioDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCustomAspectRatioDlg(QWidget* parent);

    // Runs the dialog modally: IDOK (1) or IDCANCEL (2).
    int DoModal();
    // OK: the dialog ends only when both fields hold a number from 1 to 100.
    void accept() override;

    // The values shown, and after OK the ones chosen; 0 until the caller sets them.
    double m_x = 0.0;
    double m_y = 0.0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Values to fields (as decimal text with 15 significant digits) or back with the range
    // check; false when a field is refused, after its message.
    bool UpdateData(bool saveAndValidate);
    void DoDataExchange(CDataExchange& dx);

    QLineEdit* m_editX = nullptr;
    QLineEdit* m_editY = nullptr;
    bool m_loaded = false;
};

// Edits custom ratio 1 or 2 in the settings: loads it afresh, runs the dialog and saves the
// values after OK; true after OK.
bool EditCustomAspectRatio(QWidget* parent, int which);
