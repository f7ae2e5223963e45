/*
 * Shows the transitions as a checkable list and plays a short sample movie of the current one. A
 * change of row runs ShowPreview, which discards the old preview and has the worker build a new
 * movie from two sample pictures. The finished path is posted back to the dialog, which opens it
 * in the player if it is still the one wanted. Temporary files are recorded in m_temporaryFiles
 * and removed by the destructor after the worker has ended. accept takes over the check marks and
 * the duration once both have passed their tests.
 */
#include "main/media/ui/DirectShowTransitionsDlg.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "playback/MediaPlayer.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OkCancelButtons.h"
#include "main/media/MediaBuilder.h"
#include "resources/TextIds.h"

namespace {

constexpr int kTransitionsDlgIcon = 500;
constexpr int kPreviewWidth = 240;
constexpr int kPreviewHeight = 180;
constexpr double kMinPreviewSeconds = 0.5;
constexpr double kMaxPreviewSeconds = 99;

// A sample picture: a colour ramp with a large number, so the two differ at a glance.
QImage SamplePicture(int number)
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, 320, 240);
    ramp.setColorAt(0, number == 1 ? QColor(30, 90, 200) : QColor(220, 120, 20));
    ramp.setColorAt(1, number == 1 ? QColor(200, 230, 255) : QColor(60, 20, 10));
    painter.fillRect(image.rect(), ramp);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(140);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    return image;
}

}  // namespace

CDirectShowTransitionsDlg::CDirectShowTransitionsDlg(
    const std::vector<DirectShowTransition>& transitions, double duration, QWidget* parent)
    : QDialog(parent), m_transitions(transitions), m_duration(duration)
{
    setWindowTitle(ResDialogCaption(IDD_MOVIE_TRANSITIONS));
    setWindowIcon(ResIcon(kTransitionsDlgIcon));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_list = new QListWidget(this);
    SetControlId(m_list, IDC_MOVIE_TRANSITIONS_LIST);
    // The items keep the order of m_transitions, so a row number is also an index into it.
    // ShowPreview and accept rely on this; sorting the list would break both.
    for (const DirectShowTransition& transition : m_transitions) {
        auto* item = new QListWidgetItem(QString::fromStdString(transition.name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(transition.enabled ? Qt::Checked : Qt::Unchecked);
    }
    top->addWidget(m_list, 1);
    m_previewArea = new QWidget(this);
    SetControlId(m_previewArea, IDC_MOVIE_TRANSITIONS_PREVIEW);
    // The 4 extra pixels are a 2-pixel border on each side: ShowPreview shrinks the 244 x 184 area
    // back to 240 x 180 for the movie.
    m_previewArea->setFixedSize(kPreviewWidth + 4, kPreviewHeight + 4);
    m_previewArea->setAutoFillBackground(true);
    m_previewArea->setStyleSheet("background: black");
    top->addWidget(m_previewArea, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* row = new QHBoxLayout;
    auto* checkAll = new QPushButton(this);
    SetControlId(checkAll, IDC_MOVIE_TRANSITIONS_CHECK_ALL);
    connect(checkAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    auto* uncheckAll = new QPushButton(this);
    SetControlId(uncheckAll, IDC_MOVIE_TRANSITIONS_UNCHECK_ALL);
    connect(uncheckAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
    auto* label = new QLabel(this);
    SetControlId(label, 1556);
    m_durationField = new QLineEdit(this);
    SetControlId(m_durationField, IDC_MOVIE_TRANSITIONS_DURATION);
    row->addWidget(checkAll);
    row->addWidget(uncheckAll);
    row->addStretch();
    row->addWidget(label);
    row->addWidget(m_durationField);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancelButtons(this));
    (void)ApplyDialogTexts(this, IDD_MOVIE_TRANSITIONS);
    label->setBuddy(m_durationField);

    // The flag false moves m_duration into the field; ReadDuration passes true for the way back.
    CDataExchange dx(this, false);
    (void)DDX_TextDouble(dx, IDC_MOVIE_TRANSITIONS_DURATION, m_duration);

    m_player = std::make_unique<CMediaPlayer>();
    m_player->SetShowControls(false);
    MakeSamplePictures();
    // Connected only now because choosing row 0 runs ShowPreview at once, and that needs the
    // player, the sample pictures and a filled duration field.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { ShowPreview(); });
    if (m_list->count() > 0) m_list->setCurrentRow(0);
}

CDirectShowTransitionsDlg::~CDirectShowTransitionsDlg()
{
    // The order matters: the job uses this dialog and writes into a temporary file, so it must
    // have ended before the members and files go. The player is closed before the file it plays is
    // removed.
    m_worker.Cancel();
    (void)m_worker.Wait();
    if (m_player) m_player->Close();
    DeleteTemporaryFiles();
}

void CDirectShowTransitionsDlg::MakeSamplePictures()
{
    for (int i = 0; i < 2; ++i) {
        const std::string path = CreateTempFileWithExt(".bmp");
        if (path.empty()) continue;
        // Recorded before the picture is saved, so that a file left by a failed save is removed
        // too. The sample's path then stays empty, and ShowPreview builds nothing.
        m_temporaryFiles.push_back(path);
        if (SamplePicture(i + 1).save(QString::fromStdString(path), "BMP")) m_samples[i] = path;
    }
}

void CDirectShowTransitionsDlg::DeleteTemporaryFiles()
{
    for (const std::string& path : m_temporaryFiles) (void)std::remove(path.c_str());
    m_temporaryFiles.clear();
}

void CDirectShowTransitionsDlg::CheckAll(bool checked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// The range of 0.5 to 99 seconds is tested only if the text could be read as a number. On false,
// ShowPreview builds no movie and accept keeps the dialog open.
bool CDirectShowTransitionsDlg::ReadDuration()
{
    CDataExchange dx(this, true);
    return DDX_TextDouble(dx, IDC_MOVIE_TRANSITIONS_DURATION, m_duration) &&
           DDV_RangeDouble(dx, m_duration, kMinPreviewSeconds, kMaxPreviewSeconds);
}

void CDirectShowTransitionsDlg::ShowPreview()
{
    // The build of an older selection is dropped; its file goes with the others at the end.
    m_worker.Cancel();
    m_player->Close();
    if (!m_previewPath.empty()) {
        (void)std::remove(m_previewPath.c_str());
        // The file is already gone, so its name leaves the list and is not removed a second time
        // at the end.
        m_temporaryFiles.erase(
            std::remove(m_temporaryFiles.begin(), m_temporaryFiles.end(), m_previewPath),
            m_temporaryFiles.end());
        m_previewPath.clear();
    }
    // A new preview needs a valid row, both sample pictures and a usable duration; otherwise the
    // area stays empty, as the old movie is already closed.
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_transitions.size()) || m_samples[0].empty() ||
        m_samples[1].empty() || !ReadDuration())
        return;
    // Works on a copy with enabled set, so that an unchecked transition can be previewed without
    // changing its own state.
    DirectShowTransition one = m_transitions[static_cast<size_t>(row)];
    one.enabled = true;
    m_previewPath = CreateTempFileWithExt(".avi");
    if (m_previewPath.empty()) return;
    m_temporaryFiles.push_back(m_previewPath);

    // The job gets copies, because the user may pick another row and change these members while it
    // runs.
    const std::string path = m_previewPath;
    const std::vector<std::string> samples = {m_samples[0], m_samples[1]};
    const double duration = m_duration;
    m_worker.Schedule(this, [this, one, path, samples, duration](CWorker::CJobContext& context) {
        CMediaBuilder builder;
        builder.SetFrameSize(kPreviewWidth, kPreviewHeight);
        builder.SetUseTransitions(true);
        // Each picture lasts half as long as the transition: a duration of 2 gives pictures of 1
        // second and a transition of 2.
        builder.SetPictureDuration(duration * 0.5);
        builder.SetTransitionDuration(duration);
        builder.SetTransitions({one});
        builder.SetSoundMode(0);
        // The callback captures nothing and receives the job context as its user pointer.
        // Returning false once the job is cancelled stops the build.
        builder.SetProgressCallback(
            [](int, void* user) {
                return !static_cast<CWorker::CJobContext*>(user)->IsCancelled();
            },
            &context);
        MovieBuildRequest request;
        request.sources = samples;
        request.output = path;
        if (!builder.Build(request)) return;
        // The player and its widget belong to the UI thread, so the worker only posts the request
        // to open the movie.
        context.Post([this, path] {
            // Another row may have been chosen since; m_previewPath then differs or is empty, and
            // the outdated movie is not opened.
            if (path != m_previewPath) return;
            const QRect area = m_previewArea->rect().adjusted(2, 2, -2, -2);
            m_player->SetRepeat(true);
            m_player->Open(path, m_previewArea, area);
        });
    });
}

void CDirectShowTransitionsDlg::accept()
{
    // The check states are gathered first and stored only after both tests, so a refused OK leaves
    // the transitions' enabled flags as they were.
    std::vector<bool> checked;
    for (int i = 0; i < m_list->count(); ++i)
        checked.push_back(m_list->item(i)->checkState() == Qt::Checked);
    // At least one transition must stay checked; otherwise a message appears and the dialog
    // remains open.
    if (std::find(checked.begin(), checked.end(), true) == checked.end()) {
        ShowMessage(this, IDS_TRANSITIONS_NONE_CHECKED, MB_ICONWARNING, MB_OK);
        return;
    }
    if (!ReadDuration()) return;
    // Row i belongs to transition i; the loop ends at the shorter of the two lists.
    for (size_t i = 0; i < m_transitions.size() && i < checked.size(); ++i)
        m_transitions[i].enabled = checked[i];
    QDialog::accept();
}
