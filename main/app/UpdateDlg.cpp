#include "main/app/UpdateDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QTimer>

#include <atomic>
#include <cctype>
#include <memory>

#include "framework/HyperLink.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/Worker.h"
#include "main/app/UpdateCheck.h"
#include "main/core/AppLinks.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"
#include "main/core/ui/OkCancelButtons.h"

namespace {

// How often the check's window is looked at for its Cancel.
constexpr int kCancelWatchMs = 50;

// Without the blanks, tabs and line ends at its end (the shared TrimRight takes blanks only).
std::string WithoutTrailingSpace(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Shows what the check found, on the window's thread.
void ShowAnswer(QWidget* parent, bool report, const UpdateAnswer& answer, const std::string& server)
{
    switch (answer.status) {
        case UpdateStatus::Unreachable:
            if (report) ShowMessage(parent, IDS_UPDATE_UNREACHABLE, MB_ICONHAND, MB_OK);
            return;
        case UpdateStatus::Interrupted:
            if (report) ShowMessage(parent, IDS_UPDATE_INTERRUPTED, MB_ICONHAND, MB_OK);
            return;
        case UpdateStatus::NoAnswer:
            if (report) ShowMessage(parent, IDS_UPDATE_NO_ANSWER, MB_ICONHAND, MB_OK);
            return;
        case UpdateStatus::Closed:
            if (report) ShowMessage(parent, IDS_UPDATE_CLOSED, MB_ICONHAND, MB_OK);
            return;
        case UpdateStatus::CertificateRefused:
            if (report) ShowMessage(parent, IDS_UPDATE_CERTIFICATE, MB_ICONHAND, MB_OK);
            return;
        case UpdateStatus::Malformed:
            if (report) ShowMessage(parent, IDS_UPDATE_MALFORMED, MB_ICONHAND, MB_OK);
            return;
        case UpdateStatus::NotNewer:
            if (report) ShowMessage(parent, IDS_UPDATE_NOT_NEWER, MB_ICONASTERISK, MB_OK);
            return;
        case UpdateStatus::Newer:
            break;
    }
    const std::string title = WithoutTrailingSpace(FormatResString(
        IDS_UPDATE_TITLE, answer.version.major, answer.version.minor, answer.version.third));
    CUpdateDlg dialog(title, WithoutTrailingSpace(answer.notes), parent);
    if (dialog.DoModal() != QDialog::Accepted) return;
    // The new version is installed the way the user installed this one (the system's package
    // manager, as a rule): the page says how. The program itself downloads and runs nothing.
    const int opened = OpenUrl(DownloadPageUrl(server));
    if (opened != kLinkOpened) ReportLinkError(opened, parent);
}

// The worker of the checks and the receiver of their answers on the window's thread: it lives
// with the application, so an answer arrives even when the asking window has gone meanwhile.
class CUpdateChecker : public QObject
{
public:
    explicit CUpdateChecker(QObject* parent) : QObject(parent)
    {
        // A check under way lets go of the network at once when the program ends.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { quitting = true; });
    }
    ~CUpdateChecker() override { quitting = true; }
    // Read by the transfer of every check; set once, when the program ends.
    std::atomic<bool> quitting{false};
    // Last, so it goes first: its end joins the check that still reads the flag.
    CWorker worker;
};

// The window of a check the user started, on the window's thread: its Cancel (the button,
// Escape or the close box) raises the check's stop flag and closes it.
class CCheckWindow : public QObject
{
public:
    CCheckWindow(QObject* parent, QWidget* over, std::shared_ptr<std::atomic<bool>> stop)
        : QObject(parent), m_progress(over), m_stop(std::move(stop))
    {
        m_progress.SetRange(0);
        m_progress.SetText(LoadResString(IDS_UPDATE_CHECKING));
        m_progress.ShowWindow();
        connect(&m_watch, &QTimer::timeout, this, [this] {
            if (m_progress.GetWindow() && !m_progress.IsCancelled()) return;
            *m_stop = true;
            Close();
        });
        m_watch.start(kCancelWatchMs);
    }
    void Close()
    {
        m_watch.stop();
        m_progress.Close();
        deleteLater();
    }

private:
    CProgressDlg m_progress;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QTimer m_watch;
};

CUpdateChecker& Checker()
{
    static QPointer<CUpdateChecker> checker;
    if (!checker) checker = new CUpdateChecker(QCoreApplication::instance());
    return *checker;
}

}  // namespace

CUpdateDlg::CUpdateDlg(const std::string& title, const std::string& notes, QWidget* parent)
    : QDialog(parent)
{
    setWindowIcon(ResIcon(500));
    auto* layout = new QVBoxLayout(this);
    auto* separator = new CStaticSeparator(this);
    SetControlId(separator, IDC_UPDATE_SEPARATOR);
    layout->addWidget(separator);
    m_notes = new QPlainTextEdit(this);
    SetControlId(m_notes, IDC_UPDATE_NOTES);
    m_notes->setReadOnly(true);
    m_notes->setPlainText(QString::fromStdString(notes));
    layout->addWidget(m_notes, 1);
    layout->addWidget(MakeOkCancelButtons(this));
    ApplyDialogTexts(this, IDD_UPDATE);
    // The title names the new version; the template's caption is only a fallback.
    setWindowTitle(QString::fromStdString(title));
    resize(520, 360);
}

void CheckForUpdate(QWidget* parent, bool report, std::function<void()> done)
{
    const std::string server = ReadOption(GeneralOptions::kUpdateServer);
    const ProgramVersion own = OwnProgramVersion();
    QPointer<QWidget> owner(parent);
    CUpdateChecker& checker = Checker();
    const std::atomic<bool>* quitting = &checker.quitting;
    // Set by the Cancel of the check's window; read by the transfer.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // A check the user asked for shows at once that it runs, with a Cancel that ends it without
    // a word: a server that is slow to answer keeps the user waiting for seconds.
    QPointer<CCheckWindow> window;
    if (report) window = new CCheckWindow(&checker, parent, stop);
    checker.worker.Schedule(&checker, [=](CWorker::CJobContext& context) {
        const UpdateAnswer answer =
            FetchUpdateAnswer(server, own, [quitting, stop] { return *quitting || *stop; });
        if (context.IsCancelled()) return;
        context.Post([=] {
            if (window) window->Close();
            // Cancelled: the user knows that the check ended.
            if (*stop) {
                if (done) done();
                return;
            }
            QWidget* shownOver = owner ? owner.data() : nullptr;
            if (!shownOver && GetAppLinks().mainWindow) shownOver = GetAppLinks().mainWindow();
            ShowAnswer(shownOver, report, answer, server);
            if (done) done();
        });
    });
}
