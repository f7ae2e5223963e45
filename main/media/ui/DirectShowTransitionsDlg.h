// The choice of the transitions a built movie may use between pictures, with a short looping
// preview of the selected one: two sample pictures made into a small movie on a worker and
// played in the dialog. The duration edited here serves the preview only.
//
// Threads: UI thread; each preview is built on the dialog's worker, a newer selection cancels
// the older build.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "framework/Worker.h"
#include "main/media/TransitionList.h"

class CMediaPlayer;
class QLineEdit;
class QListWidget;
class QWidget;

enum : int
{
    IDD_MOVIE_TRANSITIONS = 2092,
    IDC_MOVIE_TRANSITIONS_LIST = 1348,
    IDC_MOVIE_TRANSITIONS_DURATION = 1555,
    IDC_MOVIE_TRANSITIONS_CHECK_ALL = 1054,
    IDC_MOVIE_TRANSITIONS_UNCHECK_ALL = 1055,
    IDC_MOVIE_TRANSITIONS_PREVIEW = 1240,
};

class CDirectShowTransitionsDlg : public QDialog
{
    Q_OBJECT
public:
    CDirectShowTransitionsDlg(const std::vector<DirectShowTransition>& transitions, double duration,
                              QWidget* parent);
    ~CDirectShowTransitionsDlg() override;

    // After OK: the list with the user's flags.
    const std::vector<DirectShowTransition>& Transitions() const { return m_transitions; }
    double Duration() const { return m_duration; }

    void CheckAll(bool checked);
    void ShowPreview();
    void accept() override;

    // The preview movie being shown or built (empty before the first), for tests.
    const std::string& PreviewPath() const { return m_previewPath; }
    // Every temporary file the dialog made and still holds.
    const std::vector<std::string>& TemporaryFiles() const { return m_temporaryFiles; }

private:
    bool ReadDuration();
    void MakeSamplePictures();
    void DeleteTemporaryFiles();

    std::vector<DirectShowTransition> m_transitions;
    double m_duration = 1.5;
    QListWidget* m_list = nullptr;
    QLineEdit* m_durationField = nullptr;
    QWidget* m_previewArea = nullptr;
    std::unique_ptr<CMediaPlayer> m_player;
    std::string m_samples[2];
    std::string m_previewPath;
    std::vector<std::string> m_temporaryFiles;
    CWorker m_worker;
};
