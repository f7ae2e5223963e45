/*
 * Lets the user set up a slide show of the given pictures and builds it as a program, a PDF or a
 * screensaver. m_options is the shared state: UpdateData moves values between it and the controls,
 * and UpdateControls derives from it what is enabled, so a handler reads the controls first and
 * refreshes them last. The size estimate and the preview go through Prepare, the test run and OK
 * through BuildShow; both prepare the pictures in a job behind a progress window. SetFiles comes
 * before DoModal, which fills the controls.
 */
#include "main/media/ui/SlideshowDlg.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <thread>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/media/MediaFiles.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "main/media/ui/TransitionsDlg.h"
#include "platform/Process.h"
#include "resources/TextIds.h"

namespace {

constexpr int kShowHeaderIcon = 544;
// What killed builds left beside a show is told to the user from this size on.
constexpr int64_t kToldLeftovers = 10 * 1024 * 1024;

// The screen shows are built for: the primary screen in device pixels.
ShowScreen PrimaryScreen()
{
    ShowScreen screen;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // Qt gives the size in logical pixels, so the scale factor brings it back to device
        // pixels: 1280 x 720 at a factor of 1.5 gives 1920 x 1080. Without a usable screen the
        // defaults of ShowScreen stay.
        const QSize size = primary->size() * primary->devicePixelRatio();
        if (size.width() > 0 && size.height() > 0) screen = {size.width(), size.height()};
    }
    return screen;
}

void AddCombo(QComboBox* combo, std::initializer_list<uint32_t> texts)
{
    for (uint32_t text : texts) combo->addItem(ResText(text));
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    // The line break goes in front of a line once there is text before it, so there is none at the
    // end: "a" and "b" give "a", a break, "b".
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

void StartShowTestRun(const std::string& path, bool keepFile,
                      const std::vector<std::string>& arguments)
{
    // The wait for the show's end runs on a thread of its own, so the window goes on at once.
    std::thread([path, keepFile, arguments] {
        // The thread is detached and can outlive the dialog, which is why it holds its own copies
        // of the path and the arguments and touches no member of the dialog.
        const platform::SpawnResult run = platform::SpawnProgram(path, arguments, true, false);
        std::error_code ignored;
        // Runs after the wait, so the file is not taken from under a running show. A show that did
        // not start is removed even when keepFile is set.
        if (!keepFile || !run.started) std::filesystem::remove(path, ignored);
        // Widgets belong to the UI thread, so the message is queued to the application object
        // there. It goes over whichever window is active by then, as the dialog that asked for the
        // run may be gone.
        if (!run.started)
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    ShowMessage(QApplication::activeWindow(), IDS_SHOW_TEST_FAILED, MB_ICONHAND,
                                MB_OK);
                },
                Qt::QueuedConnection);
    }).detach();
}

CSlideshowDlg::CSlideshowDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    // The options are bound before the settings are loaded, and accept later saves the settings
    // without copying the options into them first. The transitions stand apart, with a load and a
    // save call of their own.
    m_options.Bind(m_settings);
    m_settings.Load();
    m_options.LoadTransitions();
    m_screen = PrimaryScreen();
    BuildControls();
}

CSlideshowDlg::~CSlideshowDlg() = default;

void CSlideshowDlg::SetFiles(const std::vector<std::string>& files)
{
    if (&files != &m_files) m_files = files;
}

void CSlideshowDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The grid has four columns. The row number goes up with the last control of a row, so a new
    // control placed beside others must leave the increment to the last one.
    int row = 0;
    auto* type = MakeControl<QComboBox>(this, IDC_TYPE);
    // The order of the entries carries meaning: UpdateData takes the list index plus one as the
    // show type, so entries may not be reordered without changing the type numbers.
    AddCombo(type, {IDS_SHOW_TYPE_PROGRAM, IDS_SHOW_TYPE_PDF, IDS_SHOW_TYPE_SCREENSAVER});
    grid->addWidget(MakeLabel(this, IDC_TYPE_LABEL, type), row, 0);
    grid->addWidget(type, row++, 1, 1, 3);
    grid->addWidget(MakeCheckBox(this, IDC_EXTRA_DATA), row++, 0, 1, 4);

    grid->addWidget(MakeControl<CStaticSeparator>(this, IDC_PICTURES_SEPARATOR), row++, 0, 1, 4);
    auto* action = MakeControl<QComboBox>(this, IDC_ACTION);
    // The index is the stored value: 0 keeps the pictures, 1 resizes them, and UpdateControls
    // compares with 1.
    AddCombo(action, {IDS_SHOW_ACTION_KEEP, IDS_SHOW_ACTION_RESIZE});
    grid->addWidget(MakeLabel(this, IDC_ACTION_LABEL, action), row, 0);
    grid->addWidget(action, row++, 1, 1, 3);
    auto* resize = MakeControl<QComboBox>(this, IDC_RESIZE_TYPE);
    // The custom size has to stay at index 3, the value for which UpdateControls enables the size
    // field.
    AddCombo(resize, {IDS_SHOW_RESIZE_1600, IDS_SHOW_RESIZE_1024, IDS_SHOW_RESIZE_640,
                      IDS_SHOW_RESIZE_CUSTOM});
    grid->addWidget(MakeLabel(this, IDC_RESIZE_LABEL, resize), row, 0);
    grid->addWidget(resize, row, 1);
    grid->addWidget(MakeNumberField(this, IDC_IMAGE_SIZE), row++, 2);
    auto* quality = MakeNumberField(this, IDC_COMPRESSION);
    grid->addWidget(MakeLabel(this, IDC_QUALITY_LABEL, quality), row, 0);
    grid->addWidget(quality, row++, 1);
    grid->addWidget(MakeCheckBox(this, IDC_SHOW_COMMENTS), row, 0, 1, 2);
    grid->addWidget(MakeButton(this, IDC_COMMENTS), row++, 2, 1, 2);

    grid->addWidget(MakeControl<CStaticSeparator>(this, IDC_PLAYING_SEPARATOR), row++, 0, 1, 4);
    auto* delay = MakeNumberField(this, IDC_DELAY);
    grid->addWidget(MakeLabel(this, IDC_DELAY_LABEL, delay), row, 0);
    grid->addWidget(delay, row, 1);
    grid->addWidget(MakeCheckBox(this, IDC_LOOP), row++, 2, 1, 2);
    grid->addWidget(MakeCheckBox(this, IDC_USE_TRANSITION), row, 0, 1, 2);
    grid->addWidget(MakeButton(this, IDC_TRANSITIONS), row++, 2, 1, 2);
    grid->addWidget(MakeCheckBox(this, IDC_PLAY_SOUND), row++, 0, 1, 4);
    grid->addWidget(MakeControl<CFilenameEdit>(this, IDC_SOUND_FILE), row, 0, 1, 3);
    grid->addWidget(MakeButton(this, IDC_BROWSE_SOUND), row++, 3);
    grid->addWidget(MakeCheckBox(this, IDC_SOUND_OVERRIDE), row++, 0, 1, 4);

    grid->addWidget(MakeLabel(this, IDC_COUNT_LABEL), row, 0);
    grid->addWidget(MakeControl<QLabel>(this, IDC_COUNT), row, 1);
    grid->addWidget(MakeButton(this, IDC_COMPUTE_SIZE), row++, 2, 1, 2);
    m_sizeText = MakeControl<QLabel>(this, IDC_SIZE_TEXT);
    grid->addWidget(m_sizeText, row, 0, 1, 2);
    grid->addWidget(MakeButton(this, IDC_PREVIEW), row++, 2, 1, 2);
    // Without a program compressor the shows are stored as they are; the window says so.
    auto* uncompressed = MakeControl<QLabel>(this, IDC_UNCOMPRESSED);
    uncompressed->setWordWrap(true);
    uncompressed->setText(ResText(IDS_SHOW_UNCOMPRESSED));
    // The compressor is looked up on the search path once, when the dialog is made; an empty
    // result means it was not found and makes the note visible.
    uncompressed->setVisible(QStandardPaths::findExecutable("upx").isEmpty());
    grid->addWidget(uncompressed, row++, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MakeButton(this, IDC_TEST_RUN));
    buttons->addStretch(1);
    auto* ok = MakeControl<QPushButton>(this, IDOK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(MakeButton(this, IDCANCEL));
    layout->addLayout(buttons);
    ApplyDialogTexts(this, IDD);
    AddDialogHeader(this, new CDialogHeader(this), kShowHeaderIcon, -1, IDS_SHOW_DESCRIPTION);

    // What the estimate rests on changed: it is shown again only when computed again.
    const auto changed = [this](bool programChanged) {
        (void)UpdateData(true);
        // The type, its extra and the picture action pass true and put the size text back to
        // unknown; the other controls wired to this lambda leave a computed size standing.
        if (programChanged) ResetSizeText();
        UpdateControls();
    };
    // Both activated and clicked come from the user's action, not from setting an index or a check
    // mark in code. UpdateData(false) and UpdateControls can therefore fill the controls without
    // running these handlers again.
    connect(type, &QComboBox::activated, this, [changed] { changed(true); });
    connect(FindControl<QCheckBox>(this, IDC_EXTRA_DATA), &QCheckBox::clicked, this,
            [changed] { changed(true); });
    connect(action, &QComboBox::activated, this, [changed] { changed(true); });
    connect(resize, &QComboBox::activated, this, [changed] { changed(false); });
    for (int id : {IDC_SHOW_COMMENTS, IDC_USE_TRANSITION, IDC_LOOP, IDC_SOUND_OVERRIDE})
        connect(FindControl<QCheckBox>(this, id), &QCheckBox::clicked, this,
                [changed] { changed(false); });
    connect(FindControl<QCheckBox>(this, IDC_PLAY_SOUND), &QCheckBox::clicked, this,
            [this] { OnPlaySound(); });
    const std::pair<int, void (CSlideshowDlg::*)()> commands[] = {
        {IDC_BROWSE_SOUND, &CSlideshowDlg::OnBrowseSound},
        {IDC_TRANSITIONS, &CSlideshowDlg::OnTransitions},
        {IDC_COMMENTS, &CSlideshowDlg::OnComments},
        {IDC_COMPUTE_SIZE, &CSlideshowDlg::OnComputeSize},
        {IDC_PREVIEW, &CSlideshowDlg::OnPreview},
    };
    // The table is local to this function, so each lambda copies its member pointer instead of
    // referring to the entry.
    for (const auto& [id, handler] : commands)
        connect(FindControl<QPushButton>(this, id), &QPushButton::clicked, this,
                [this, handler = handler] { (this->*handler)(); });
    connect(FindControl<QPushButton>(this, IDC_TEST_RUN), &QPushButton::clicked, this, [this] {
        // A test run needs valid fields like OK does, but it neither saves the settings nor closes
        // the dialog.
        if (UpdateData(true)) (void)BuildShow(true);
    });
    connect(ok, &QPushButton::clicked, this, &CSlideshowDlg::accept);
    connect(FindControl<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this,
            &CSlideshowDlg::reject);
}

int CSlideshowDlg::DoModal()
{
    // The count and the fields are filled here and not in the constructor, since the files arrive
    // through SetFiles in between. UpdateControls follows UpdateData because it may change the
    // extra's box and text to suit the type.
    FindControl<QLabel>(this, IDC_COUNT)->setText(QString::number(m_files.size()));
    (void)UpdateData(false);
    ResetSizeText();
    UpdateControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSlideshowDlg::UpdateData(bool save)
{
    // One function serves both directions: true reads the controls into m_options, false shows
    // m_options in them. Handlers that start a build, an estimate or a preview stop when it gives
    // false; those that only react to a changed box ignore the result, so a half-typed number does
    // not block them.
    CDataExchange dx(this, save);
    // The box shows the extra of the type it was filled for: it goes back into that type's
    // value before the type changes (UpdateControls then shows the new type's own value).
    DDX_CheckBool(dx, IDC_EXTRA_DATA, m_options.Extra());
    // Types count from one and list entries from zero: the second entry has index 1 and becomes
    // type 2. On saving, a number outside kType turns into kShowProgram.
    int type = m_options.type - 1;
    DDX_CBIndex(dx, IDC_TYPE, type);
    if (save) m_options.type = InRange(ShowOptions::kType, type + 1) ? type + 1 : kShowProgram;
    DDX_CBIndex(dx, IDC_ACTION, m_options.action);
    // An index outside the known actions falls back to 0, which keeps the pictures as they are.
    if (!InRange(ShowOptions::kAction, m_options.action)) m_options.action = 0;
    DDX_CBIndex(dx, IDC_RESIZE_TYPE, m_options.resizeType);
    if (!InRange(ShowOptions::kResizeType, m_options.resizeType))
        m_options.resizeType = ShowOptions::kResizeType.defaultValue;
    DDX_TextInt(dx, IDC_IMAGE_SIZE, m_options.imageSize);
    DDV_RangeInt(dx, m_options.imageSize, ShowOptions::kImageSize.minimum,
                 ShowOptions::kImageSize.maximum);
    DDX_TextInt(dx, IDC_COMPRESSION, m_options.compression);
    DDV_RangeInt(dx, m_options.compression, ShowOptions::kCompression.minimum,
                 ShowOptions::kCompression.maximum);
    DDX_CheckBool(dx, IDC_SHOW_COMMENTS, m_options.showComments);
    DDX_TextDouble(dx, IDC_DELAY, m_options.delay);
    DDV_RangeDouble(dx, m_options.delay, ShowOptions::kDelay.minimum, ShowOptions::kDelay.maximum);
    DDX_CheckBool(dx, IDC_LOOP, m_options.loop);
    DDX_CheckBool(dx, IDC_USE_TRANSITION, m_options.useTransition);
    DDX_CheckBool(dx, IDC_PLAY_SOUND, m_options.playSound);
    DDX_CheckBool(dx, IDC_SOUND_OVERRIDE, m_options.soundOverride);
    // The path is only shown here. It is not read back on saving, because OnBrowseSound puts a
    // chosen file straight into the options.
    if (!save) FindControl<CFilenameEdit>(this, IDC_SOUND_FILE)->SetPath(m_options.soundFile);
    return !dx.Failed();
}

void CSlideshowDlg::UpdateControls()
{
    // Works from m_options alone, so the controls must have been read before. For a PDF the sound,
    // comments and transitions controls are disabled, but their values stay in the options and
    // count again when another type is chosen.
    const bool pdf = m_options.type == kShowPdf;
    EnableControl(this, IDC_LOOP, m_options.type == kShowProgram);
    EnableControl(this, IDC_TRANSITIONS, !pdf && m_options.useTransition);
    EnableControl(this, IDC_PLAY_SOUND, !pdf);
    EnableControl(this, IDC_SHOW_COMMENTS, !pdf);
    EnableControl(this, IDC_BROWSE_SOUND, !pdf && m_options.playSound);
    EnableControl(this, IDC_SOUND_OVERRIDE, !pdf && m_options.playSound);
    EnableControl(this, IDC_COMMENTS, !pdf && m_options.showComments);
    EnableControl(this, IDC_RESIZE_TYPE, m_options.action == 1);
    // Both conditions are needed: with action 0 a remembered custom choice of 3 leaves the field
    // disabled.
    EnableControl(this, IDC_IMAGE_SIZE, m_options.action == 1 && m_options.resizeType == 3);
    auto* extra = FindControl<QCheckBox>(this, IDC_EXTRA_DATA);
    // One box serves two meanings: an installer for a screensaver, a CD for the other types. Its
    // check mark is set again from the present type's own value, so changing the type does not
    // carry the old mark over.
    extra->setText(
        ResText(m_options.type == kShowScreensaver ? IDS_SHOW_EXTRA_INSTALLER : IDS_SHOW_EXTRA_CD));
    extra->setChecked(m_options.Extra());
    if (QWidget* note = FindControl(this, IDC_UNCOMPRESSED)) note->setEnabled(!pdf);
}

void CSlideshowDlg::ResetSizeText() { m_sizeText->setText(ResText(IDS_MAIL_SIZE_UNKNOWN)); }

void CSlideshowDlg::ShowSize(int64_t bytes)
{
    // The division drops the rest: 1,500,000 bytes are shown as 1464 KB.
    m_sizeText->setText(
        QString::fromStdString(FormatResString(IDS_SHOW_SIZE_KB, static_cast<int>(bytes / 1024))));
}

void CSlideshowDlg::OnPlaySound()
{
    (void)UpdateData(true);
    // Turning sound on without a file leads straight to the file choice. The controls are updated
    // after it, when the options hold the final state.
    if (m_options.playSound && m_options.soundFile.empty()) OnBrowseSound();
    UpdateControls();
}

void CSlideshowDlg::OnBrowseSound()
{
    (void)UpdateData(true);
    std::string filter;
    BuildFilterAudio(filter, false);
    BuildFilterAllFiles(filter, true);
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    if (!m_options.soundFile.empty()) {
        dialog.setDirectory(QString::fromStdString(GetFileFolder(m_options.soundFile)));
        dialog.selectFile(QString::fromStdString(GetFileName(m_options.soundFile)));
    }
    // Cancelling leaves the earlier sound file in place.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    m_options.soundFile = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    FindControl<CFilenameEdit>(this, IDC_SOUND_FILE)->SetPath(m_options.soundFile);
}

void CSlideshowDlg::OnTransitions()
{
    CTransitionsDlg dialog(this);
    // The transitions dialog edits its own copies, and they come back only after OK, so Cancel
    // changes nothing here.
    dialog.flags = m_options.transitions;
    dialog.duration = m_options.transitionDuration;
    if (dialog.DoModal() != IDOK) return;
    m_options.transitions = dialog.flags;
    m_options.transitionDuration = dialog.duration;
}

void CSlideshowDlg::OnComments()
{
    const auto& edit = GetAppLinks().editComments;
    // The link may be unset, and front() needs at least one file.
    if (m_files.empty() || !edit) return;
    edit(this, m_files, m_files.front());
}

bool CSlideshowDlg::Prepare(bool keep, PreparedShow& prepared)
{
    // The job gets copies of the dialog's state, so it does not read members while it runs. The
    // lambda refers to these locals, so the code relies on Run returning only after the job has
    // ended.
    const std::vector<std::string> files = m_files;
    const ShowOptions options = m_options;
    const ShowScreen screen = m_screen;
    const std::vector<media::PayloadMaskSource> masks = ActiveShowMasks();
    bool ran = false;
    CJobProgressWindow job(this);
    job.Run([&](CWorker::CJobContext& context) {
        job.OpenProgress(context, static_cast<int>(files.size()));
        job.ShowText(context, LoadResString(IDS_SHOW_PREPARING));
        const int64_t program = ShowProgramSize(ShowSizeKey(options.type, options.Extra()));
        prepared = PrepareShowPictures(context, files, options, screen, keep, program, masks);
        ran = true;
    });
    // The flag is set by the job's last statement, so a job that did not get that far counts as
    // failed. Whatever was already written is then deleted, and a caller has files to deal with
    // only after true.
    if (ran && !prepared.cancelled) return true;
    prepared.DeleteFiles();
    return false;
}

void CSlideshowDlg::OnComputeSize()
{
    if (!UpdateData(true)) return;
    PreparedShow prepared;
    // Pictures are not kept for an estimate; only the total is used, and a cancelled run shows the
    // size as unknown again.
    if (!Prepare(false, prepared)) {
        ResetSizeText();
        return;
    }
    ShowSize(prepared.totalBytes);
}

void CSlideshowDlg::OnPreview()
{
    if (!UpdateData(true)) return;
    PreparedShow prepared;
    // The pictures are kept this time, since the viewer has to open them.
    if (!Prepare(true, prepared)) {
        ResetSizeText();
        return;
    }
    const AppLinks& links = GetAppLinks();
    if (!prepared.files.empty() && links.showImageViewer)
        (void)links.showImageViewer(this, prepared.files, false, false, std::string());
    // The viewer must be done with the files when its call returns, as they go now. The total is a
    // separate number and still serves for the size text.
    prepared.DeleteFiles();
    ShowSize(prepared.totalBytes);
}

std::string CSlideshowDlg::AskOutput(bool& replaceAutorun)
{
    replaceAutorun = false;
    const int type = m_options.type;
    // The extra means an installer for a screensaver and a CD for the other types. A screensaver
    // with it is saved as "exe", without it as "scr"; a PDF stays "pdf" either way and only its
    // proposed name changes.
    const bool installer = type == kShowScreensaver && m_options.Extra();
    const bool cd = type != kShowScreensaver && m_options.Extra();
    std::string filter, suffix;
    if (type == kShowPdf) {
        BuildFilterPdf(filter, true);
        suffix = "pdf";
    } else if (type == kShowScreensaver && !installer) {
        BuildFilterScr(filter, true);
        suffix = "scr";
    } else {
        BuildFilterExe(filter, true);
        suffix = "exe";
    }
    std::string name;
    if (cd)
        name = type == kShowPdf ? "SLIDESHW.PDF" : "SLIDESHW.EXE";
    else
        name = LoadResString(type == kShowScreensaver ? IDS_SHOW_SCREENSAVER_NAME
                                                      : IDS_SHOW_DEFAULT_NAME) +
               "." + suffix;
    std::string folder;
    // Each turn opens a new dialog on the name and folder left by the turn before; the first has
    // no folder and starts where Qt does. The loop ends with a path, or with an empty string when
    // the user cancels.
    for (;;) {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(suffix));
        dialog.setNameFilters(QtNameFilters(filter));
        dialog.selectFile(QString::fromStdString(name));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        std::string path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
        if (!cd) return path;
        const std::string shortPath = CdFileName(path);
        // Yes goes on with the corrected name, so from here on shortPath is what counts and is
        // returned, not the path typed.
        if (shortPath != path &&
            ShowMessageText(this, FormatResString(IDS_SHOW_CD_NAME, GetFileName(shortPath).c_str()),
                            MB_ICONEXCLAMATION, MB_YESNO, IDS_SHOW_CD_NAME) != IDYES) {
            // The dialog opens again on the corrected name.
            name = GetFileName(shortPath);
            folder = GetFileFolder(shortPath);
            continue;
        }
        // An autorun.inf already in that folder is the user's: replaced only when they say so,
        // otherwise another folder is chosen.
        struct stat existing = {};
        // lstat looks at the link itself, so an autorun.inf that is a symbolic link to a missing
        // target still counts as present. The file name is appended directly because the folder
        // ends with its separator.
        if (::lstat((GetFileFolder(shortPath) + "autorun.inf").c_str(), &existing) != 0)
            return shortPath;
        if (ShowMessageText(this,
                            FormatResString(IDS_OVERWRITE_EXISTS, "autorun.inf") +
                                LoadResString(IDS_OVERWRITE_QUESTION),
                            MB_ICONEXCLAMATION, MB_YESNO) == IDYES) {
            replaceAutorun = true;
            return shortPath;
        }
        name = GetFileName(shortPath);
        folder = GetFileFolder(shortPath);
    }
}

bool CSlideshowDlg::BuildShow(bool testRun)
{
    const int type = m_options.type;
    std::string output;
    bool replaceAutorun = false;
    if (testRun) {
        // The temporary file exists from here on, so each failure path below has to remove it. The
        // ending follows the type alone.
        output = CreateTempFileWithExt(type == kShowPdf           ? ".pdf"
                                       : type == kShowScreensaver ? ".scr"
                                                                  : ".exe");
        if (output.empty()) return false;
    } else {
        output = AskOutput(replaceAutorun);
        if (output.empty()) return false;
        // A build that was killed before its rename left its hidden temporary show beside the
        // chosen one (hundreds of megabytes at times): it goes now, and a large one is told.
        std::string folder = GetFileFolder(output);
        const media::RemovedLeftovers leftovers = media::RemoveKilledBuildLeftovers(folder);
        // Smaller leftovers go without a message. The amount is rounded to the nearest megabyte:
        // 11,100,000 bytes are about 10.6 and are told as 11.
        if (leftovers.bytes >= kToldLeftovers) {
            RemoveBackslash(folder);
            constexpr int64_t kMegabyte = 1024 * 1024;
            const std::string megabytes =
                std::to_string((leftovers.bytes + kMegabyte / 2) / kMegabyte);
            ShowMessageText(
                this,
                FormatResString(IDS_SHOW_LEFTOVERS_REMOVED, megabytes.c_str(), folder.c_str()),
                MB_ICONASTERISK, MB_OK);
        }
    }
    // The request is filled on the UI thread before the job starts, so the job takes the options,
    // screen and masks from it and not from the dialog.
    ShowBuildRequest request;
    request.options = m_options;
    request.output = output;
    request.screen = m_screen;
    request.testRun = testRun;
    request.replaceAutorun = replaceAutorun;
    request.masks = ActiveShowMasks();
    const std::vector<std::string> files = m_files;
    PreparedShow prepared;
    ShowBuildResult result;
    bool ran = false;
    {
        // The block ends before the messages below, so neither the wait cursor nor the progress
        // window is still there when they appear.
        CWaitCursor wait;
        CJobProgressWindow job(this);
        job.Run([&](CWorker::CJobContext& context) {
            // The additional step is for the build itself, taken after BuildShowFile: 20 pictures
            // make 21 steps.
            job.OpenProgress(context, static_cast<int>(files.size()) + 1);
            job.ShowText(context, LoadResString(IDS_SHOW_PREPARING));
            prepared = PrepareShowPictures(context, files, request.options, request.screen, true, 0,
                                           request.masks);
            // Leaving here keeps ran false, which sends the code after the job to its clean-up and
            // not to the build result.
            if (prepared.cancelled || prepared.files.empty()) return;
            job.ShowText(context, LoadResString(IDS_SHOW_BUILDING));
            request.prepared = prepared.files;
            // The pictures now belong to the request. With the list emptied, the DeleteFiles call
            // below no longer finds them in prepared.
            prepared.files.clear();
            result = BuildShowFile(request, [&context] { return context.IsCancelled(); });
            job.Step(context);
            ran = true;
        });
    }
    prepared.DeleteFiles();
    if (!ran) {
        // Only the temporary file of a test run is removed; a file name the user chose is left
        // alone.
        if (testRun) std::filesystem::remove(output);
        // A cancelled run ends silently, while the message is for the case that there were
        // pictures and not one could be prepared.
        if (!prepared.cancelled && prepared.files.empty() && !files.empty())
            ShowMessage(this, IDS_SHOW_NOTHING_PREPARED, MB_ICONEXCLAMATION, MB_OK);
        return false;
    }
    if (!result.built) {
        if (testRun) std::filesystem::remove(output);
        ShowMessageText(this, FormatResString(IDS_SHOW_BUILD_FAILED, result.error.c_str()),
                        MB_ICONHAND, MB_OK);
        return false;
    }
    // Pictures that failed do not stop the build; their list is shown once the show exists.
    if (!prepared.failed.empty())
        ShowMessageText(this,
                        FormatResString(IDS_SHOW_SOME_FAILED, JoinLines(prepared.failed).c_str()),
                        MB_ICONEXCLAMATION, MB_OK);
    m_built = output;
    if (testRun) {
        // A screensaver started without "/s" would open its set-up dialog: it is run.
        StartShowTestRun(
            output, type == kShowPdf,
            type == kShowScreensaver ? std::vector<std::string>{"/s"} : std::vector<std::string>{});
        return true;
    }
    // Only a CD show gets this message; a screensaver's extra is the installer.
    if (type != kShowScreensaver && m_options.Extra())
        ShowMessage(this, IDS_SHOW_AUTORUN_WRITTEN, MB_ICONASTERISK, MB_OK,
                    IDS_SHOW_AUTORUN_WRITTEN);
    // A screensaver is not offered for opening. For the other types a failed start goes
    // unreported, as the show itself was built.
    if (type != kShowScreensaver && ShowMessage(this, IDS_SHOW_OPEN_NOW, MB_ICONQUESTION, MB_YESNO,
                                                IDS_SHOW_OPEN_NOW, true) == IDYES)
        (void)platform::SpawnProgram(output, {}, false, false);
    return true;
}

void CSlideshowDlg::accept()
{
    if (!UpdateData(true)) return;
    // The settings are kept even when the build is then cancelled.
    m_settings.Save();
    (void)m_options.SaveTransitions();
    // The dialog closes only after a finished build. After a cancelled or failed one it stays open
    // with the user's choices, ready for another try.
    if (BuildShow(false)) QDialog::accept();
}
