#include "main/publishing/ui/FtpFolderUpload.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/FtpPasswords.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/AccountPasswords.h"
#include "resources/TextIds.h"

namespace {

// The preferences' start code of the FTP page.
constexpr int kFtpPrefsPage = 7;
// The progress bar's steps: bytes are counted in 64 bits, the bar in int.
constexpr int kProgressSteps = 1000;

std::string LastPart(std::string path)
{
    while (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The upload's progress reaches the progress window through the job's posts and reports; its
// Cancel reaches the uploader through the job's flag. The window shows from the job's start, so
// that the wait for the keyring and the server can be cancelled like the transfer.
class CUploadProgress : public IFtpUploadProgress
{
public:
    CUploadProgress(CJobProgressWindow& window, CWorker::CJobContext& context)
        : m_window(window), m_context(context)
    {
    }

    void Begin(uint64_t totalBytes) override
    {
        m_total = totalBytes;
        m_window.ShowText(m_context, LoadResString(IDS_FTP_UPLOADING));
    }
    void File(const std::string& path) override
    {
        m_window.ShowText(m_context, FormatResString(IDS_FTP_UPLOADING_FILE, LastPart(path)));
    }
    void Sent(uint64_t bytes) override
    {
        if (m_total == 0) return;
        const int step =
            static_cast<int>(std::min<uint64_t>(bytes, m_total) * kProgressSteps / m_total);
        if (step != m_step) m_window.SetPosition(m_context, m_step = step);
    }
    bool Cancelled() override { return m_context.IsCancelled(); }
    // The upload is done; only the server's goodbye may keep the window, whose Cancel ends it.
    void Closing() override { m_window.ShowText(m_context, LoadResString(IDS_FTP_CLOSING)); }

private:
    CJobProgressWindow& m_window;
    CWorker::CJobContext& m_context;
    uint64_t m_total = 0;
    int m_step = -1;
};

// What one attempt came to: the uploader's result, and whether the user stopped it before
// anything was sent (the password prompt escaped), which needs no message.
struct UploadRun
{
    int result = kFtpCancelled;
    bool stoppedBeforeStart = false;
    // Files the server has whole.
    size_t filesSent = 0;
};

// Runs one upload on a worker behind the progress window and returns its result; unfinished
// receives the server path of the temporary file a cut transfer may have left (empty if none).
UploadRun RunUpload(QWidget* owner, const FtpOptions& account,
                    const std::optional<std::string>& oldPassword,
                    const std::vector<std::string>& files, const std::string& localBase,
                    const std::string& remoteFolder, std::string& unfinished)
{
    unfinished.clear();
    CJobProgressWindow window(owner);
    UploadRun run;
    QPointer<QWidget> guard(owner);
    window.Run([&](CWorker::CJobContext& context) {
        window.OpenProgress(context, kProgressSteps);
        window.ShowText(context, LoadResString(IDS_FTP_UPLOADING));
        std::string password;
        if (!account.user.empty()) {
            const auto ask = [&](bool keyringSilent) {
                QWidget* over = window.ProgressWindow();
                return AskFtpPassword(over ? over : guard.data(), account.user, account.server,
                                      keyringSilent);
            };
            const AccountPassword found =
                FindFtpPassword(context, account.user, account.server, oldPassword, ask);
            // Escaped or cancelled: nothing goes to the server.
            if (found.cancelled) {
                run.stoppedBeforeStart = true;
                return;
            }
            password = found.password.value_or("");
        }
        CFtpUploader uploader;
        uploader.SetProxy(account.mode, account.proxy);
        uploader.SetServer(account.server, account.port, account.user, password, remoteFolder);
        uploader.SetPassive(account.passive);
        uploader.SetAllowPlain(account.allowPlainFtp);
        uploader.SetFiles(files, localBase, kFtpTransferByExtension);
        CUploadProgress progress(window, context);
        run.result = uploader.Upload(progress);
        run.filesSent = uploader.FilesSent();
        unfinished = uploader.UnfinishedPart();
    });
    return run;
}

}  // namespace

std::string FtpUploadAddress(const std::string& matchingUrl, const std::string& remoteFolder,
                             const std::string& page)
{
    std::string address = matchingUrl;
    if (address.find("://") == std::string::npos) address = "http://" + address;
    if (address.back() != '/') address += '/';
    address += LastPart(remoteFolder);
    if (address.back() != '/') address += '/';
    return address + page;
}

std::optional<std::string> AskFtpPassword(QWidget* owner, const std::string& user,
                                          const std::string& server, bool keyringSilent)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(QString::fromStdString(LoadResString(IDS_FTP_PASSWORD_CAPTION)));
    // A keyring that does not answer is there all the same: the prompt says what happened
    // rather than that there is no keyring.
    const std::string prompt =
        keyringSilent ? LoadResString(IDS_KEYRING_NO_ANSWER) + "\n\n" +
                            FormatResString(IDS_FTP_PASSWORD_PROMPT_KEYRING_SILENT, user, server)
                      : FormatResString(IDS_FTP_PASSWORD_PROMPT, user, server);
    auto* label = new QLabel(QString::fromStdString(prompt), &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* field = new QLineEdit(&dialog);
    field->setEchoMode(QLineEdit::Password);
    label->setBuddy(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text().toStdString();
}

bool UploadFolderToFtp(QWidget* owner, const std::vector<std::string>& files,
                       const std::string& localBase, const std::string& remoteFolder,
                       const std::string& page)
{
    std::string subPath = remoteFolder;
    while (!subPath.empty() && (subPath.back() == '/' || subPath.back() == '\\'))
        subPath.pop_back();

    for (;;) {
        CqvSerializer settings;
        FtpOptions account;
        account.Bind(settings);
        settings.Load();
        if (account.serverRoot.empty() || account.serverRoot.back() != '/')
            account.serverRoot += '/';

        if (account.server.empty()) {
            if (ShowMessage(owner, IDS_FTP_NO_SERVER, MB_ICONEXCLAMATION, MB_YESNO) == IDYES &&
                ShowPreferences(kFtpPrefsPage, owner))
                continue;
            return false;
        }

        std::string unfinished;
        const UploadRun run = RunUpload(owner, account, ReadOldFtpPassword(), files, localBase,
                                        account.serverRoot + subPath, unfinished);
        if (run.stoppedBeforeStart) return false;
        uint32_t retryText = 0;
        switch (run.result) {
            case kFtpDone:
                if (!account.matchingUrl.empty() && !page.empty() &&
                    ShowMessage(owner, IDS_FTP_SHOW_UPLOAD, MB_ICONQUESTION, MB_YESNO,
                                IDS_FTP_SHOW_UPLOAD, true) == IDYES) {
                    const std::string address =
                        FtpUploadAddress(account.matchingUrl, subPath, page);
                    ShellOpenUrl(address);
                    CopyTextToClipboard(address);
                }
                return true;
            case kFtpNothingToUpload:
                ShowMessage(owner, IDS_FTP_NOTHING_TO_UPLOAD, MB_ICONEXCLAMATION, MB_OK);
                return false;
            case kFtpCancelled:
                // A transfer cut short is never under its file's own name, but the server
                // keeps what had arrived under the temporary one: the user is told where.
                if (unfinished.empty())
                    ShowMessage(owner,
                                run.filesSent == 0 ? IDS_FTP_UPLOAD_CANCELLED_NOTHING
                                                   : IDS_FTP_UPLOAD_CANCELLED,
                                MB_ICONEXCLAMATION, MB_OK);
                else
                    ShowMessageText(owner,
                                    FormatResString(IDS_FTP_UPLOAD_CANCELLED_PART, unfinished),
                                    MB_ICONEXCLAMATION, MB_OK);
                return false;
            case kFtpNoSession:
                ShowMessage(owner, IDS_FTP_NO_SESSION, MB_ICONHAND, MB_OK);
                return false;
            case kFtpConnectFailed:
            case kFtpLoginRefused:
            case kFtpFolderFailed:
            case kFtpNotSecure:
            case kFtpNoAnswer:
            case kFtpStoppedAnswering:
            case kFtpClosedAtOnce:
                retryText = FtpResultTextId(run.result);
                break;
            default:
                ShowMessage(owner, FtpResultTextId(run.result), MB_ICONHAND, MB_OK);
                return false;
        }
        const std::string text =
            LoadResString(retryText) + " " + LoadResString(IDS_FTP_CHANGE_SETTINGS);
        if (ShowMessageText(owner, text, MB_ICONHAND, MB_YESNO) != IDYES ||
            !ShowPreferences(kFtpPrefsPage, owner))
            return false;
    }
}
