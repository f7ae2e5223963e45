// The show builder's window: turns the pictures and movies chosen in the browser into a show
// that runs without lumbra (the slideshow program, a PDF document or a screensaver, optionally
// prepared for a CD or wrapped in an installer). It estimates the show's size, previews the
// prepared pictures, test-runs a show and builds it on OK. Preparing and writing run as a job
// behind a progress window with Cancel; the window's thread never waits on them.
#pragma once

#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/media/ShowBuilder.h"
#include "main/media/ShowOptions.h"

class QLabel;

class CSlideshowDlg : public CResizableDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2051,
        IDC_TYPE = 1345,
        IDC_EXTRA_DATA = 1456,
        IDC_ACTION = 1004,
        IDC_RESIZE_TYPE = 1164,
        IDC_IMAGE_SIZE = 1234,
        IDC_COMPRESSION = 1235,
        IDC_LOOP = 1035,
        IDC_DELAY = 1237,
        IDC_USE_TRANSITION = 1346,
        IDC_TRANSITIONS = 1349,
        IDC_PLAY_SOUND = 1565,
        IDC_SOUND_FILE = 1089,
        IDC_BROWSE_SOUND = 1090,
        IDC_SOUND_OVERRIDE = 1770,
        IDC_SHOW_COMMENTS = 1719,
        IDC_COMMENTS = 1358,
        IDC_COUNT = 1246,
        IDC_SIZE_TEXT = 1238,
        IDC_COMPUTE_SIZE = 1239,
        IDC_PREVIEW = 1240,
        IDC_TEST_RUN = 1735,
        IDC_UNCOMPRESSED = 22308,
        IDC_TYPE_LABEL = 22312,
        IDC_PICTURES_SEPARATOR = 22313,
        IDC_ACTION_LABEL = 22314,
        IDC_RESIZE_LABEL = 22315,
        IDC_QUALITY_LABEL = 22316,
        IDC_PLAYING_SEPARATOR = 22317,
        IDC_DELAY_LABEL = 22318,
        IDC_COUNT_LABEL = 22319,
    };

    // Loads the settings and the transition flags.
    explicit CSlideshowDlg(QWidget* parent);
    ~CSlideshowDlg() override;

    // The chosen files, in order; before the dialog runs.
    void SetFiles(const std::vector<std::string>& files);
    const std::vector<std::string>& Files() const { return m_files; }
    int DoModal();

    const ShowOptions& Options() const { return m_options; }
    ShowScreen Screen() const { return m_screen; }
    // The path the last build wrote (the installer for a screensaver with installer).
    const std::string& BuiltPath() const { return m_built; }

    // Builds the show; a test run writes it to a temporary file and starts it. True when built.
    bool BuildShow(bool testRun);
    // The size button and the preview button.
    void OnComputeSize();
    void OnPreview();

public slots:
    void accept() override;

private:
    void BuildControls();
    bool UpdateData(bool save);
    void UpdateControls();
    void ResetSizeText();
    void ShowSize(int64_t bytes);
    void OnPlaySound();
    void OnBrowseSound();
    void OnTransitions();
    void OnComments();
    // Asks where the show goes with the save dialog (and for a CD the short-name and autorun.inf
    // questions): the chosen path, empty when cancelled; replaceAutorun tells whether the user let
    // an autorun.inf go.
    std::string AskOutput(bool& replaceAutorun);
    // Prepares the chosen files on a job; false when cancelled (nothing kept then).
    bool Prepare(bool keep, PreparedShow& prepared);

    CqvSerializer m_settings;
    ShowOptions m_options;
    std::vector<std::string> m_files;
    ShowScreen m_screen;
    QLabel* m_sizeText = nullptr;
    std::string m_built;
};

// Starts the built show at path and deletes it once it has ended; the wait runs on a thread of
// its own, so the window's thread goes on at once. A document (keepFile) is handed to the
// desktop's opener, which returns before the reader has read it: it stays in the private
// temporary folder. A show that cannot be started is deleted and the user told. arguments go
// to the program ("/s" runs a screensaver).
void StartShowTestRun(const std::string& path, bool keepFile = false,
                      const std::vector<std::string>& arguments = {});
