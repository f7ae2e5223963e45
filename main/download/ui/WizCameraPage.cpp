/*
 * Searches for the user's camera kind by kind and, on Finish, stores its type and port and reports
 * its make and model over the network. OnDetect tries memory cards, Canon cameras, USB cameras and
 * a serial-protocol camera on USB; OnSearchPorts tries the serial ports. The finders fill m_make
 * and m_model, then Choose sets type and port and moves the wizard on, while a miss or a Cancel
 * enables the buttons again. The Finish steps read these members later and do nothing while the
 * type is -1.
 */
#include "main/download/ui/WizCameraPage.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/WaitCursor.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferItem.h"
#include "main/download/TransfererSI.h"
#include "main/download/TransfererCanon.h"
#include "main/download/ui/WizPageLayout.h"
#include "main/download/ui/Wizard.h"
#include "main/metadata/ExifInfo.h"
#include "platform/Volumes.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

namespace {

// The prompts of one probe of a serial camera: the back-end's own status texts tell of a listing
// or a download, which is not what the user asked for; the status window names the port being
// asked instead. A Cancel pressed there is noted, so that the search ends without a word.
class CProbePrompts : public ITransferPrompts
{
public:
    // Keeps only a reference to inner, which must outlive this object; the status text is copied.
    CProbePrompts(ITransferPrompts& inner, std::string status)
        : m_inner(inner), m_status(std::move(status))
    {
    }
    bool Cancelled() const { return m_cancelled; }

    OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) override
    {
        return m_inner.AskOverwrite(destination, readOnly);
    }
    bool AskGoOnAfterFailure(const std::string& destination, const std::string& reason) override
    {
        return m_inner.AskGoOnAfterFailure(destination, reason);
    }
    void ShowMessage(uint32_t textId, TransferMessageIcon icon) override
    {
        m_inner.ShowMessage(textId, icon);
    }
    void ShowMessageWithDetail(uint32_t textId, const std::string& detail,
                               TransferMessageIcon icon) override
    {
        m_inner.ShowMessageWithDetail(textId, detail, icon);
    }
    bool AskQuestion(uint32_t textId, TransferMessageIcon icon, TransferButtons buttons,
                     bool remembered) override
    {
        return m_inner.AskQuestion(textId, icon, buttons, remembered);
    }
    void ShowStatus(const std::string& /*text*/) override { m_inner.ShowStatus(m_status); }
    void HideStatus() override { m_inner.HideStatus(); }
    // The three calls that can tell of a Cancel go through Note(), which hands the answer on
    // unchanged, so the back-end stops as it would without this wrapper.
    bool StatusCancelled() override { return Note(m_inner.StatusCancelled()); }
    bool WaitForDevice(CWorker& device, const std::function<void()>& watch) override
    {
        return m_inner.WaitForDevice(device, watch);
    }
    bool StopRequested() override { return Note(m_inner.StopRequested()); }
    void BeginProgress(uint64_t range) override { m_inner.BeginProgress(range); }
    void SetProgressText(const std::string& text) override { m_inner.SetProgressText(text); }
    void SetProgressPreview(const QImage& image) override { m_inner.SetProgressPreview(image); }
    void SetProgressPicture(ITransferer& source, const TransferItem& item) override
    {
        m_inner.SetProgressPicture(source, item);
    }
    void SetProgressPosition(uint64_t position) override { m_inner.SetProgressPosition(position); }
    bool PumpProgress() override { return Note(m_inner.PumpProgress()); }
    void EndProgress() override { m_inner.EndProgress(); }

private:
    // Only sets the flag and never clears it: one Cancel stays noted even if later calls answer
    // false. Each probe therefore needs its own object.
    bool Note(bool cancelled)
    {
        if (cancelled) m_cancelled = true;
        return cancelled;
    }

    ITransferPrompts& m_inner;
    const std::string m_status;
    // Read on the window's thread; the back-end may ask from the camera's.
    std::atomic<bool> m_cancelled{false};
};

// Each wait of the report (connecting, sending, receiving) is bounded by this.
constexpr int kReportTimeoutMs = 3000;

std::string DefaultWebService()
{
    // Only scheme and host are kept; a path in the product page's address is dropped.
    const QUrl product(QString::fromLatin1(kProductWebPage));
    return (product.scheme() + "://" + product.host() + "/").toStdString();
}

// The folder named "DCIM" in any letter case below the mount point, or "" when there is none.
std::string FindDcimFolder(const std::string& mountPoint)
{
    std::error_code error;
    // With the error code, a mount point that cannot be opened gives "" instead of an exception.
    std::filesystem::directory_iterator entries(mountPoint, error);
    if (error) return {};
    for (const auto& entry : entries) {
        if (ToLowerCopy(entry.path().filename().string()) != "dcim") continue;
        // A plain file named "dcim" passes the name test but not this one, and the search goes on.
        if (entry.is_directory(error)) return entry.path().string();
    }
    return {};
}

// Make and model from the picture's EXIF; both empty when it has none.
void ReadCameraFromPicture(const std::string& path, std::string& make, std::string& model)
{
    // Cleared first because the result of the EXIF reader is ignored: names from an earlier
    // picture must not survive a failed read.
    make.clear();
    model.clear();
    (void)ReadCameraModelFromExif(path, make, model);
    make = Trim(make);
    model = Trim(model);
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The system's proxies for the report, except that the loopback never goes through one.
class CReportProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        // A host name that is not a numeric address gives a null QHostAddress, which is not
        // loopback; "localhost" therefore needs its own comparison by name.
        const QHostAddress host(query.peerHostName());
        if (host.isLoopback() || query.peerHostName() == QStringLiteral("localhost"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

}  // namespace

std::string WebServiceAddress(const std::string& path)
{
    std::string base = ReadOption(WizardOptions::kWebService);
    if (base.empty()) base = DefaultWebService();
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path;
}

std::string CameraReportAddress(const std::string& make, const std::string& model)
{
    const std::string trimmedMake = Trim(make);
    std::string trimmedModel = Trim(model);
    // The empty address tells FinishReport that there is nothing to send.
    if (trimmedMake.empty() || trimmedModel.empty()) return {};
    // "Canon" with "Canon PowerShot A70" reports the model as "PowerShot A70".
    if (trimmedModel.size() > trimmedMake.size() + 1 &&
        trimmedModel.compare(0, trimmedMake.size(), trimmedMake) == 0)
        trimmedModel.erase(0, trimmedMake.size() + 1);
    const auto encode = [](const std::string& text) {
        return QUrl::toPercentEncoding(FromUtf8(text)).toStdString();
    };
    return WebServiceAddress("lumbra/addcam.php") + "?make=" + encode(trimmedMake) +
           "&model=" + encode(trimmedModel);
}

void SendCameraReport(const std::string& address)
{
    // The names are already percent-encoded, so the address is parsed as encoded text; strict mode
    // makes a malformed one invalid, and nothing is sent.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) return;
    QNetworkAccessManager manager;
    // The manager takes ownership of the factory and deletes it.
    manager.setProxyFactory(new CReportProxyFactory);
    manager.setTransferTimeout(kReportTimeoutMs);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(kReportTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Connecting, sending and receiving each have their time-out; this bounds them together.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // 3 * 3000 gives 9 seconds at most, after which the loop ends even if the reply has not
    // finished.
    guard.start(3 * kReportTimeoutMs);
    // A reply that has already finished would not emit its signal again, and the loop would then
    // run until the guard fires. User input is held back so that no click reaches the wizard
    // during the wait.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The answer is of no interest; whatever went wrong is ignored.
    reply->abort();
    delete reply;
}

CWizCameraPage::CWizCameraPage(CWizard* wizard) : m_wizard(wizard), m_prompts(wizard)
{
    QLabel* intro = AddPageIntro(this, IDS_WIZ_CAMERA_TITLE, IDS_WIZ_CAMERA_SUBTITLE);
    m_detect = new QPushButton(this);
    SetControlId(m_detect, IDC_WIZ_DETECT);
    // Without this, Enter could press a search button instead of the wizard's own default button.
    m_detect->setAutoDefault(false);
    m_searchPorts = new QPushButton(this);
    SetControlId(m_searchPorts, IDC_WIZ_SEARCH_PORTS);
    m_searchPorts->setAutoDefault(false);
    m_animation = new QProgressBar(this);
    SetControlId(m_animation, IDC_WIZ_ANIMATION);
    m_animation->setRange(0, 0);  // runs to and fro while the search lasts
    m_animation->setTextVisible(false);
    m_status = new QLabel(this);
    SetControlId(m_status, IDC_WIZ_STATUS);
    m_status->setWordWrap(true);
    m_report = new QCheckBox(this);
    SetControlId(m_report, IDC_WIZ_REPORT);
    m_report->setChecked(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_detect);
    buttons->addWidget(m_searchPorts);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(buttons);
    layout->addWidget(m_animation);
    layout->addWidget(m_status);
    layout->addStretch(1);
    layout->addWidget(m_report);

    ApplyDialogTexts(this, IDD_WIZ_CAMERA);
    intro->setText(ResText(IDS_WIZ_CAMERA_INTRO));
    m_report->setText(ResText(IDS_WIZ_REPORT_CAMERA));

    connect(m_detect, &QPushButton::clicked, this, &CWizCameraPage::OnDetect);
    connect(m_searchPorts, &QPushButton::clicked, this, &CWizCameraPage::OnSearchPorts);
    m_animation->hide();
}

CWizCameraPage::~CWizCameraPage() = default;

bool CWizCameraPage::ReportCamera() const { return m_report->isChecked(); }

void CWizCameraPage::OnSetActive()
{
    // Runs on each activation, so coming back to the page drops the choice and enables the buttons
    // that a successful search left disabled. Make and model keep their old text, which does no
    // harm because FinishReport ignores them while the type is -1.
    m_animation->hide();
    m_status->clear();
    EnableSearch(true);
    m_cameraType = -1;
    m_serialPort = 0;
}

bool CWizCameraPage::validatePage()
{
    // Only going on without a camera needs a question; No keeps the user on the page.
    if (m_cameraType != -1) return true;
    return ShowMessage(this, IDS_WIZ_GO_ON_WITHOUT_CAMERA, MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
}

int CWizCameraPage::nextId() const
{
    // Without a camera there is nothing to start automatically, so the start-up page is skipped.
    return m_cameraType == -1 ? IDD_WIZ_MASK : IDD_WIZ_AUTO_DETECT;
}

void CWizCameraPage::SetStatus(const std::string& text)
{
    m_status->setText(FromUtf8(text));
    // The search runs in the window's thread and holds up the event loop, so the text must be
    // painted at once to be seen while the step lasts.
    m_status->repaint();
}

void CWizCameraPage::EnableSearch(bool enable)
{
    m_detect->setEnabled(enable);
    m_searchPorts->setEnabled(enable);
    if (!enable) {
        // Painted at once for the same reason as the status text.
        m_detect->repaint();
        m_searchPorts->repaint();
    }
}

void CWizCameraPage::NoCameraFound()
{
    m_status->clear();
    m_animation->hide();
    ShowMessage(this, IDS_WIZ_NO_CAMERA_FOUND, MB_ICONERROR, MB_OK);
    EnableSearch(true);
}

void CWizCameraPage::Choose(int type, int port)
{
    // Type and port must be set before next(), since QWizard then calls validatePage(), which
    // would ask about going on without a camera, and nextId(), which would skip the start-up page.
    m_cameraType = type;
    m_serialPort = port;
    m_wizard->next();
}

void CWizCameraPage::OnDetect()
{
    EnableSearch(false);
    // The first three finders return true only after the user's Yes, so No goes on to the next
    // kind. The order decides which type is stored when a camera can be reached in more than one
    // way.
    if (FindMemoryCard()) return Choose(CameraMassStorage, 0);
    if (FindCanonCamera()) return Choose(CameraCanonSdk, 0);
    if (FindUsbCamera()) return Choose(CameraWia, 0);
    SetStatus(LoadResString(IDS_WIZ_LOOKING_FOR_SERIAL));
    m_animation->show();
    // Port 0 stands for the serial protocol on USB. This probe asks no question: a camera that
    // answers is taken.
    switch (ProbeSerialCamera(0, "USB")) {
        case SerialProbe::Found:
            return Choose(CameraSerialUsb, 0);
        case SerialProbe::Cancelled:
            return SearchCancelled();
        case SerialProbe::NotFound:
            break;
    }
    NoCameraFound();
}

void CWizCameraPage::OnSearchPorts()
{
    EnableSearch(false);
    SetStatus(LoadResString(IDS_WIZ_LOOKING_FOR_SERIAL));
    m_animation->show();
    m_make.clear();
    m_model.clear();
    // The first port that answers wins and its number is stored; Cancel ends the whole search, not
    // just the current port.
    for (int port = 1; port <= kSerialPortCount; ++port) {
        switch (ProbeSerialCamera(port, "COM" + std::to_string(port) + ":")) {
            case SerialProbe::Found:
                return Choose(CameraSerialPort, port);
            case SerialProbe::Cancelled:
                return SearchCancelled();
            case SerialProbe::NotFound:
                break;
        }
    }
    // Said for the ports just searched, not as the advice to search them.
    m_status->clear();
    m_animation->hide();
    ShowMessage(this, IDS_WIZ_NO_SERIAL_CAMERA, MB_ICONERROR, MB_OK);
    EnableSearch(true);
}

void CWizCameraPage::SearchCancelled()
{
    m_status->clear();
    m_animation->hide();
    EnableSearch(true);
}

bool CWizCameraPage::FindMemoryCard()
{
    SetStatus(LoadResString(IDS_WIZ_LOOKING_FOR_CARDS));
    // Removable volumes with a camera's "DCIM" folder stand where the drive letters were.
    for (const platform::Volume& volume : platform::MountedVolumes()) {
        if (!volume.removable) continue;
        const std::string dcim = FindDcimFolder(volume.mountPoint);
        if (dcim.empty()) continue;
        std::vector<std::string> files;
        ListFiles(dcim, files, true, "*.*");
        std::string picture;
        // The first image file found stands for the whole card; the others are not read.
        for (const std::string& file : files) {
            if (IsImageFile(file)) {
                picture = file;
                break;
            }
        }
        // A volume without a label is named by its mount point in the question.
        const std::string card = volume.label.empty() ? volume.mountPoint : volume.label;
        std::string question;
        std::string make, model;
        if (picture.empty()) {
            question = FormatResString(IDS_WIZ_CARD_WITHOUT_PICTURES, card);
        } else {
            ReadCameraFromPicture(picture, make, model);
            question = make.empty() && model.empty()
                           ? FormatResString(IDS_WIZ_CARD_UNKNOWN_CAMERA, card)
                           : FormatResString(IDS_WIZ_CARD_WITH_CAMERA, card, make, model);
        }
        // No goes on to the next volume. Make and model stay in local variables until Yes, so a
        // declined card leaves the members as they were.
        if (ShowMessageText(this, question, MB_ICONQUESTION, MB_YESNO) == IDYES) {
            m_make = make;
            m_model = model;
            return true;
        }
    }
    return false;
}

bool CWizCameraPage::FindCanonCamera()
{
    SetStatus(LoadResString(IDS_WIZ_LOOKING_FOR_CANON));
    // When the Canon support is not ready the step is passed over without a message, and OnDetect
    // goes on with USB.
    if (!IsCanonSdkReady()) return false;
    std::unique_ptr<ITransferer> backend = CFileTransferer::CreateTransferer(CameraCanonSdk, 0);
    if (!backend) return false;
    backend->SetPrompts(&m_prompts);
    std::string make, model;
    // No model means no camera here; the back-end is released on every return.
    if (!backend->GetCameraModel(make, model)) return false;
    if (ShowMessageText(this, FormatResString(IDS_WIZ_CANON_FOUND, model), MB_ICONQUESTION,
                        MB_YESNO) != IDYES)
        return false;
    m_make = make;
    m_model = model;
    return true;
}

bool CWizCameraPage::FindUsbCamera()
{
    SetStatus(LoadResString(IDS_WIZ_LOOKING_FOR_USB));
    std::unique_ptr<ITransferer> backend = CFileTransferer::CreateTransferer(CameraWia, 0);
    if (!backend) return false;
    backend->SetPrompts(&m_prompts);
    std::string make, model;
    if (!backend->GetCameraModel(make, model)) return false;
    if (ShowMessageText(this, FormatResString(IDS_WIZ_USB_CAMERA_FOUND, make, model),
                        MB_ICONQUESTION, MB_YESNO) != IDYES)
        return false;
    m_make = make;
    m_model = model;
    // Canon cameras are served better by the Canon camera support: offer its page.
    if (ContainsNoCase(make, "canon") || ContainsNoCase(model, "canon")) {
        if (ShowMessage(this, IDS_WIZ_CANON_LAYER_OFFER, MB_ICONEXCLAMATION, MB_YESNO) == IDYES)
            ShellOpenUrl(WebServiceAddress("lumbra/download.php"));
    }
    return true;
}

CWizCameraPage::SerialProbe CWizCameraPage::ProbeSerialCamera(int port, const std::string& portName)
{
    const std::string asking = FormatResString(IDS_WIZ_ASKING_PORT, portName);
    SetStatus(asking);
    std::unique_ptr<ITransferer> backend =
        CFileTransferer::CreateTransferer(port == 0 ? CameraSerialUsb : CameraSerialPort, port);
    if (!backend) return SerialProbe::NotFound;
    CProbePrompts prompts(m_prompts, asking);
    backend->SetPrompts(&prompts);
    TransferItemList files;
    // Listing is tried only after a successful connection. An empty list is still a success: a
    // camera without pictures is found, only with unknown make and model.
    if (!backend->Connect() || !backend->ListFiles(files, "")) {
        backend->Disconnect(&files);
        // The wrapper tells a Cancel from a port that did not answer, since both reach this point
        // as a failed call.
        return prompts.Cancelled() ? SerialProbe::Cancelled : SerialProbe::NotFound;
    }
    m_make.clear();
    m_model.clear();
    if (!files.empty()) {
        SetStatus(LoadResString(IDS_WIZ_READING_FIRST_PICTURE));
        const std::string copy = GetTempFilePath();
        // Without a temporary path the copy is skipped and the camera is reported by its port
        // alone.
        if (!copy.empty()) {
            // A list of its own with one copied item, so that the destination and the selection do
            // not alter the listing, which Disconnect still gets.
            TransferItemList first{files.front()};
            first.front().destination = copy;
            first.front().selected = true;
            // A failed copy only leaves make and model unknown; the camera did answer.
            (void)backend->Transfer(nullptr, false, true, first);
            // The result is read from the list passed to Transfer(), not from files, whose items
            // are separate copies.
            if (first.front().transferred) ReadCameraFromPicture(copy, m_make, m_model);
            std::error_code error;
            // The error code keeps a missing or locked file from throwing; the probe has its
            // answer already.
            std::filesystem::remove(copy, error);
        }
    }
    // Disconnected before the message box, so the connection is not held while the box waits for
    // the user.
    backend->Disconnect(&files);
    const std::string found =
        m_make.empty() && m_model.empty()
            ? FormatResString(IDS_WIZ_SERIAL_FOUND, portName)
            : FormatResString(IDS_WIZ_SERIAL_FOUND_MODEL, m_make, m_model, portName);
    ShowMessageText(this, found, MB_ICONINFORMATION, MB_OK);
    return SerialProbe::Found;
}

void CWizCameraPage::FinishCameraType()
{
    // Without a camera the stored type and port stay as they are.
    if (m_cameraType == -1) return;
    int32_t type = m_cameraType;
    // Choose passes 0 for all kinds but CameraSerialPort, so an older port number is overwritten
    // with 0.
    int32_t port = m_serialPort;
    CqvSerializer settings;
    Bind(settings, CameraOptions::kType, &type);
    Bind(settings, CameraOptions::kSerialPort, &port);
    settings.Save();
}

void CWizCameraPage::FinishReport()
{
    if (!ReportCamera() || m_cameraType == -1) return;
    {
        CWaitCursor wait;
        const std::string address = CameraReportAddress(m_make, m_model);
        // Unknown make or model means no report, but the compatibility page below still opens.
        if (!address.empty()) SendCameraReport(address);
    }
    ShellOpenUrl(WebServiceAddress("lumbra/compat.php"));
}
