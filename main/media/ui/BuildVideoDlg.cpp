/*
 * Runs the dialog in which the user sets up a movie and starts its build, either from pictures or,
 * when given a source movie, as a conversion of that one file. The constructor makes the controls;
 * DoModal then fills them from the saved options and shows the dialog. UpdateData carries values
 * between the controls and m_options, and the handlers read the controls into m_options before
 * they decide what is enabled or shown. OK leads to OnBuild, which asks for an output path, copies
 * the choices into a plan and lets a worker job build from it. Finish reports the outcome on
 * return and closes the dialog on success.
 */
#include "main/media/ui/BuildVideoDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/AppLinks.h"
#include "main/core/GeneralOptions.h"
#include "playback/VideoInfo.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OkCancelButtons.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "main/media/DirectXVersion.h"
#include "main/media/ui/ChooseBitrateDlg.h"
#include "main/media/ui/CodecSettingsDlg.h"
#include "main/media/ui/DirectShowTransitionsDlg.h"
#include "resources/TextIds.h"

using namespace videooptions;

namespace {

constexpr int kBuildVideoIcon = 500;
constexpr int kVideoHeaderIcon = 558;
// Lowest version number OnInitDialog accepts; below it the dialog reports the lack and does not
// open.
constexpr uint32_t kMinimumServices = 0x80000;
constexpr int kVideoCodecLabel = 1798;
constexpr int kAudioCodecLabel = 1799;
constexpr int kFileTypeLabel = 1797;
// These three ids are named because ShowConversionOnly looks the captions up again to hide them
// with their fields.
constexpr int kWidthLabel = 1792;
constexpr int kHeightLabel = 1793;
constexpr int kFpsLabel = 1794;
// Sample rates offered for an encoder that takes any.
constexpr int kCommonRates[] = {48000, 44100, 32000, 22050, 11025, 8000};

// Where a sample rate stands in the list: the rates of good sound first (the first entry is
// what a movie gets when nobody opens Format...), then the others from high to low.
int RateRank(int rate)
{
    // The two preferred rates get ranks of their own; the rest share rank 2, so a sort needs a
    // second test to order them among themselves.
    if (rate == 48000) return 0;
    if (rate == 44100) return 1;
    return 2;
}

QString Text(uint32_t id) { return ResText(id); }

// A fixed choice list, its entries in index order.
void AddTextItems(QComboBox* combo, std::initializer_list<uint32_t> texts)
{
    for (const uint32_t text : texts) combo->addItem(Text(text));
}

// An empty name counts as uncompressed, because OnAudioFormat passes "" for the none entry of the
// list.
bool IsPcm(const std::string& codec) { return codec.empty() || codec.rfind("pcm_", 0) == 0; }

QLineEdit* Field(QWidget* parent, int id)
{
    // The id matters more than the pointer here: UpdateData and FindControl reach the field by it,
    // so most callers keep no member for the field.
    auto* field = new QLineEdit(parent);
    SetControlId(field, id);
    field->setMaximumWidth(80);
    return field;
}

QPushButton* Button(QWidget* parent, int id)
{
    auto* button = new QPushButton(parent);
    SetControlId(button, id);
    return button;
}

QLabel* Label(QWidget* parent, int id, QWidget* buddy = nullptr)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    // With a buddy set, the caption's mnemonic key moves the focus to that control.
    if (buddy) label->setBuddy(buddy);
    return label;
}

// The windows' side of a running build: the job window shows each phase, the first window
// closing and a second opening for the compression, as the reports come from the worker.
class BuildReport final : public IMovieBuildReport
{
public:
    virtual ~BuildReport() = default;
    BuildReport(CJobProgressWindow& job, CWorker::CJobContext& context)
        : m_job(job), m_context(context)
    {
    }

    // The report's calls come from within the worker job, so each passes the job's context on to
    // the job window instead of touching a widget itself.
    void BuildPosition(int percent) override { m_job.SetPosition(m_context, percent); }
    void RenderingBegins() override
    {
        // The bar goes back to 0 because the same window stays open for this phase and may still
        // show the position of the one before.
        m_job.ShowText(m_context, LoadResString(IDS_VIDEO_RENDERING));
        m_job.SetPosition(m_context, 0);
    }
    void ConversionBegins() override
    {
        m_job.CloseProgress(m_context);
        m_job.OpenProgress(m_context, 100);
        m_job.ShowText(m_context, LoadResString(IDS_VIDEO_ENCODING));
    }
    void ConvertPosition(int percent) override { m_job.SetPosition(m_context, percent); }
    void SecondPass() override
    {
        // Only the text changes: the window opened by ConversionBegins stays, and so does its bar.
        m_job.ShowText(m_context, LoadResString(IDS_VIDEO_ENCODING_SOUND));
    }
    void DisableCancel() override
    {
        // Widgets may be touched in the GUI thread only, so the change is posted. The lambda takes
        // the job window and not this, because the report lives on the stack of the job and may be
        // gone when the posted call runs. By then the progress window may be gone too, hence the
        // null test.
        m_context.Post([&job = m_job] {
            if (QWidget* window = job.ProgressWindow())
                if (auto* cancel = FindControl<QPushButton>(window, IDCANCEL))
                    cancel->setEnabled(false);
        });
    }
    bool IsCancelled() override { return m_context.IsCancelled(); }

private:
    // Both are borrowed: a report must not outlive the job function that creates it.
    CJobProgressWindow& m_job;
    CWorker::CJobContext& m_context;
};

}  // namespace

// Rebuilds the list as each rate in stereo, then in mono. For an encoder with 48000 and 44100 the
// indexes are 0: 48000 stereo, 1: 48000 mono, 2: 44100 stereo, 3: 44100 mono. The chosen format is
// saved as such an index, so a change of this order changes what stored choices mean.
void AudioCodecFormats::Fill(const std::string& codec)
{
    formats.clear();
    std::vector<int> rates;
    // Without the encoder module the rates stay empty and the common ones below take their place.
    if (const movieencode::Api* api = movieencode::LoadModule())
        api->listSampleRates(
            codec.c_str(),
            [](int rate, void* user) { static_cast<std::vector<int>*>(user)->push_back(rate); },
            &rates);
    // A list holding just 0 is how an encoder that takes any rate shows up here; 0 itself must not
    // reach the formats as a rate.
    if (rates.empty() || rates == std::vector<int>{0})
        rates.assign(std::begin(kCommonRates), std::end(kCommonRates));
    // Rank first, then the higher rate: 8000, 44100, 32000, 48000 become 48000, 44100, 32000,
    // 8000.
    std::stable_sort(rates.begin(), rates.end(), [](int a, int b) {
        return RateRank(a) != RateRank(b) ? RateRank(a) < RateRank(b) : a > b;
    });
    // The sample size follows from the codec name alone: 8 bits for pcm_u8, 16 for the others,
    // compressed ones included.
    const int bits = codec == "pcm_u8" ? 8 : 16;
    for (const int rate : rates)
        for (const int channels : {2, 1}) formats.push_back({channels, rate, bits});
    if (formats.empty()) chosen = -1;
}

// Builds the line shown for a format in the Format... list. A field that is 0 is left out, so an
// empty format gives an empty text.
std::string DescribeAudioFormat(const MediaAudioFormat& format, const std::string& codec)
{
    std::string text;
    if (format.sampleRate) text += FormatResString(IDS_VIDEO_FORMAT_RATE, format.sampleRate);
    // The data rate follows from the format for uncompressed sound only; a compressed codec gets 0
    // and so no rate in the text. For 44100 Hz, stereo, 16 bits: 44100 * 2 * 16 / 8 = 176400 bytes
    // per second, shown as 176400 * 8 / 1000 = 1411.
    const unsigned bytesPerSecond =
        IsPcm(codec)
            ? static_cast<unsigned>(format.sampleRate * format.channels * format.bitsPerSample / 8)
            : 0;
    if (bytesPerSecond) text += FormatResString(IDS_VIDEO_FORMAT_KBPS, bytesPerSecond * 8 / 1000);
    if (format.bitsPerSample) text += FormatResString(IDS_VIDEO_FORMAT_BITS, format.bitsPerSample);
    if (format.channels)
        text +=
            LoadResString(format.channels == 2 ? IDS_VIDEO_FORMAT_STEREO : IDS_VIDEO_FORMAT_MONO);
    return text;
}

// A non-empty source path makes this a conversion for the life of the dialog. No list is filled
// and no option shown yet: that is left to OnInitDialog, so the dialog has to be run through
// DoModal and not by exec alone.
CBuildVideoDlg::CBuildVideoDlg(QWidget* parent, const std::string& sourceMovie, int rotation)
    : QDialog(parent), m_conversion(!sourceMovie.empty()), m_rotation(rotation)
{
    if (m_conversion) m_files = {sourceMovie};
    m_quickTime.SetSettingsKeys(kSection, kQtVideoKey, kQtAudioKey);
    BuildControls();
}

CBuildVideoDlg::~CBuildVideoDlg() { m_quickTime.CloseCompressors(); }

void CBuildVideoDlg::BuildControls()
{
    setWindowIcon(ResIcon(kBuildVideoIcon));
    auto* layout = new QVBoxLayout(this);
    // m_header is created for a build from pictures only, so code that uses it must allow for a
    // conversion.
    if (!m_conversion) {
        m_header = new CDialogHeader(this);
        m_header->SetIcon(kVideoHeaderIcon);
        m_header->SetTitle(ResDialogCaption(IDD_BUILD_VIDEO).toStdString());
        m_header->SetDescription(Text(IDS_VIDEO_HEADER_DESCRIPTION).toStdString());
        layout->addWidget(m_header);
    }

    // Output type and encoders.
    auto* outputGroup = new CStaticSeparator(this);
    SetControlId(outputGroup, IDC_VIDEO_OUTPUT_GROUP);
    layout->addWidget(outputGroup);
    auto* output = new QGridLayout;
    m_fileType = new QComboBox(this);
    SetControlId(m_fileType, IDC_VIDEO_FILE_TYPE);
    // UpdateData stores the index of the entry as the file type, so the order here has to match
    // kAvi, kMpeg1 and kQuickTime.
    AddTextItems(m_fileType, {IDS_VIDEO_TYPE_AVI, IDS_VIDEO_TYPE_MPEG1, IDS_VIDEO_TYPE_QUICKTIME});
    output->addWidget(Label(this, kFileTypeLabel, m_fileType), 0, 0);
    output->addWidget(m_fileType, 0, 1);
    m_videoCodec = new QComboBox(this);
    SetControlId(m_videoCodec, IDC_VIDEO_CODEC);
    // Shares a grid cell with the combo box: OnFileTypeChanged shows the list for AVI and this
    // read-only field for the types whose encoder is fixed. The sound row below works the same
    // way.
    m_videoCodecField = new QLineEdit(this);
    SetControlId(m_videoCodecField, IDC_VIDEO_CODEC_FIELD);
    m_videoCodecField->setReadOnly(true);
    m_videoSettings = Button(this, IDC_VIDEO_CODEC_SETTINGS);
    output->addWidget(Label(this, kVideoCodecLabel, m_videoCodec), 1, 0);
    output->addWidget(m_videoCodec, 1, 1);
    output->addWidget(m_videoCodecField, 1, 1);
    output->addWidget(m_videoSettings, 1, 2);
    m_audioCodec = new QComboBox(this);
    SetControlId(m_audioCodec, IDC_VIDEO_AUDIO_CODEC);
    m_audioCodecField = new QLineEdit(this);
    SetControlId(m_audioCodecField, IDC_VIDEO_AUDIO_CODEC_FIELD);
    m_audioCodecField->setReadOnly(true);
    m_audioFormat = Button(this, IDC_VIDEO_AUDIO_FORMAT);
    output->addWidget(Label(this, kAudioCodecLabel, m_audioCodec), 2, 0);
    output->addWidget(m_audioCodec, 2, 1);
    output->addWidget(m_audioCodecField, 2, 1);
    output->addWidget(m_audioFormat, 2, 2);
    m_listAllAudio = new QCheckBox(this);
    SetControlId(m_listAllAudio, IDC_VIDEO_LIST_ALL_AUDIO);
    output->addWidget(m_listAllAudio, 3, 1);
    output->setColumnStretch(1, 1);
    layout->addLayout(output);

    // Pictures and transitions.
    auto* pictureGroup = new CStaticSeparator(this);
    SetControlId(pictureGroup, IDC_VIDEO_PICTURE_GROUP);
    layout->addWidget(pictureGroup);
    auto* sizes = new QHBoxLayout;
    for (const auto& [labelId, fieldId] : {std::pair{kWidthLabel, int(IDC_VIDEO_WIDTH)},
                                           std::pair{kHeightLabel, int(IDC_VIDEO_HEIGHT)},
                                           std::pair{kFpsLabel, int(IDC_VIDEO_FPS)}}) {
        QLineEdit* field = Field(this, fieldId);
        sizes->addWidget(Label(this, labelId, field));
        sizes->addWidget(field);
    }
    sizes->addStretch();
    layout->addLayout(sizes);
    auto* timing = new QGridLayout;
    QLineEdit* delay = Field(this, IDC_VIDEO_DELAY);
    timing->addWidget(Label(this, IDC_VIDEO_DELAY_LABEL, delay), 0, 0);
    timing->addWidget(delay, 0, 1);
    auto* useTransitions = new QCheckBox(this);
    SetControlId(useTransitions, IDC_VIDEO_USE_TRANSITIONS);
    connect(useTransitions, &QCheckBox::clicked, this, [this] { OnUseTransitions(); });
    timing->addWidget(useTransitions, 1, 0);
    timing->addWidget(Field(this, IDC_VIDEO_TRANSITION_DURATION), 1, 1);
    auto* transitions = Button(this, IDC_VIDEO_TRANSITIONS);
    connect(transitions, &QPushButton::clicked, this, [this] { OnTransitions(); });
    timing->addWidget(transitions, 1, 2);
    timing->setColumnStretch(3, 1);
    layout->addLayout(timing);

    // Sound.
    auto* soundGroup = new CStaticSeparator(this);
    SetControlId(soundGroup, IDC_VIDEO_SOUND_GROUP);
    layout->addWidget(soundGroup);
    auto* soundRow = new QHBoxLayout;
    m_soundType = new QComboBox(this);
    SetControlId(m_soundType, IDC_VIDEO_SOUND_TYPE);
    // The index is the stored sound type. Index 2, the sound files, is the one UpdateControls and
    // MakePlan test for with >= 2, so an entry put before it would shift that meaning.
    AddTextItems(m_soundType, {IDS_VIDEO_SOUND_NONE, IDS_VIDEO_SOUND_OWN, IDS_VIDEO_SOUND_FILES});
    soundRow->addWidget(Label(this, IDC_VIDEO_SOUND_LABEL, m_soundType));
    soundRow->addWidget(m_soundType, 1);
    layout->addLayout(soundRow);
    auto* listRow = new QHBoxLayout;
    m_soundList = new QTreeWidget(this);
    SetControlId(m_soundList, IDC_VIDEO_SOUND_LIST);
    m_soundList->setRootIsDecorated(false);
    m_soundList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The second column is more than display: SoundRows reads the full paths back from it.
    m_soundList->setHeaderLabels(
        {Text(IDS_VIDEO_SOUND_NAME_COLUMN), Text(IDS_VIDEO_SOUND_PATH_COLUMN)});
    m_soundList->setMinimumHeight(90);
    listRow->addWidget(m_soundList, 1);
    auto* listButtons = new QVBoxLayout;
    const std::pair<int, void (CBuildVideoDlg::*)()> soundButtons[] = {
        {IDC_VIDEO_SOUND_ADD, &CBuildVideoDlg::OnAddSoundFile},
        {IDC_VIDEO_SOUND_REMOVE, &CBuildVideoDlg::OnRemoveSoundFile},
        {IDC_VIDEO_SOUND_UP, &CBuildVideoDlg::OnMoveSoundFileUp},
        {IDC_VIDEO_SOUND_DOWN, &CBuildVideoDlg::OnMoveSoundFileDown}};
    for (const auto& [id, handler] : soundButtons) {
        QPushButton* button = Button(this, id);
        // The handler is copied into the lambda because the binding refers into a local array that
        // is gone once this method returns.
        connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
        listButtons->addWidget(button);
    }
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    layout->addLayout(listRow);
    auto* mixRow = new QHBoxLayout;
    m_soundMix = new QSlider(Qt::Horizontal, this);
    SetControlId(m_soundMix, IDC_VIDEO_SOUND_MIX);
    // The slider's plain value is saved as the mix and later handed to SoundModeFor and
    // MixLevelFor, so those two see 0 to 100.
    m_soundMix->setRange(0, 100);
    mixRow->addWidget(Label(this, IDC_VIDEO_MIX_LEFT));
    mixRow->addWidget(m_soundMix, 1);
    mixRow->addWidget(Label(this, IDC_VIDEO_MIX_RIGHT));
    layout->addLayout(mixRow);

    auto* separator = new CSeparator(this);
    SetControlId(separator, 1191);
    layout->addWidget(separator);
    // OK starts a build and does not close the dialog; Finish does that once a movie is ready.
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnBuild(); }));
    (void)ApplyDialogTexts(this, IDD_BUILD_VIDEO);
    setWindowTitle(ResDialogCaption(IDD_BUILD_VIDEO));

    // activated and clicked fire for the user's actions, not when code sets an index or a check
    // mark. Code that changes a selection must therefore call the handler itself, as OnInitDialog
    // and OnListAllAudioCodecs do.
    connect(m_fileType, &QComboBox::activated, this, [this] { OnFileTypeChanged(); });
    connect(m_videoCodec, &QComboBox::activated, this, [this] { OnVideoCodecChanged(); });
    connect(m_audioCodec, &QComboBox::activated, this, [this] { OnAudioCodecChanged(); });
    connect(m_soundType, &QComboBox::activated, this, [this] { OnSoundTypeChanged(); });
    connect(m_videoSettings, &QPushButton::clicked, this, [this] { OnVideoCodecSettings(); });
    connect(m_audioFormat, &QPushButton::clicked, this, [this] { OnAudioFormat(); });
    connect(m_listAllAudio, &QCheckBox::clicked, this, [this] { OnListAllAudioCodecs(); });
}

// A failed initialisation has already told the user why, and counts as a cancel without the dialog
// ever showing.
int CBuildVideoDlg::DoModal()
{
    if (!OnInitDialog()) return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Fills the controls in an order that matters: encoder lists before the saved codecs are selected
// in them, transitions listed before the saved choice is applied, and the options written to the
// controls before a handler reads them back.
bool CBuildVideoDlg::OnInitDialog()
{
    uint32_t version = 0;
    if (GetDirectXVersion(&version, nullptr, 0) != 0 || version < kMinimumServices) {
        ShowMessage(parentWidget(), IDS_VIDEO_NO_MOVIE_SERVICES, MB_ICONERROR, MB_OK);
        return false;
    }
    const CWaitCursor wait;
    if (m_conversion) {
        // The new movie keeps the source's size and rate.
        QString title = Text(IDS_VIDEO_CONVERT_TITLE);
        // Cuts a menu-style text at its last dots: "Convert..." becomes "Convert". A text without
        // dots stays whole.
        const int dots = title.lastIndexOf("...");
        if (dots >= 0) title = title.left(dots);
        setWindowTitle(title);
        movieencode::MovieFacts facts;
        const movieencode::Api* api = movieencode::LoadModule();
        // If the module is missing, the probe fails or the file has no video, the size and rate
        // already in m_options remain.
        if (api && api->probe(m_files.front().c_str(), &facts) && facts.hasVideo) {
            m_options.width = facts.width;
            m_options.height = facts.height;
            // Keeps three decimals and drops the rest: 30000/1001 = 29.97002... becomes 29970 /
            // 1000 = 29.97.
            m_options.fps = static_cast<int>(facts.frameRate * 1000) / 1000.0;
        }
        // Rotations 1 and 2 exchange the sides of the frame: a 640 x 480 source gives a 480 x 640
        // movie.
        if (m_rotation == 1 || m_rotation == 2) std::swap(m_options.width, m_options.height);
    }

    FillCodecList(m_videoCodec, true);
    FillCodecList(m_audioCodec, false);
    // Without "List all", the sound list offers the none entry (uncompressed sound) alone.
    for (int i = m_audioCodec->count() - 1; i >= 0; --i) {
        const int item = m_audioCodec->itemData(i).toInt();
        if (item == -1) continue;
        // Each encoder is remembered under its item number, listed or not, so that
        // OnListAllAudioCodecs can bring it back. The loop runs from the end because removing an
        // entry moves the later ones down.
        m_hiddenAudioCodecs[item] = m_audioCodec->itemText(i).toStdString();
        if (!m_options.listAllAudioCodecs) m_audioCodec->removeItem(i);
    }
    // Starts with no formats, which makes OnAudioCodecChanged fill it at first use. The key must
    // equal the text of the list's none entry, since the lookup goes by that text.
    m_audioFormats[Text(IDS_VIDEO_CODEC_NONE).toStdString()] = AudioCodecFormats{};
    // Comes after the removal above: a saved sound encoder that is not listed now cannot be found,
    // and the none entry stays selected.
    SelectSavedCodec(m_videoCodec, m_options.videoCodec);
    SelectSavedCodec(m_audioCodec, m_options.audioCodec);

    ListDirectShowTransitions(m_transitions);
    ApplySavedTransitions(LoadSavedTransitions(), m_transitions);

    m_soundList->header()->setStretchLastSection(true);
    m_soundList->setColumnWidth(0, std::max(80, m_soundList->viewport()->width() / 2));
    // The tree owns the items created with it as parent, so no pointer to them is kept.
    for (const std::string& path : LoadSoundList())
        new QTreeWidgetItem(
            m_soundList, {QString::fromStdString(GetFileName(path)), QString::fromStdString(path)});
    FindControl<QPushButton>(this, IDC_VIDEO_SOUND_ADD)->setIcon(ResIcon(503));
    FindControl<QPushButton>(this, IDC_VIDEO_SOUND_REMOVE)->setIcon(ResIcon(534));
    FindControl<QPushButton>(this, IDC_VIDEO_SOUND_UP)->setIcon(ResIcon(552));
    FindControl<QPushButton>(this, IDC_VIDEO_SOUND_DOWN)->setIcon(ResIcon(551));

    if (m_conversion) ShowConversionOnly();
    (void)UpdateData(false);
    // Reads the controls back into m_options at once, so it must follow the UpdateData(false)
    // above; run earlier, it would replace the loaded options with the contents of unfilled
    // controls.
    OnFileTypeChanged();
    return true;
}

void CBuildVideoDlg::ShowConversionOnly()
{
    for (const int id : {1245, 1212,        1783,         1789,      1788, 1303, 1189, 1787, 1090,
                         1091, 1014,        1015,         1781,      1186, 1237, 1567, 1554, 1784,
                         1782, kWidthLabel, kHeightLabel, kFpsLabel, 1038, 1039, 1040})
        if (QWidget* control = FindControl(this, id)) control->hide();
    adjustSize();
    // This method runs before exec, so the note waits for the event loop and then appears over the
    // visible dialog. Having this as the timer's context drops the call if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        ShowMessage(this, IDS_VIDEO_CONVERSION_NOTE, MB_ICONEXCLAMATION, MB_OK,
                    IDS_VIDEO_CONVERSION_NOTE);
    });
}

// Each entry carries its index in m_codecNames as item data, and -1 marks the none entry. The
// other methods tell a real encoder from none by that -1, not by the text.
void CBuildVideoDlg::FillCodecList(QComboBox* combo, bool video)
{
    combo->addItem(Text(IDS_VIDEO_CODEC_NONE), -1);
    for (const MediaEncoder& encoder : ListMovieEncoders(video)) {
        // m_codecNames serves both lists, so item numbers run on from one to the other: after
        // video encoders 0, 1 and 2 the first sound encoder gets 3. A name already taken is not
        // listed again, in either list.
        if (std::find(m_codecNames.begin(), m_codecNames.end(), encoder.name) != m_codecNames.end())
            continue;
        m_codecNames.push_back(encoder.name);
        combo->addItem(QString::fromStdString(encoder.name),
                       static_cast<int>(m_codecNames.size() - 1));
    }
}

// Selects the saved encoder by the start of its text, ignoring case. With an empty name or no
// match the first entry stays selected.
void CBuildVideoDlg::SelectSavedCodec(QComboBox* combo, const std::string& name)
{
    combo->setCurrentIndex(0);
    if (name.empty()) return;
    // Searched after the first entry, wrapping round: the first whose text begins with the name.
    const int count = combo->count();
    for (int step = 1; step <= count; ++step) {
        // With three entries the steps 1, 2, 3 look at 1, 2, 0, so the first entry is tried last.
        const int i = step % count;
        if (combo->itemText(i).startsWith(QString::fromStdString(name), Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// With save true it reads the controls into m_options, with false it writes m_options to the
// controls. Returns false when the exchange failed, for instance on a width outside its range.
bool CBuildVideoDlg::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    // File type, sound type and size go through locals, so a failed exchange leaves their old
    // values in m_options. The fields passed directly below, such as the rate and the delay, have
    // no such protection.
    int fileType = m_options.fileType;
    int soundType = m_options.soundType;
    int width = m_options.width, height = m_options.height;
    (void)DDX_CBIndex(dx, IDC_VIDEO_FILE_TYPE, fileType);
    (void)DDX_CheckBool(dx, IDC_VIDEO_LIST_ALL_AUDIO, m_options.listAllAudioCodecs);
    // In a conversion these controls are hidden. They are filled but not read back, so the size
    // and rate taken from the source hold and no hidden field can stop the build.
    if (!m_conversion || !save) {
        (void)DDX_TextInt(dx, IDC_VIDEO_WIDTH, width);
        (void)DDV_RangeInt(dx, width, kMinWidth, kMaxSide);
        (void)DDX_TextInt(dx, IDC_VIDEO_HEIGHT, height);
        (void)DDV_RangeInt(dx, height, kMinHeight, kMaxSide);
        (void)DDX_TextDouble(dx, IDC_VIDEO_FPS, m_options.fps);
        (void)DDX_TextDouble(dx, IDC_VIDEO_DELAY, m_options.delay);
        (void)DDX_CheckBool(dx, IDC_VIDEO_USE_TRANSITIONS, m_options.useTransitions);
        (void)DDX_TextDouble(dx, IDC_VIDEO_TRANSITION_DURATION, m_options.transitionDuration);
        (void)DDX_CBIndex(dx, IDC_VIDEO_SOUND_TYPE, soundType);
    }
    if (dx.Failed()) return false;
    m_options.fileType = fileType;
    m_options.soundType = soundType;
    m_options.width = width;
    m_options.height = height;
    if (save) {
        m_options.soundMix = m_soundMix->value();
        // The encoder is kept by its shown text and not by its item number, which depends on the
        // encoders present; SelectSavedCodec finds it again by that text.
        m_options.videoCodec = m_videoCodec->currentText().toStdString();
        m_options.audioCodec = m_audioCodec->currentText().toStdString();
    } else {
        m_soundMix->setValue(m_options.soundMix);
    }
    return true;
}

void CBuildVideoDlg::UpdateControls()
{
    (void)UpdateData(true);
    // An encoder can be chosen for AVI only; the other types bring their own.
    const bool avi = m_options.fileType == kAvi;
    m_videoCodec->setEnabled(avi);
    m_audioCodec->setEnabled(avi);
    m_listAllAudio->setEnabled(avi);
    // The list of sound files and its controls are of use just for the last sound type.
    const bool sounds = m_options.soundType >= 2;
    for (const int id : {1787, 1090, 1091, 1014, 1015, 1788, 1789, 1303})
        if (QWidget* control = FindControl(this, id)) control->setEnabled(sounds);
    for (const int id : {1554, 1784})
        if (QWidget* control = FindControl(this, id)) control->setEnabled(m_options.useTransitions);
}

void CBuildVideoDlg::OnFileTypeChanged()
{
    (void)UpdateData(true);
    // Anything but AVI has a fixed encoder, shown as text in place of the lists. For AVI the text
    // is set as well, but its fields are hidden.
    const bool fixed = m_options.fileType != kAvi;
    const QString text =
        Text(m_options.fileType == kMpeg1 ? IDS_VIDEO_MPEG1_CODEC : IDS_VIDEO_QUICKTIME_CODEC);
    m_videoCodec->setVisible(!fixed);
    m_audioCodec->setVisible(!fixed);
    m_videoCodecField->setVisible(fixed);
    m_audioCodecField->setVisible(fixed);
    m_videoCodecField->setEnabled(false);
    m_audioCodecField->setEnabled(false);
    m_videoCodecField->setText(text);
    m_audioCodecField->setText(text);
    UpdateControls();
    // No codec has changed here, but whether the two settings buttons are enabled depends on the
    // file type too, so both handlers have to run. They read m_options.fileType, which the
    // UpdateData at the top has brought up to date.
    OnVideoCodecChanged();
    OnAudioCodecChanged();
}

// Name of the profile entry for the selected AVI encoder's bit rate: an encoder shown as "mpeg4"
// uses "mpeg4 Settings". Reading and writing both come here, so the two cannot drift apart.
std::string CBuildVideoDlg::VideoSettingsKey() const
{
    return m_videoCodec->currentText().toStdString() + " Settings";
}

// Decides whether the Settings button is enabled and, for AVI, loads the selected encoder's stored
// bit rate. MPEG-1 offers no settings and QuickTime always does; for both, the AVI bit rate is
// left alone, as MakePlan ignores it then.
void CBuildVideoDlg::OnVideoCodecChanged()
{
    switch (m_options.fileType) {
        case kMpeg1:
            m_videoSettings->setEnabled(false);
            return;
        case kQuickTime:
            m_videoSettings->setEnabled(true);
            return;
        default:
            break;
    }
    // An AVI encoder's only setting is its bit rate, kept under its own name.
    const bool real = m_videoCodec->currentData().toInt() != -1;
    // 0 stands when no encoder is selected or nothing is stored for it, so a rate from the encoder
    // selected before does not carry over.
    m_videoBitRate = 0;
    if (real) {
        movieencode::MovSettings read;
        std::string bytes;
        if (CqvApp::Current() &&
            CqvApp::Current()->GetProfileBinary(kSection, VideoSettingsKey(), bytes)) {
            // Cleared first, so that stored bytes which set no rate give 0 and not the default of
            // the structure.
            read.dataRate = 0;
            CQuickTimeCompress::ApplyBlob(bytes, read);
            m_videoBitRate = read.dataRate;
        }
    }
    m_videoSettings->setEnabled(real);
}

void CBuildVideoDlg::OnAudioCodecChanged()
{
    if (m_options.fileType != kAvi) {
        m_audioFormat->setEnabled(m_options.fileType == kQuickTime);
        return;
    }
    // Cleared until the formats are ready; OnAudioFormat and MakePlan look the current entry up by
    // this name.
    m_currentAudioFormats.clear();
    const bool real = m_audioCodec->currentData().toInt() != -1;
    // Uncompressed sound (the none entry) has formats of its own too.
    const std::string name = m_audioCodec->currentText().toStdString();
    auto found = m_audioFormats.find(name);
    // Formats are filled once per encoder and then kept, so a format chosen earlier survives
    // switching to another encoder and back.
    if (found == m_audioFormats.end() || found->second.formats.empty()) {
        AudioCodecFormats& formats = m_audioFormats[name];
        formats.chosen = LoadAudioFormatIndex(name);
        // The none entry's text is no encoder name, so uncompressed 16-bit sound is asked for in
        // its place.
        formats.Fill(real ? name : "pcm_s16le");
    }
    m_currentAudioFormats = name;
    m_audioFormat->setEnabled(!m_audioFormats[name].formats.empty());
}

void CBuildVideoDlg::OnSoundTypeChanged() { UpdateControls(); }

void CBuildVideoDlg::OnUseTransitions() { UpdateControls(); }

void CBuildVideoDlg::OnVideoCodecSettings()
{
    // Brings in the frame size as typed, since the preview below is made at that size.
    if (!UpdateData(true)) return;
    if (m_options.fileType == kQuickTime) {
        // The first file as it will show in the movie, letterboxed in the frame.
        QImage preview;
        if (!m_files.empty()) {
            // The file may be a picture or a movie: the picture loader goes first, and a frame of
            // the video is taken if it fails. If both fail, the dialog gets a null preview.
            std::unique_ptr<CqvImage> picture = CqvImageLoader().Load(m_files.front(), true, 0);
            if (!picture) picture = GrabVideoFrame(m_files.front());
            if (picture) {
                const QImage loaded = ToQImage(*picture);
                preview = QImage(m_options.width, m_options.height, QImage::Format_RGB32);
                preview.fill(Qt::black);
                // Starts as the whole frame; the fit then changes it to the part the picture
                // covers, and the rest stays black.
                MediaRect target{0, 0, m_options.width, m_options.height};
                FitRectKeepAspect({0, 0, loaded.width(), loaded.height()}, target, true);
                QPainter painter(&preview);
                painter.drawImage(QRect(target.left, target.top, target.Width(), target.Height()),
                                  loaded);
            }
        }
        CVideoCompressionDlg dialog(m_quickTime.Settings(), preview, this);
        if (dialog.exec() == QDialog::Accepted && !m_quickTime.SaveSettings()) SettingsNotSaved();
        return;
    }
    if (m_options.fileType != kAvi || m_videoCodec->currentData().toInt() == -1) return;
    // The dialog works on a copy, so a cancel leaves the member as it was.
    int rate = m_videoBitRate;
    CVideoBitRateDlg dialog(rate, this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_videoBitRate = rate;
    // Stored in the same form that OnVideoCodecChanged reads with ApplyBlob. Only the rate is set
    // here; the other settings keep their defaults.
    movieencode::MovSettings stored;
    stored.dataRate = rate;
    const std::string blob = CQuickTimeCompress::VideoBlob(stored);
    if (CqvApp::Current() &&
        !CqvApp::Current()->WriteProfileBinary(kSection, VideoSettingsKey(), blob))
        SettingsNotSaved();
}

void CBuildVideoDlg::SettingsNotSaved()
{
    ShowMessage(this, IDS_VIDEO_SETTINGS_NOT_SAVED, MB_ICONEXCLAMATION, MB_OK);
}

void CBuildVideoDlg::OnAudioFormat()
{
    if (m_options.fileType == kQuickTime) {
        CSoundCompressionDlg dialog(m_quickTime.Settings(), this);
        if (dialog.exec() == QDialog::Accepted && !m_quickTime.SaveSettings()) SettingsNotSaved();
        return;
    }
    // Without an entry for the current name there is nothing to choose from, and the click does
    // nothing.
    auto found = m_audioFormats.find(m_currentAudioFormats);
    if (found == m_audioFormats.end()) return;
    AudioCodecFormats& entry = found->second;
    // The empty name makes DescribeAudioFormat treat the none entry as uncompressed and show its
    // data rate.
    const std::string codec = m_audioCodec->currentData().toInt() == -1 ? "" : found->first;
    std::vector<std::string> descriptions;
    // One description per format in the same order, so the dialog's selection serves directly as
    // an index into entry.formats.
    for (const MediaAudioFormat& format : entry.formats)
        descriptions.push_back(DescribeAudioFormat(format, codec));
    CChooseBitrateDlg dialog(descriptions, entry.chosen, this);
    if (dialog.exec() != QDialog::Accepted || dialog.Selected() < 0) return;
    entry.chosen = dialog.Selected();
    // Saved at once under the encoder's name, whether or not a build follows.
    SaveAudioFormatIndex(found->first, entry.chosen);
}

void CBuildVideoDlg::OnListAllAudioCodecs()
{
    const bool on = m_listAllAudio->isChecked();
    m_options.listAllAudioCodecs = on;
    if (!on) {
        // From the end, because each removal moves the later entries down.
        for (int i = m_audioCodec->count() - 1; i >= 0; --i)
            if (m_audioCodec->itemData(i).toInt() != -1) m_audioCodec->removeItem(i);
        if (m_audioCodec->currentIndex() < 0) m_audioCodec->setCurrentIndex(0);
        // The selection may have gone with its entry: the formats follow the one left.
        OnAudioCodecChanged();
        return;
    }
    ShowMessage(this, IDS_VIDEO_LIST_ALL_AUDIO_WARNING, MB_ICONEXCLAMATION, MB_OK,
                IDS_VIDEO_LIST_ALL_AUDIO_WARNING);
    // Only entries that are absent are added, so none appears twice. They go to the end, which
    // leaves the selected entry where it is.
    for (const auto& [item, name] : m_hiddenAudioCodecs)
        if (m_audioCodec->findData(item) < 0)
            m_audioCodec->addItem(QString::fromStdString(name), item);
}

void CBuildVideoDlg::OnTransitions()
{
    // The dialog is given the transition duration as typed, so the controls are read first; input
    // that fails the exchange keeps it closed.
    if (!UpdateData(true)) return;
    CDirectShowTransitionsDlg dialog(m_transitions, m_options.transitionDuration, this);
    if (dialog.exec() == QDialog::Accepted) m_transitions = dialog.Transitions();
}

void CBuildVideoDlg::OnAddSoundFile()
{
    (void)UpdateData(true);
    // The name filters are built on first use and kept for later calls.
    static const QStringList filters = [] {
        std::string filter;
        BuildFilterAudio(filter, false);
        BuildFilterAllFiles(filter, true);
        return QtNameFilters(filter);
    }();
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    new QTreeWidgetItem(m_soundList,
                        {QString::fromStdString(GetFileName(path)), QString::fromStdString(path)});
}

void CBuildVideoDlg::OnRemoveSoundFile()
{
    const QList<QTreeWidgetItem*> selected = m_soundList->selectedItems();
    // Deleting the item also takes it out of the tree.
    if (!selected.isEmpty()) delete selected.front();
}

// Moves the selected row by delta and keeps it selected, so that the button can be pressed
// repeatedly. Moves past either end do nothing: in a list of three, row 2 with delta 1 gives 3 and
// is refused.
void CBuildVideoDlg::MoveSoundRow(int delta)
{
    QTreeWidgetItem* item = m_soundList->currentItem();
    // A tree can have a current item that is not selected; such a row is not moved.
    if (!item || !item->isSelected()) return;
    const int row = m_soundList->indexOfTopLevelItem(item);
    const int target = row + delta;
    if (target < 0 || target >= m_soundList->topLevelItemCount()) return;
    // The row is out of the list before it goes in again, so target is its final index in both
    // directions: A B C with row 0 and delta 1 becomes B C, then B A C. In between, the item
    // belongs to this method and not to the tree.
    QTreeWidgetItem* taken = m_soundList->takeTopLevelItem(row);
    m_soundList->insertTopLevelItem(target, taken);
    m_soundList->setCurrentItem(taken);
    taken->setSelected(true);
    m_soundList->scrollToItem(taken);
}

void CBuildVideoDlg::OnMoveSoundFileUp() { MoveSoundRow(-1); }

void CBuildVideoDlg::OnMoveSoundFileDown() { MoveSoundRow(1); }

// Gives the full paths in the order shown, which is the order saved and handed to the build.
std::vector<std::string> CBuildVideoDlg::SoundRows() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < m_soundList->topLevelItemCount(); ++i)
        paths.push_back(m_soundList->topLevelItem(i)->text(1).toStdString());
    return paths;
}

void CBuildVideoDlg::reject()
{
    // Cancel of the dialog itself waits for no build: the progress windows own the build's
    // Cancel, and the dialog is disabled while one shows.
    if (m_building) return;
    QDialog::reject();
}

// Returns the chosen path, or an empty string when the user cancels.
std::string CBuildVideoDlg::AskOutputPath()
{
    const std::string ext = ExtensionFor(m_options.fileType);
    std::string filter;
    if (m_options.fileType == kMpeg1)
        BuildFilterMpeg(filter, true);
    else if (m_options.fileType == kQuickTime)
        BuildFilterMov(filter, true);
    else
        BuildFilterAvi(filter, true);
    // Finish leaves the last movie's path here. It is proposed again with the extension of the
    // current type, so "trip.avi" becomes "trip.mov" when the extension is ".mov".
    std::string proposed = m_outputName;
    if (!proposed.empty())
        ChangeFileExt(proposed, ext);
    else
        proposed = Text(IDS_VIDEO_DEFAULT_NAME).toStdString() + ext;
    QFileDialog dialog(nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The extension carries its dot, while Qt expects the suffix without one.
    dialog.setDefaultSuffix(QString::fromStdString(ext.substr(1)));
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.selectFile(QString::fromStdString(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

// Gathers what the build needs from options, lists and widgets while still in the window's thread,
// so that the worker does not have to read the dialog.
MovieBuildPlan CBuildVideoDlg::MakePlan(const std::string& output) const
{
    MovieBuildPlan plan;
    plan.fileType = m_options.fileType;
    plan.conversion = m_conversion;
    plan.files = m_files;
    // Files may still stand in the list when another sound type is selected; they are left out
    // then.
    plan.sounds = m_options.soundType >= 2 ? SoundRows() : std::vector<std::string>{};
    plan.output = output;
    plan.width = m_options.width;
    plan.height = m_options.height;
    plan.fps = m_options.fps;
    plan.pictureDuration = m_options.delay;
    plan.useTransitions = m_options.useTransitions && !m_conversion;
    plan.transitionDuration = m_options.transitionDuration;
    plan.soundMode = SoundModeFor(m_conversion, m_options.soundType, m_options.soundMix);
    plan.mixLevel = MixLevelFor(m_options.soundMix);
    plan.rotation = m_rotation;
    plan.transitions = m_transitions;
    // Encoder, bit rate and sound format are passed for AVI only. The none entry leaves a codec
    // name unset, which stands for uncompressed.
    if (m_options.fileType == kAvi) {
        if (m_videoCodec->currentData().toInt() != -1) {
            plan.videoCodec = m_videoCodec->currentText().toStdString();
            // The dialog's figure is in thousands: 1500 becomes 1500000 bits per second.
            plan.videoBitRate = m_videoBitRate * 1000;
        }
        if (m_audioCodec->currentData().toInt() != -1)
            plan.audioCodec = m_audioCodec->currentText().toStdString();
        const auto found = m_audioFormats.find(m_currentAudioFormats);
        // The index may come from the saved settings and not fit this list. Six rates in stereo
        // and mono give indexes 0 to 11, so a stored 12 is passed over and the plan keeps its
        // default format.
        if (found != m_audioFormats.end() && found->second.chosen >= 0 &&
            found->second.chosen < static_cast<int>(found->second.formats.size()))
            plan.audioFormat = found->second.formats[static_cast<size_t>(found->second.chosen)];
    }
    plan.movSettings = m_quickTime.Settings();
    return plan;
}

// Saves the settings, checks that the build can start, asks for the path and runs it. The checks
// come before the file dialog, so no name is asked for in vain, and each early return leaves the
// dialog open for another try.
void CBuildVideoDlg::OnBuild()
{
    if (m_building || !UpdateData(true)) return;
    // A conversion takes the movie's own size, rate and sound: the settings of movies built
    // from pictures stay as the user left them.
    if (!m_conversion) {
        // Lives to the end of this block, so that the three saves fall within one batch.
        const CqvApp::SettingsBatch batch;
        m_options.Save();
        SaveSoundList(SoundRows());
        SaveTransitions(m_transitions);
    }
    // MPEG-1 allows a fixed set of frame rates only, so another rate is turned down here.
    if (m_options.fileType == kMpeg1 && !IsMpeg1BuildRate(m_options.fps)) {
        ShowMessage(this, IDS_VIDEO_MPEG1_RATE, MB_ICONERROR, MB_OK);
        return;
    }
    // An AVI build is not stopped for want of this module; the other two types are.
    if (m_options.fileType != kAvi && !movieencode::LoadModule()) {
        ShowMessage(this, IDS_VIDEO_ENCODER_MISSING, MB_ICONERROR, MB_OK);
        return;
    }
    const std::string output = AskOutputPath();
    if (output.empty()) return;
    RunBuild(MakePlan(output));
}

void CBuildVideoDlg::RunBuild(const MovieBuildPlan& plan)
{
    // While set, OnBuild starts no second build and reject does not close the dialog, whose
    // members and locals the job is using.
    m_building = true;
    // A job cancelled before it ran leaves these as they are: it ended cancelled.
    MovieBuildResult result = MovieBuildResult::kCancelled;
    // The job fills these two and the result through references to this method's locals, which
    // works because Run does not return before the job has ended. The plan is copied into the job.
    std::string error;
    std::vector<std::string> leftOut;
    // The window's thread goes on with its events; the build dialog is disabled behind the
    // progress window, whose Cancel stops the build.
    m_job.Run([&, plan](CWorker::CJobContext& context) {
        m_job.OpenProgress(context, 100);
        m_job.ShowText(context, LoadResString(IDS_VIDEO_PREPARING));
        BuildReport report(m_job, context);
        // Read only once Run has returned, after the job has ended.
        result = RunMovieBuild(plan, report, error, leftOut);
    });
    // Cleared before Finish, so that after a failed build the dialog can be cancelled or the build
    // started again.
    m_building = false;
    Finish(result, plan.output, error, leftOut);
}

// Closes the dialog after a finished movie only. A cancelled build ends silently and a failed one
// with a message, and both leave the dialog open with its settings.
void CBuildVideoDlg::Finish(MovieBuildResult result, const std::string& output,
                            const std::string& error, const std::vector<std::string>& leftOut)
{
    if (result == MovieBuildResult::kCancelled) return;
    if (result == MovieBuildResult::kFailed) {
        std::string text = LoadResString(IDS_VIDEO_BUILD_FAILED);
        if (!error.empty()) text += FormatResString(IDS_MEDIA_FAILED_CAUSE, error.c_str());
        ShowMessageText(this, text, MB_ICONERROR, MB_OK);
        return;
    }
    // Items that could not be read are named: a movie that lacks them is not simply "ready".
    std::string names;
    // One name per line, with no line break after the last.
    for (const std::string& item : leftOut) names += (names.empty() ? "" : "\n") + item;
    // Both messages ask the same question, whether to play the movie now; the second lists the
    // items left out as well.
    const int answer =
        leftOut.empty()
            ? ShowMessage(this, IDS_VIDEO_BUILD_DONE, MB_ICONINFORMATION, MB_YESNO,
                          IDS_VIDEO_BUILD_DONE)
            : ShowMessageText(this, FormatResString(IDS_VIDEO_BUILD_DONE_LEFT_OUT, names.c_str()),
                              MB_ICONEXCLAMATION, MB_YESNO);
    if (answer == IDYES) {
        // Without an application object there is no option to read, and the movie goes to the
        // program's own viewer.
        const bool playHere =
            CqvApp::Current() ? ReadOption(SharedViewerOptions::kPlayMovies) : true;
        const AppLinks& links = GetAppLinks();
        // The viewer is used if that link has been set; otherwise the system opens the file with
        // its default program.
        if (playHere && links.showImageViewer)
            (void)links.showImageViewer(this, {output}, false, false, std::string());
        else
            (void)QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(output)));
    }
    // Kept as the proposal for the next AskOutputPath. The accept that follows makes DoModal
    // return IDOK.
    m_outputName = output;
    QDialog::accept();
}
