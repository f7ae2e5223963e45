/*
 * Publishes pictures as a gallery album: resized JPEG copies are made in a temporary folder and
 * sent over FTP, and the gallery is then asked over the web to delete the old album if wanted and
 * to save the new one. The run is driven by accept, which reads the controls into the options,
 * makes the copies and logs in within one job, uploads, and finishes in a second job. One web
 * client serves both jobs, so the login has to come first. Keyring work goes through the dialog's
 * own worker, which posts results back to the password field.
 */
#include "main/publishing/ui/ZenphotoUploadDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/Option.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/Worker.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/publishing/ExportPictures.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/FtpPasswords.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/GalleryManifest.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/ui/ExportDialogParts.h"
#include "main/publishing/ui/FtpFolderUpload.h"
#include "resources/TextIds.h"

namespace {

// Passed to ShowPreferences both by DoModal and by the FTP button, so the two open the same page.
constexpr int kZenphotoFtpPage = 7;
// The folder the copies go to first when the album is to be replaced: the old album stays
// until they are all on the server.
constexpr const char* kStagingSuffix = ".uploading";

// The ids count up from 2001, which makes kZpFtpFolderLabel 2009. A label inserted in the middle
// would renumber all those after it.
enum : int
{
    kZpAlbumLabel = 2001,
    kZpFolderLabel,
    kZpDescriptionLabel,
    kZpImageSizeLabel,
    kZpQualityLabel,
    kZpUrlLabel,
    kZpLoginLabel,
    kZpPasswordLabel,
    kZpFtpFolderLabel,
};
// The first heads the picture fields, the second the gallery's address and login; BuildControls
// picks them by index.
const int kZenphotoHeadings[] = {1951, 1956};

// The copies of the pictures in folder, each under its own name, with the source's EXIF block;
// a picture that cannot be read is left out. A copy that cannot be written ends the making
// with error set (the file and the reason): an album is never sent with pictures missing.
std::vector<std::string> MakeCopies(const std::vector<std::string>& pictures,
                                    const ZenphotoOptions& options, const std::string& folder,
                                    CWorker::CJobContext& context, CJobProgressWindow& job,
                                    std::string& error)
{
    std::vector<std::string> copies;
    CqvImageLoader loader;
    CqvSaverJPEG saver;
    saver.quality = ExportJpegQuality(options.jpeg);
    // Keeps track across the whole loop: FirstTime lets a picture listed twice through once, and
    // Take gives the name of the copy without its extension, so in/one.jpg becomes one.jpg in
    // folder.
    CExportNames names;
    const auto cancelled = [&context] { return context.IsCancelled(); };
    for (const std::string& path : pictures) {
        // A cancel returns the copies made so far without an error; accept then sees its answer
        // still set to Cancelled and sends none of them.
        if (context.IsCancelled()) break;
        if (names.FirstTime(path)) {
            std::unique_ptr<CqvImage> image =
                DecodeForExport(loader, path, options.imageSize, cancelled);
            // An unreadable picture gives a null image and so a null copy, which skips the writing
            // below without setting error.
            std::unique_ptr<CqvImage> copy =
                image ? FitForExport(*image, options.imageSize, options.sharpen) : nullptr;
            const std::string target = folder + names.Take(path) + ".jpg";
            // Asked again because a cancel may have come while the picture was decoded or fitted;
            // no file is begun then.
            if (copy && !context.IsCancelled()) {
                int reason = 0;
                if (!SaveGalleryJpeg(saver, copy.get(), target, reason)) {
                    error = GalleryWriteError(target, reason);
                    break;
                }
                CExifFile exif;
                // Cleared so that a value left by an earlier call is not reported as the reason if
                // SaveTo fails without setting errno.
                errno = 0;
                // The EXIF block goes into the JPEG just written, so this has to follow the save.
                // When Load finds nothing to copy, SaveTo is not called and the copy counts as
                // complete; only a failed write ends the loop.
                if (exif.Load(path) && !exif.SaveTo(target)) {
                    error = GalleryWriteError(target, errno);
                    break;
                }
                // Reached only when both the picture and its EXIF block are dealt with, so the
                // list holds finished files only.
                copies.push_back(target);
            }
        }
        // Counts duplicates and unreadable pictures too, so the bar moves once for each list entry
        // and matches the total that accept sets.
        job.Step(context);
    }
    return copies;
}

}  // namespace

// The order matters: Bind comes before Load so that the loaded values land in options, the
// controls must exist before DoDataExchange fills them, and LoadPassword needs the loaded login
// and address to build the keyring account.
CZenphotoUploadDlg::CZenphotoUploadDlg(QWidget* parent)
    : QDialog(parent), upload(UploadFolderToFtp), m_worker(std::make_unique<CWorker>())
{
    options.Bind(m_settings);
    m_settings.Load();
    BuildControls();
    DoDataExchange(false);
    UpdateControls();
    LoadPassword();
}

// Defined here because the header only declares CWorker, and unique_ptr needs the complete type to
// delete it.
CZenphotoUploadDlg::~CZenphotoUploadDlg() = default;

// Reads the web address option anew on each call, so a change made on the FTP page counts at the
// next OK. The gallery part comes from options.url, not from the control, so text just typed is
// seen only after DoDataExchange(true). With "zp" the result ends in /zp/zen/admin.php.
std::string CZenphotoUploadDlg::AdminAddress() const
{
    return ZenphotoAdminAddress(ReadOption(FtpOptions::kMatchingUrl), options.url);
}

void CZenphotoUploadDlg::BuildControls()
{
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts the label in column 0 and the control across columns 1 to 3 of the same row; row moves
    // on only with the second addWidget. It is captured by reference, so the rows added by hand
    // and those added here share one count.
    const auto field = [&](int label, QWidget* control) {
        grid->addWidget(MakeLabel(this, label, control), row, 0);
        grid->addWidget(control, row++, 1, 1, 3);
        return control;
    };
    const auto heading = [&](int id) { AddExportHeading(this, grid, row, id); };
    auto* album = MakeControl<QLineEdit>(this, IDC_ALBUM);
    field(kZpAlbumLabel, album);
    auto* autoFolder = MakeCheckBox(this, IDC_AUTO_FOLDER);
    grid->addWidget(autoFolder, row++, 1, 1, 3);
    field(kZpFolderLabel, MakeControl<QLineEdit>(this, IDC_FOLDER));
    field(kZpDescriptionLabel, MakeControl<QLineEdit>(this, IDC_DESCRIPTION));
    grid->addWidget(MakeCheckBox(this, IDC_DELETE_ALBUM), row++, 0, 1, 4);

    heading(kZenphotoHeadings[0]);
    auto* size = MakeNumberField(this, IDC_IMAGE_SIZE);
    auto* quality = MakeNumberField(this, IDC_QUALITY);
    // Size and quality share one row of four columns, so row is raised only with the last of the
    // four widgets.
    grid->addWidget(MakeLabel(this, kZpImageSizeLabel, size), row, 0);
    grid->addWidget(size, row, 1);
    grid->addWidget(MakeLabel(this, kZpQualityLabel, quality), row, 2);
    grid->addWidget(quality, row++, 3);
    grid->addWidget(MakeCheckBox(this, IDC_SHARPEN), row++, 0, 1, 4);

    heading(kZenphotoHeadings[1]);
    field(kZpUrlLabel, MakeControl<QLineEdit>(this, IDC_URL));
    field(kZpLoginLabel, MakeControl<QLineEdit>(this, IDC_LOGIN));
    m_password = MakeControl<QLineEdit>(this, IDC_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    field(kZpPasswordLabel, m_password);
    field(kZpFtpFolderLabel, MakeControl<QLineEdit>(this, IDC_FTP_FOLDER));
    auto* ftp = MakeButton(this, IDC_FTP_SETTINGS);
    grid->addWidget(ftp, row++, 3);
    // The field columns 1 and 3 take the spare width, while the label columns keep their natural
    // size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(MakeExportButtons(this));
    // Comes after the fields, the labels and the OK and Cancel row, so that all of them exist when
    // the texts are applied.
    ApplyDialogTexts(this, IDD);

    // While the box is ticked, each change of the title rewrites the folder, as in "Summer Trip"
    // to "summertrip". The box is looked up at the time of the change, so unticking it keeps the
    // folder as it last stood.
    connect(album, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (FindControl<QCheckBox>(this, IDC_AUTO_FOLDER)->isChecked())
            FindControl<QLineEdit>(this, IDC_FOLDER)
                ->setText(QString::fromStdString(ZenphotoFolderFromTitle(text.toStdString())));
    });
    connect(autoFolder, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // Qt emits textEdited for the user's typing but not for setText, so filling the field from the
    // keyring does not count as an edit.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    connect(ftp, &QPushButton::clicked, this,
            [this] { (void)ShowPreferences(kZenphotoFtpPage, this); });
}

// Moves values between controls and options: into the options when save is true, into the controls
// otherwise. The password is left out on purpose of the exchange, since it belongs in the keyring
// and not in the settings. False means a field could not be taken over.
bool CZenphotoUploadDlg::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_EditString(dx, IDC_ALBUM, options.album);
    DDX_CheckBool(dx, IDC_AUTO_FOLDER, options.autoFolder);
    // Must stay after the album: filling the title can fire the handler that derives a folder, and
    // the stored folder then overwrites that result.
    DDX_EditString(dx, IDC_FOLDER, options.folder);
    DDX_EditString(dx, IDC_DESCRIPTION, options.description);
    DDX_CheckBool(dx, IDC_DELETE_ALBUM, options.deleteAlbum);
    ExchangeExportPictureFields(dx, {IDC_IMAGE_SIZE, IDC_QUALITY, IDC_SHARPEN}, options.imageSize,
                                options.jpeg, options.sharpen);
    DDX_EditString(dx, IDC_URL, options.url);
    DDX_EditString(dx, IDC_LOGIN, options.login);
    DDX_EditString(dx, IDC_FTP_FOLDER, options.ftpFolder);
    return !dx.Failed();
}

// The folder can be typed only while it is not derived from the title. The constructor calls this
// itself because toggled is not emitted when the stored value equals the box's initial state.
void CZenphotoUploadDlg::UpdateControls()
{
    EnableControl(this, IDC_FOLDER, !FindControl<QCheckBox>(this, IDC_AUTO_FOLDER)->isChecked());
}

void CZenphotoUploadDlg::LoadPassword()
{
    // The account, the old password and the label are worked out before the job is scheduled and
    // captured by value, so the worker does not read options.
    const std::string account = ZenphotoSecretAccount(options.login, AdminAddress());
    const std::optional<std::string> old = ReadOldZenphotoPassword();
    const std::string label = "Zenphoto " + account;
    // The dialog's close cancels the job, which ends the wait for the keyring at once: a keyring
    // that does not answer never holds the window.
    m_worker->Schedule(this, [this, account, old, label](CWorker::CJobContext& context) {
        CSecretPasswords& keeper = CSecretPasswords::Shared();
        const platform::SecretCancel cancelled = [&context] { return context.IsCancelled(); };
        std::optional<std::string> password;
        if (old) {
            // Moved once: the settings lose it as soon as the keyring holds it.
            if (keeper.Keep(kZenphotoSecretService, account, label, *old, cancelled))
                context.Post([] { RemoveOldZenphotoPassword(); });
            // Shown even if the keyring did not take it; the settings then still hold it, and the
            // next dialog tries the move again.
            password = old;
        } else {
            const CSecretPasswords::Found found =
                keeper.Find(kZenphotoSecretService, account, cancelled);
            password = found.password;
            if (found.keyringSilent)
                context.Post([this] {
                    m_password->setPlaceholderText(
                        QString::fromStdString(LoadResString(IDS_KEYRING_NO_ANSWER_FIELD)));
                });
        }
        // Without a password the field stays empty, with the placeholder posted above if the
        // keyring gave no answer.
        if (!password) return;
        // Widgets are touched only in posted functions, not in the job itself. The edit flag is
        // tested when the answer arrives, so a late password does not overwrite what the user has
        // typed meanwhile.
        context.Post([this, password] {
            if (!m_passwordEdited) m_password->setText(QString::fromStdString(*password));
        });
    });
}

// Covers the look-up begun by the constructor and also a store that accept has scheduled.
void CZenphotoUploadDlg::WaitForKeyring() { m_worker->Wait(); }

int CZenphotoUploadDlg::DoModal()
{
    QWidget* owner = parentWidget();
    (void)ShowMessage(owner, IDS_ZENPHOTO_INTRO, MB_ICONASTERISK, MB_OK,
                      static_cast<int>(IDS_ZENPHOTO_INTRO));
    // Tested again after the FTP page closes, so leaving that page with OK but no server brings
    // the question back. The loop ends with a server, with No, or with the page cancelled.
    while (ReadOption(FtpOptions::kServer).empty()) {
        if (ShowMessage(owner, IDS_FTP_NO_SERVER, MB_ICONEXCLAMATION, MB_YESNO) != IDYES)
            return IDCANCEL;
        if (!ShowPreferences(kZenphotoFtpPage, owner)) return IDCANCEL;
    }
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Done and Cancelled need no words. There is no default branch, so a status added later shows
// nothing until it gets its own case. Where the server did answer, its code is part of the
// message, such as "HTTP 500".
void CZenphotoUploadDlg::Report(const ZenphotoAnswer& answer)
{
    switch (answer.status) {
        case ZenphotoStatus::Done:
        case ZenphotoStatus::Cancelled:
            return;
        case ZenphotoStatus::LoginRefused:
            (void)ShowMessage(this, IDS_ZENPHOTO_LOGIN_REFUSED, MB_ICONHAND, MB_OK);
            return;
        case ZenphotoStatus::AlbumMissing:
            (void)ShowMessageText(this,
                                  FormatResString(IDS_ZENPHOTO_ALBUM_FAILED, options.folder,
                                                  "HTTP " + std::to_string(answer.code)),
                                  MB_ICONHAND, MB_OK);
            return;
        case ZenphotoStatus::ServerError:
            (void)ShowMessageText(
                this,
                FormatResString(IDS_ZENPHOTO_SERVER_FAILED, "HTTP " + std::to_string(answer.code)),
                MB_ICONHAND, MB_OK);
            return;
        case ZenphotoStatus::NoAnswer:
            (void)ShowMessage(this, IDS_ZENPHOTO_NO_ANSWER, MB_ICONHAND, MB_OK);
            return;
        case ZenphotoStatus::StoppedAnswering:
            (void)ShowMessage(this, IDS_ZENPHOTO_STOPPED_ANSWERING, MB_ICONHAND, MB_OK);
            return;
        case ZenphotoStatus::ClosedAtOnce:
            (void)ShowMessage(this, IDS_ZENPHOTO_CLOSED_AT_ONCE, MB_ICONHAND, MB_OK);
            return;
        case ZenphotoStatus::ConnectFailed:
            (void)ShowMessageText(this, FormatResString(IDS_ZENPHOTO_CONNECT_FAILED, answer.error),
                                  MB_ICONHAND, MB_OK);
            return;
    }
}

void CZenphotoUploadDlg::accept()
{
    if (!DoDataExchange(true)) return;
    // Saved before the checks and the upload, so the values typed are kept even if the run fails.
    m_settings.Save();
    // The name becomes part of the FTP path and tells the gallery which album to delete, so it is
    // checked before any work starts.
    if (!IsValidZenphotoFolder(options.folder)) {
        (void)ShowMessage(this, IDS_ZENPHOTO_NO_FOLDER, MB_ICONHAND, MB_OK);
        return;
    }
    const std::string password = m_password->text().toStdString();
    const std::string admin = AdminAddress();
    // An untouched password is not stored again. The account is built from the login and address
    // just read, which may differ from those LoadPassword used.
    if (m_passwordEdited) {
        const std::string account = ZenphotoSecretAccount(options.login, admin);
        CSecretPasswords::Shared().Remember(kZenphotoSecretService, account, password);
        // Stored in the background; the dialog's close stops only the wait for the keyring.
        m_worker->Schedule(nullptr, [account, password](CWorker::CJobContext& context) {
            (void)CSecretPasswords::Shared().Keep(kZenphotoSecretService, account,
                                                  "Zenphoto " + account, password,
                                                  [&context] { return context.IsCancelled(); });
        });
    }
    std::string temp = CreateTempFolder();
    if (temp.empty()) return;
    // MakeCopies joins folder and file name without a separator, so the path must end in one.
    AppendBackslash(temp);
    // Removes the copies on every way out of the function from here on, including the early
    // returns. It has to live until upload has returned, since the files are read from this
    // folder.
    struct RemoveTemp
    {
        std::string folder;
        ~RemoveTemp() { (void)DeleteFolderTree(folder); }
    } removeTemp{temp};

    // The copies and the login, on a worker behind the progress window.
    const ZenphotoOptions values = options;
    const std::vector<std::string> pictures = files;
    // Kept for the second job as well: the deletion and the save rely on the session this login
    // opens.
    auto client = std::make_shared<CZenphotoClient>(admin);
    std::vector<std::string> copies;
    std::string copyError;
    ZenphotoAnswer answer;
    // The starting value stands for a job that stopped early: a cancel or a failed copy leaves it
    // unchanged.
    answer.status = ZenphotoStatus::Cancelled;
    {
        // The inner block closes the progress window before a message or the upload's own window
        // appears.
        CJobProgressWindow job(this);
        job.Run([&](CWorker::CJobContext& context) {
            // One step for each picture and one for the login, so two pictures make three.
            // MakeCopies takes the picture steps.
            job.OpenProgress(context, static_cast<int>(pictures.size()) + 1);
            job.ShowText(context, LoadResString(IDS_ZENPHOTO_PREPARING));
            copies = MakeCopies(pictures, values, temp, context, job, copyError);
            if (context.IsCancelled() || !copyError.empty()) return;
            job.ShowText(context, LoadResString(IDS_ZENPHOTO_TALKING));
            client->SetCancel([&context] { return context.IsCancelled(); });
            // Nothing to send: not worth a login.
            answer.status = ZenphotoStatus::Done;
            if (!copies.empty()) answer = client->Login(values.login, password);
            // The predicate refers to this job's context, which does not outlive the job, while
            // the client does; it is therefore taken out here.
            client->SetCancel({});
            job.CloseProgress(context);
        });
    }
    // Looked at before the status, because a failed copy leaves the status at Cancelled and would
    // otherwise end without a word.
    if (!copyError.empty()) {
        (void)ShowMessageText(this, copyError, MB_ICONHAND, MB_OK);
        return;
    }
    if (answer.status == ZenphotoStatus::Cancelled) return;
    if (copies.empty()) {
        (void)ShowMessage(this, IDS_EXPORTS_NO_PICTURES, MB_ICONHAND, MB_OK);
        return;
    }
    if (answer.status != ZenphotoStatus::Done) {
        Report(answer);
        return;
    }

    const std::string albums = values.ftpFolder + "/albums/";
    // With ftpFolder "zenphoto" and folder "summertrip" the copies go to
    // zenphoto/albums/summertrip.uploading when the album is replaced, else straight to
    // zenphoto/albums/summertrip.
    const std::string staging = values.deleteAlbum ? values.folder + kStagingSuffix : values.folder;
    // A false result ends here with the dialog open and the old album untouched, since nothing has
    // been deleted yet.
    if (!upload || !upload(this, copies, temp, albums + staging, "")) return;

    // The album is replaced and named only now that every copy is on the server.
    int renamed = kFtpDone;
    {
        CJobProgressWindow job(this);
        // A fallback parent for the password prompt when there is no progress window; it turns
        // null if the dialog is destroyed.
        QPointer<QWidget> guard(this);
        const std::optional<std::string> oldFtpPassword = ReadOldFtpPassword();
        FtpOptions account;
        CqvSerializer ftpSettings;
        account.Bind(ftpSettings);
        ftpSettings.Load();
        job.Run([&](CWorker::CJobContext& context) {
            // Deletion, renaming and saving; without a replacement only the save is done.
            job.OpenProgress(context, 3);
            job.ShowText(context, LoadResString(IDS_ZENPHOTO_TALKING));
            client->SetCancel([&context] { return context.IsCancelled(); });
            if (values.deleteAlbum) {
                // The password first: an escaped prompt leaves the old album as it was.
                std::string ftpPassword;
                // An account without a user name needs no password, so neither the keyring nor the
                // user is asked.
                if (!account.user.empty()) {
                    const auto ask = [&](bool keyringSilent) {
                        QWidget* over = job.ProgressWindow();
                        return AskFtpPassword(over ? over : guard.data(), account.user,
                                              account.server, keyringSilent);
                    };
                    const AccountPassword found =
                        FindFtpPassword(context, account.user, account.server, oldFtpPassword, ask);
                    if (found.cancelled) {
                        // The status is still Done from the login, so it must be set here; Report
                        // then stays silent and the dialog remains open.
                        answer.status = ZenphotoStatus::Cancelled;
                        return;
                    }
                    ftpPassword = found.password.value_or("");
                }
                answer = client->DeleteAlbum(values.folder);
                job.Step(context);
                // The rename needs the album's name to be free, so it is tried only once the
                // gallery has confirmed the deletion.
                if (answer.status != ZenphotoStatus::Done) return;
                CFtpUploader ftp;
                ftp.SetProxy(account.mode, account.proxy);
                ftp.SetServer(account.server, account.port, account.user, ftpPassword,
                              account.serverRoot);
                ftp.SetPassive(account.passive);
                ftp.SetAllowPlain(account.allowPlainFtp);
                renamed = ftp.Rename(albums + staging, albums + values.folder);
                job.Step(context);
                // Here answer still says Done from the deletion; the failure travels in renamed,
                // which is why that is examined first after the job.
                if (renamed != kFtpDone) return;
            }
            // Sent under the final folder name, so it has to follow the rename. Without a
            // replacement it is the only request of this job.
            answer = client->SaveAlbum(values.folder, values.album, values.description);
            job.CloseProgress(context);
        });
    }
    if (renamed != kFtpDone) {
        (void)ShowMessageText(this,
                              FormatResString(IDS_ZENPHOTO_ALBUM_FAILED, values.folder,
                                              LoadResString(FtpResultTextId(renamed))),
                              MB_ICONHAND, MB_OK);
        return;
    }
    if (answer.status != ZenphotoStatus::Done) {
        Report(answer);
        return;
    }
    // The only place that closes the dialog as accepted, which DoModal turns into IDOK.
    QDialog::accept();
}
