// The video build dialog: the user sets up a movie made of the pictures (and movies) chosen in
// the browser, or the conversion of one movie: the output type (AVI, MPEG-1 or QuickTime
// format), the encoders and their options, the frame size and rate, how long each picture
// stays, the transitions and the sound. OK stores the settings, asks for the output file and
// builds the movie on a worker while two progress windows show the phases; their Cancel stops
// the work within a moment.
//
// Threads: UI thread; the build runs on the dialog's worker (main/media/MovieBuildProcedure.h).
#pragma once

#include <QDialog>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/Worker.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/media/MediaBuilder.h"
#include "main/media/MovieBuildProcedure.h"
#include "main/media/QuickTimeExport.h"
#include "main/media/VideoOptions.h"

class CDialogHeader;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;

// Control ids of the dialog.
enum : int
{
    IDD_BUILD_VIDEO = 2094,
    IDC_VIDEO_FILE_TYPE = 1779,
    IDC_VIDEO_CODEC = 1772,
    IDC_VIDEO_AUDIO_CODEC = 1773,
    IDC_VIDEO_CODEC_FIELD = 1795,
    IDC_VIDEO_AUDIO_CODEC_FIELD = 1796,
    IDC_VIDEO_CODEC_SETTINGS = 1776,
    IDC_VIDEO_AUDIO_FORMAT = 1777,
    IDC_VIDEO_LIST_ALL_AUDIO = 1790,
    IDC_VIDEO_WIDTH = 1038,
    IDC_VIDEO_HEIGHT = 1039,
    IDC_VIDEO_FPS = 1040,
    IDC_VIDEO_DELAY = 1237,
    IDC_VIDEO_USE_TRANSITIONS = 1567,
    IDC_VIDEO_TRANSITION_DURATION = 1554,
    IDC_VIDEO_TRANSITIONS = 1784,
    IDC_VIDEO_SOUND_TYPE = 1783,
    IDC_VIDEO_SOUND_LIST = 1787,
    IDC_VIDEO_SOUND_ADD = 1090,
    IDC_VIDEO_SOUND_REMOVE = 1091,
    IDC_VIDEO_SOUND_UP = 1014,
    IDC_VIDEO_SOUND_DOWN = 1015,
    IDC_VIDEO_SOUND_MIX = 1788,
    IDC_VIDEO_MIX_LEFT = 1789,
    IDC_VIDEO_MIX_RIGHT = 1303,
    IDC_VIDEO_SOUND_LABEL = 1245,
    IDC_VIDEO_DELAY_LABEL = 1212,
    IDC_VIDEO_OUTPUT_GROUP = 1780,
    IDC_VIDEO_PICTURE_GROUP = 1782,
    IDC_VIDEO_SOUND_GROUP = 1781,
};

// The output formats of one AVI sound encoder and the chosen one.
struct AudioCodecFormats
{
    std::vector<MediaAudioFormat> formats;
    int chosen = -1;
    // Lists the formats the encoder takes (sample rates by two channel counts), good sound first
    // (48 and 44.1 kHz, stereo before mono) since the first is the one used unless chosen; an
    // empty list sets chosen to -1.
    void Fill(const std::string& codec);
};

// "%d Hz, %d kbps, %d bits, Stereo" of a format, each part left out when its value is 0; the
// rate counts only for uncompressed sound (codec empty or PCM).
std::string DescribeAudioFormat(const MediaAudioFormat& format, const std::string& codec);

class CBuildVideoDlg : public QDialog
{
    Q_OBJECT
public:
    // A non-empty sourceMovie makes the dialog convert that movie; rotation is the image
    // library's code (1 and 2 swap width and height).
    CBuildVideoDlg(QWidget* parent, const std::string& sourceMovie, int rotation);
    ~CBuildVideoDlg() override;

    void SetFiles(const std::vector<std::string>& files) { m_files = files; }
    void SetOutputName(const std::string& path) { m_outputName = path; }
    // After a build: the movie written.
    const std::string& OutputName() const { return m_outputName; }

    // Runs the dialog: IDOK when a movie was written, IDCANCEL otherwise.
    int DoModal();

    // Handlers, as the controls run them.
    void OnFileTypeChanged();
    void OnVideoCodecChanged();
    void OnAudioCodecChanged();
    void OnSoundTypeChanged();
    void OnUseTransitions();
    void OnVideoCodecSettings();
    void OnAudioFormat();
    void OnListAllAudioCodecs();
    void OnTransitions();
    void OnAddSoundFile();
    void OnRemoveSoundFile();
    void OnMoveSoundFileUp();
    void OnMoveSoundFileDown();
    void OnBuild();

    const CVideoOptions& Options() const { return m_options; }
    const std::vector<DirectShowTransition>& Transitions() const { return m_transitions; }
    bool IsConversion() const { return m_conversion; }
    // True while a build runs.
    bool IsBuilding() const { return m_building; }

    // Cancel of the dialog; refused while a build runs (its progress window cancels it).
    void reject() override;

private:
    bool OnInitDialog();
    void BuildControls();
    void FillCodecList(QComboBox* combo, bool video);
    void UpdateControls();
    // Controls to members (save) or members to controls; false when a field is refused.
    bool UpdateData(bool save);
    void SelectSavedCodec(QComboBox* combo, const std::string& name);
    void ShowConversionOnly();
    MovieBuildPlan MakePlan(const std::string& output) const;
    std::string AskOutputPath();
    void RunBuild(const MovieBuildPlan& plan);
    void Finish(MovieBuildResult result, const std::string& output, const std::string& error,
                const std::vector<std::string>& leftOut);
    // Says that the compression settings chosen could not be stored.
    void SettingsNotSaved();
    std::vector<std::string> SoundRows() const;
    void MoveSoundRow(int delta);
    std::string VideoSettingsKey() const;

    bool m_conversion = false;
    std::string m_outputName;
    int m_rotation = 0;
    CVideoOptions m_options;
    std::vector<std::string> m_files;
    std::vector<std::string> m_codecNames;
    std::map<int, std::string> m_hiddenAudioCodecs;
    std::vector<DirectShowTransition> m_transitions;
    std::map<std::string, AudioCodecFormats> m_audioFormats;
    std::string m_currentAudioFormats;  // key into m_audioFormats; empty: none
    int m_videoBitRate = 0;             // kbit/s of the chosen AVI video encoder
    CQuickTimeCompress m_quickTime;

    CDialogHeader* m_header = nullptr;
    QComboBox* m_fileType = nullptr;
    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QLineEdit* m_videoCodecField = nullptr;
    QLineEdit* m_audioCodecField = nullptr;
    QPushButton* m_videoSettings = nullptr;
    QPushButton* m_audioFormat = nullptr;
    QCheckBox* m_listAllAudio = nullptr;
    QComboBox* m_soundType = nullptr;
    QTreeWidget* m_soundList = nullptr;
    QSlider* m_soundMix = nullptr;

    // The running build's job and its progress windows.
    CJobProgressWindow m_job{this};
    bool m_building = false;
};
