/*
 * Plays one movie, lets the user mark a range of frames in it and writes that range to a new file.
 * DoModal first runs InitDialog, which turns away files that cannot be cut, opens the movie and
 * selects its whole length. Both mark buttons go through ApplySelection, which keeps the dialog's
 * frames equal to the player's. OnOK writes the range with WritePart, either straight to the
 * chosen name or to a scratch file that the movie builder then converts. The write job opens the
 * source with a CQuickTime of its own, and after a failed or cancelled write the dialog reopens
 * the clip and stays in use.
 */
#include "main/media/ui/CutVideoDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/QuickTime.h"
#include "main/media/VideoOptions.h"
#include "resources/TextIds.h"

namespace {

// The progress window's steps for a write: the copy reports thousandths.
constexpr int kProgressSteps = 1000;

// Goes by the lower-cased extension alone, so "CLIP.MOV" passes; the contents are first tested
// when the movie is opened.
bool IsCuttable(const std::string& path)
{
    const std::string ext = GetFileExtLower(path);
    return ext == ".mov" || ext == ".avi";
}

}  // namespace

CCutVideoDlg::CCutVideoDlg(QWidget* parent)
    : CMovieClipDlg(IDD_CUT_VIDEO, parent), m_job(std::make_unique<CJobProgressWindow>(this))
{
    // The fields are bound before Load so that it can fill them; the check boxes take the values
    // later, in InitDialog.
    Bind(m_settings, CutVideoOptions::kLoop, &m_loop);
    Bind(m_settings, CutVideoOptions::kConvert, &m_convert);
    m_settings.Load();
    BuildControls();
}

// The two flags are saved however the dialog was closed, with the values OnLoopChanged last read
// from the boxes.
CCutVideoDlg::~CCutVideoDlg()
{
    m_settings.Save();
    Player().Close();
}

void CCutVideoDlg::BuildControls()
{
    m_setFirst = new QPushButton(this);
    SetControlId(m_setFirst, IDC_CUT_VIDEO_SET_FIRST);
    m_setLast = new QPushButton(this);
    SetControlId(m_setLast, IDC_CUT_VIDEO_SET_LAST);
    m_length = new QLabel(this);
    SetControlId(m_length, IDC_CUT_VIDEO_LENGTH);
    m_length->setAlignment(Qt::AlignCenter);
    m_loopBox = new QCheckBox(this);
    SetControlId(m_loopBox, IDC_CUT_VIDEO_LOOP);
    m_convertBox = new QCheckBox(this);
    SetControlId(m_convertBox, IDC_CUT_VIDEO_CONVERT);
    auto* ok = new QPushButton(this);
    SetControlId(ok, IDOK);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, IDCANCEL);
    // Qt makes push buttons in a dialog auto-default, so a focused mark button would take the
    // Enter key. Switching this off leaves Enter to OK.
    for (QPushButton* button : {m_setFirst, m_setLast, ok, cancel}) button->setAutoDefault(false);
    ok->setDefault(true);

    auto* marks = new QHBoxLayout;
    marks->addWidget(m_setFirst);
    marks->addStretch();
    marks->addWidget(m_length);
    marks->addStretch();
    marks->addWidget(m_setLast);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_loopBox);
    bottom->addWidget(m_convertBox);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MovieArea(), 1);
    layout->addLayout(marks);
    layout->addLayout(bottom);

    (void)ApplyDialogTexts(this, IDD_CUT_VIDEO);
    // Once the texts are applied, the label holds the format for the length. It is kept here
    // because ShowLength overwrites the label with the finished text.
    m_lengthFormat = m_length->text();

    connect(m_setFirst, &QPushButton::clicked, this, [this] { OnSetFirst(); });
    connect(m_setLast, &QPushButton::clicked, this, [this] { OnSetLast(); });
    connect(m_loopBox, &QCheckBox::clicked, this, [this] { OnLoopChanged(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

int CCutVideoDlg::DoModal()
{
    if (!InitDialog()) return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CCutVideoDlg::InitDialog()
{
    if (!IsCuttable(m_moviePath)) {
        ShowMessage(parentWidget(), IDS_MOVIE_TOOLS_CUT_WRONG_TYPE, MB_ICONERROR, MB_OK);
        return false;
    }
    // The layout places the movie area before the player opens in it.
    adjustSize();
    if (!StartMovie()) return false;
    m_frameRate = Player().GetFrameRate();
    m_firstFrame = 0;
    // The frame count serves as the end mark, so the first selection spans the whole movie;
    // ApplySelection then takes over the bounds the player sets.
    m_lastFrame = Player().GetFrameCount();
    ApplySelection();
    // Both boxes must be set before OnLoopChanged, which reads them back into the fields. It is
    // called by hand because setChecked does not emit clicked.
    m_loopBox->setChecked(m_loop);
    m_convertBox->setChecked(m_convert);
    OnLoopChanged();
    return true;
}

// Rounds the marked length to the nearest second and splits it into minutes and seconds: 2240
// frames at 25 per second are 89.6 s, rounded to 90 and passed on as 1 and 30. An unknown frame
// rate of 0 gives a length of 0. The format must take exactly two int values, minutes first.
QString CCutVideoDlg::LengthText() const
{
    const double frames = static_cast<double>(m_lastFrame - m_firstFrame);
    const auto seconds =
        m_frameRate > 0.0 ? static_cast<int64_t>(std::floor(frames / m_frameRate + 0.5)) : 0;
    return QString::asprintf(m_lengthFormat.toUtf8().constData(), int(seconds / 60),
                             int(seconds % 60));
}

void CCutVideoDlg::ShowLength() { m_length->setText(LengthText()); }

void CCutVideoDlg::ApplySelection()
{
    // The player orders and bounds the pair; the dialog shows what it made of it.
    Player().SetSelection(m_firstFrame, m_lastFrame);
    // With the player closed there is nothing to read back, so the marks stay as they were.
    if (Player().IsOpen()) {
        m_firstFrame = Player().SelectionFirst();
        m_lastFrame = Player().SelectionLast();
    }
    ShowLength();
}

void CCutVideoDlg::OnSetFirst()
{
    // A first mark beyond the last one is not refused here; ApplySelection lets the player settle
    // the pair.
    m_firstFrame = Player().GetPosition();
    ApplySelection();
}

void CCutVideoDlg::OnSetLast()
{
    m_lastFrame = Player().GetPosition();
    ApplySelection();
}

// Also reads the Convert box, whose own clicks are not connected; OnOK calls this method first so
// that its current state counts.
void CCutVideoDlg::OnLoopChanged()
{
    m_loop = m_loopBox->isChecked();
    m_convert = m_convertBox->isChecked();
    Player().SetRepeat(m_loop);
}

std::string CCutVideoDlg::AskOutputName(const std::string& proposed)
{
    std::string filter;
    BuildFilterAllFiles(filter, true);
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(filter));
    const std::string ext = GetFileExtLower(m_moviePath);
    // Drops the leading dot. InitDialog let only ".mov" and ".avi" through, so the extension is
    // not empty here.
    dialog.setDefaultSuffix(QString::fromStdString(ext.substr(1)));
    dialog.setDirectory(QString::fromStdString(GetFileFolder(proposed)));
    dialog.selectFile(QString::fromStdString(GetFileName(proposed)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    std::string chosen = dialog.selectedFiles().front().toStdString();
    // The part is copied without encoding, so the file must keep the source's type: for a .mov
    // source, "part.avi" becomes "part.avi.mov".
    if (GetFileExtLower(chosen) != ext) chosen += GetFileExt(m_moviePath);
    return chosen;
}

bool CCutVideoDlg::WritePart(const std::string& output)
{
    // The movie played is read again by the job: a write over it closes it first.
    if (output == m_moviePath) Player().Close();
    // Starts as Failed so that a source the job cannot open is reported as a failure, without a
    // cause. The job holds outcome and reason by reference and they are read right after Run,
    // which relies on Run returning only once the job has ended.
    std::atomic<int> outcome{int(CopyOutcome::Failed)};
    std::string reason;
    const std::string source = m_moviePath;
    const int64_t first = m_firstFrame;
    const int64_t last = m_lastFrame;
    const std::string text = LoadResString(IDS_MOVIE_TOOLS_CUTTING);
    m_job->Run([this, &outcome, &reason, source, output, first, last,
                text](CWorker::CJobContext& context) {
        m_job->OpenProgress(context, kProgressSteps);
        m_job->ShowText(context, text);
        CQuickTime movie;
        if (!movie.Open(source)) {
            m_job->CloseProgress(context);
            return;
        }
        movie.SetSelection(first, last);
        const CopyOutcome result = movie.SaveSelection(
            output,
            [&](int permille) {
                // Returning false is how the copy is told to stop.
                if (context.IsCancelled()) return false;
                m_job->SetPosition(context, permille);
                return true;
            },
            &reason);
        // A cancelled job counts as Cancelled whatever the copy returned, so the user who stopped
        // it gets no error message.
        outcome = int(context.IsCancelled() ? CopyOutcome::Cancelled : result);
        m_job->CloseProgress(context);
    });
    switch (CopyOutcome(outcome.load())) {
        case CopyOutcome::Done:
            return true;
        case CopyOutcome::Failed: {
            std::string message = LoadResString(IDS_MOVIE_TOOLS_CUT_FAILED);
            if (!reason.empty()) message += FormatResString(IDS_MEDIA_FAILED_CAUSE, reason.c_str());
            ShowMessageText(this, message, MB_ICONERROR, MB_OK);
            break;
        }
        case CopyOutcome::Cancelled:
            break;
    }
    // Reached after a failure or a cancel. The player may have been closed for a write over its
    // own file, so the clip is opened again and the marks are set anew.
    ReopenClip();
    ApplySelection();
    return false;
}

void CCutVideoDlg::OnOK()
{
    OnLoopChanged();
    // The times are read before anything is written, because the output may be the source file
    // itself.
    const CFileTimeKeeper sourceTimes(m_moviePath);
    const std::string ext = GetFileExt(m_moviePath);
    std::string base = m_moviePath.substr(0, m_moviePath.size() - ext.size());
    const std::string proposed = base + LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_SUFFIX) + ext;

    std::string result;
    if (m_convert) {
        // The part goes to a scratch file of a private folder, which goes once the builder is
        // done with it, built or cancelled.
        const std::string scratch = CreateTempFolder();
        const std::string part = scratch + "/" + GetFileName(proposed);
        // An empty folder name means that no private folder could be made; then nothing is written
        // and the dialog stays open.
        const bool written = !scratch.empty() && WritePart(part);
        if (written) {
            Player().Close();
            const AppLinks& links = GetAppLinks();
            std::string built;
            const bool converted =
                links.buildVideo && links.buildVideo(this, part, 0, {}, proposed, built);
            if (converted) result = built;
        }
        if (!scratch.empty()) (void)DeleteFolderTree(scratch);
        // The dialog stays open without a result. The clip is reopened only if the part was
        // written, since that branch closed the player; after a failed write WritePart has already
        // reopened it.
        if (result.empty()) {
            if (written) {
                ReopenClip();
                ApplySelection();
            }
            return;
        }
    } else {
        const std::string output = AskOutputName(proposed);
        if (output.empty() || !WritePart(output)) return;
        result = output;
    }
    // Applied last, because writing the file sets new times.
    if (sourceTimes.IsValid()) (void)sourceTimes.ApplyTo(result);
    m_resultPath = result;
    accept();
}
