// Chooses the transitions a slide show may pick at random and how long one lasts, while the
// selected effect plays over and over between two sample pictures. The caller hands in its
// flags (one per built-in effect) and duration and takes them back after OK; the user's custom
// transitions are listed too and switched on and off, added, edited and deleted directly in
// the custom-transition list, so those changes stay after Cancel.
//
// The preview plays through a transition runner whose thread hands each frame to the preview
// pane; the window's thread never blocks on it: a change of selection or closing stops the
// preview and waits for the frame in hand with the windows painting and input held back.
#pragma once

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class CqvImage;
class CTransitionRunner;
class QListWidget;
class QListWidgetItem;

class CTransitionPreviewPane;

class CTransitionsDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2035,
        IDC_PREVIEW = 1347,
        IDC_LIST = 1348,
        IDC_DURATION = 1555,
        IDC_CHECK_ALL = 1054,
        IDC_UNCHECK_ALL = 1055,
        IDC_NEW = 1057,
        IDC_EDIT = 1027,
        IDC_DELETE = 1028,
        IDC_DURATION_LABEL = 22310,
        IDC_SECONDS_LABEL = 22311,
    };
    // Time between two previews, in milliseconds.
    static constexpr int kPreviewPause = 2000;

    explicit CTransitionsDlg(QWidget* parent = nullptr);
    ~CTransitionsDlg() override;

    // One flag per built-in effect (non-zero: used), copied in before and out after OK.
    std::vector<uint8_t> flags;
    // Seconds per transition, 0.5 to 99.
    double duration = 2.0;

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();

    // The effect the preview plays for the selection (-1: none to play).
    int SelectedEffect() const;
    // Whether a preview plays now.
    bool PreviewRunning() const;
    // How many previews have run to their end (for the tests of the cycle).
    int CompletedPreviews() const { return m_completed; }
    // The frame the preview pane shows now; null before the running preview drew one.
    QImage PreviewFrame() const;
    QListWidget* List() const { return m_list; }

public slots:
    void accept() override;
    void done(int result) override;

private:
    void BuildControls();
    void FillList();
    bool UpdateData(bool save);
    void StartPreview();
    void StopPreview();
    void PreviewEnded(bool ranToEnd);
    void OnNew();
    void OnEdit();
    void OnDelete();
    void SetAllChecked(bool checked);
    void UpdateButtons();

    QListWidget* m_list = nullptr;
    CTransitionPreviewPane* m_pane = nullptr;
    std::unique_ptr<CqvImage> m_pictures[2];
    int m_shown = 0;
    QTimer m_timer;
    int m_completed = 0;
    // After the pictures the preview reads: it ends before they go.
    std::unique_ptr<CTransitionRunner> m_runner;
};
