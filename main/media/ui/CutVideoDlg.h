// The dialog in which the user keeps a part of one movie: the movie plays in it, the user marks
// a first and a last frame while it plays, and OK writes the marked part (widened to the key
// frames around it, copied without encoding) to a new file. With "Convert" set, the part goes
// to a scratch file in a private temporary folder and from there into the movie builder, which
// writes it as a movie of the user's chosen type and name. Writing runs as a job with a
// progress window whose Cancel stops it; a failed or cancelled write leaves no partial file.
// The result takes the source movie's file times.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/QvSerializer.h"
#include "main/media/ui/MovieClipDlg.h"

class CJobProgressWindow;
class QCheckBox;
class QLabel;
class QPushButton;

// Control ids of the dialog.
enum : int
{
    IDD_CUT_VIDEO = 2091,
    IDC_CUT_VIDEO_LOOP = 1035,
    IDC_CUT_VIDEO_SET_FIRST = 1061,
    IDC_CUT_VIDEO_SET_LAST = 1771,
    IDC_CUT_VIDEO_CONVERT = 1791,
    IDC_CUT_VIDEO_LENGTH = 1792,
};

class CCutVideoDlg : public CMovieClipDlg
{
    Q_OBJECT
public:
    explicit CCutVideoDlg(QWidget* parent);
    ~CCutVideoDlg() override;

    // Runs the dialog on the movie path set before: IDCANCEL at once (after saying why) for a
    // movie that is no AVI or QuickTime file, or whose picture cannot be read.
    int DoModal();

    // Commands, as the buttons run them.
    void OnSetFirst();
    void OnSetLast();
    void OnLoopChanged();
    void OnOK();

    int64_t FirstFrame() const { return m_firstFrame; }
    int64_t LastFrame() const { return m_lastFrame; }
    double FrameRate() const { return m_frameRate; }
    // The file the last successful OK wrote (the built movie when converting).
    const std::string& ResultPath() const { return m_resultPath; }
    // The length text as shown, for the marked frames.
    QString LengthText() const;
    CJobProgressWindow& Job() { return *m_job; }

private:
    void BuildControls();
    bool InitDialog();
    void ShowLength();
    void ApplySelection();
    // Writes the marked part to output as a job; true when the file is complete.
    bool WritePart(const std::string& output);
    // The output name the user chooses (empty when cancelled), the source's extension added
    // when the chosen name lacks it.
    std::string AskOutputName(const std::string& proposed);

    CqvSerializer m_settings;
    bool m_loop = true;
    bool m_convert = false;
    double m_frameRate = 0.0;
    int64_t m_firstFrame = 0;
    int64_t m_lastFrame = 0;
    QString m_lengthFormat;
    std::string m_resultPath;
    QCheckBox* m_loopBox = nullptr;
    QCheckBox* m_convertBox = nullptr;
    QPushButton* m_setFirst = nullptr;
    QPushButton* m_setLast = nullptr;
    QLabel* m_length = nullptr;
    std::unique_ptr<CJobProgressWindow> m_job;
};
