#include "main/browser/ui/InsertOfflineDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "framework/VolumeKeys.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

constexpr int kExplanationId = 1491;
constexpr int kAutoCloseNoteId = 1492;

QLabel* AddLabel(QWidget* parent, QVBoxLayout* layout, int id)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return label;
}

}  // namespace

CInsertOfflineDlg::CInsertOfflineDlg(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    AddLabel(this, layout, kExplanationId)->setMinimumWidth(340);
    m_labelText = AddLabel(this, layout, IDC_INSERT_OFFLINE_LABEL);
    QFont bold = m_labelText->font();
    bold.setBold(true);
    m_labelText->setFont(bold);
    AddLabel(this, layout, kAutoCloseNoteId);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CInsertOfflineDlg::OnOk);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    connect(cancel, &QPushButton::clicked, this, &CInsertOfflineDlg::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    ApplyDialogTexts(this, IDD_INSERT_OFFLINE);

    m_poll = new QTimer(this);
    m_poll->setInterval(500);
    connect(m_poll, &QTimer::timeout, this, &CInsertOfflineDlg::OnPoll);

    // The kernel flags the mount table as changed (an exceptional condition on the file) at
    // every mount and unmount, so an inserted card is seen at once rather than at the next tick.
    m_mountInfo = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountInfo >= 0) {
        m_mountChanges = new QSocketNotifier(m_mountInfo, QSocketNotifier::Exception, this);
        m_mountChanges->setEnabled(false);
        connect(m_mountChanges, &QSocketNotifier::activated, this, [this] {
            // Reading the file again re-arms the notice.
            char buffer[4096];
            ::lseek(m_mountInfo, 0, SEEK_SET);
            while (::read(m_mountInfo, buffer, sizeof buffer) > 0) {
            }
            OnPoll();
        });
    }
}

CInsertOfflineDlg::~CInsertOfflineDlg()
{
    delete m_mountChanges;
    m_mountChanges = nullptr;
    if (m_mountInfo >= 0) ::close(m_mountInfo);
}

void CInsertOfflineDlg::SetVolume(const std::string& key)
{
    m_key = key;
    m_drive.clear();
    const size_t first = key.find(':');
    if (first == std::string::npos) {
        m_label.clear();
    } else {
        const size_t second = key.find(':', first + 1);
        m_label = key.substr(first + 1,
                             second == std::string::npos ? std::string::npos : second - first - 1);
    }
    m_labelText->setText(QString::fromStdString(m_label));
}

void CInsertOfflineDlg::SetPollInterval(int milliseconds) { m_poll->setInterval(milliseconds); }

bool CInsertOfflineDlg::CheckVolume(const platform::Volume& volume)
{
    if (!volume.removable || volume.serial == 0 || volume.mountPoint.empty()) return false;
    // The whole identity is compared, up to the colon that ends it: a card labelled "EOS" must
    // not stand in for one labelled "EOS_DIGITAL" of the same serial number.
    const std::string identity =
        std::to_string(volume.serial) + ":" + SanitizeVolumeLabel(volume.label);
    if (!EqualsNoCase(GetVolumeId(m_key), identity)) return false;
    m_drive = volume.mountPoint;
    if (m_drive.back() != '/') m_drive += '/';
    return true;
}

bool CInsertOfflineDlg::FindVolume()
{
    if (GetVolumeId(m_key).empty()) return false;
    for (const platform::Volume& volume : platform::MountedVolumes())
        if (CheckVolume(volume)) return true;
    return false;
}

int CInsertOfflineDlg::exec()
{
    m_drive.clear();
    // Already there: the window is never seen.
    if (FindVolume()) {
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    }
    m_poll->start();
    if (m_mountChanges) m_mountChanges->setEnabled(true);
    const int result = QDialog::exec();
    m_poll->stop();
    if (m_mountChanges) m_mountChanges->setEnabled(false);
    if (result != QDialog::Accepted) m_drive.clear();
    return result;
}

void CInsertOfflineDlg::OnOk()
{
    if (FindVolume()) {
        accept();
        return;
    }
    // No closing under the message's feet: the wait goes on once it is answered.
    m_poll->stop();
    if (m_mountChanges) m_mountChanges->setEnabled(false);
    ShowMessage(this, IDS_INSERT_OFFLINE_NOT_FOUND, MB_ICONHAND, MB_OK);
    m_poll->start();
    if (m_mountChanges) m_mountChanges->setEnabled(true);
}

void CInsertOfflineDlg::OnPoll()
{
    if (isVisible() && FindVolume()) accept();
}
