/*
 * Shows the account's settings in controls and runs two jobs on one worker: the lookup of the kept
 * password and the connection test. The constructor's order matters: the settings are loaded, then
 * the controls are built, filled and enabled, and only then does the lookup start, as it needs the
 * user and the server. Both jobs work on copies taken beforehand and bring their results back to
 * the widgets through posts. The password stays out of DoDataExchange and is written on OK only
 * after an edit.
 */
#include "main/publishing/ui/FtpPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/Worker.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/WaitCursor.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/FtpPasswords.h"
#include "resources/TextIds.h"

FtpTestMessage FtpTestResultMessage(int result)
{
    // Success has its own text and the information icon. The other codes share FtpResultTextId
    // with the folder upload, so a test and an upload word the same failure alike.
    if (result == kFtpDone) return {IDS_FTP_TEST_DONE, MB_ICONASTERISK};
    return {FtpResultTextId(result), MB_ICONHAND};
}

CFtpPage::CFtpPage(QWidget* parent) : CSAPrefsSubDlg(parent), m_worker(std::make_unique<CWorker>())
{
    // Binding ties the fields of m_options to the settings, so it has to come before the load that
    // fills them.
    m_options.Bind(m_settings);
    m_settings.Load();
    m_oldPassword = ReadOldFtpPassword();
    BuildControls();
    DoDataExchange(false);
    UpdateControls();
    LoadPassword();
}

CFtpPage::~CFtpPage() = default;

void CFtpPage::BuildControls()
{
    auto* grid = new QGridLayout;
    // Appends a labelled field below what the grid holds. With the server in row 0, rowCount is 1,
    // so the user lands in row 1 and the password in row 2.
    const auto row = [&](int labelId, int fieldId) {
        auto* field = MakeControl<QLineEdit>(this, fieldId);
        const int at = grid->rowCount();
        grid->addWidget(MakeLabel(this, labelId, field), at, 0);
        grid->addWidget(field, at, 1, 1, 3);
        return field;
    };
    auto* server = MakeControl<QLineEdit>(this, IDC_SERVER);
    QLineEdit* port = MakeNumberField(this, IDC_PORT);
    // Server and port share this row, which is why the other fields span three columns.
    grid->addWidget(MakeLabel(this, IDC_SERVER_LABEL, server), 0, 0);
    grid->addWidget(server, 0, 1);
    grid->addWidget(MakeLabel(this, IDC_PORT_LABEL, port), 0, 2);
    grid->addWidget(port, 0, 3);
    row(IDC_USER_LABEL, IDC_USER);
    m_password = row(IDC_PASSWORD_LABEL, IDC_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    row(IDC_SERVER_ROOT_LABEL, IDC_SERVER_ROOT);
    row(IDC_MATCHING_URL_LABEL, IDC_MATCHING_URL);
    m_mode = MakeControl<QComboBox>(this, IDC_MODE);
    // The order is part of the stored setting: the index goes straight into m_options.mode, and
    // UpdateControls takes index 1 for the named proxy.
    for (uint32_t text : {IDS_FTP_MODE_SYSTEM, IDS_FTP_MODE_PROXY, IDS_FTP_MODE_DIRECT})
        m_mode->addItem(QString::fromStdString(LoadResString(text)));
    // Taken once, because adding the label already raises rowCount and would put the box a row
    // lower.
    const int modeRow = grid->rowCount();
    grid->addWidget(MakeLabel(this, IDC_MODE_LABEL, m_mode), modeRow, 0);
    grid->addWidget(m_mode, modeRow, 1, 1, 3);
    row(IDC_PROXY_LABEL, IDC_PROXY);
    grid->setColumnStretch(1, 1);

    m_test = MakeButton(this, IDC_TEST);
    auto* testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(m_test);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(MakeCheckBox(this, IDC_PASSIVE));
    layout->addWidget(MakeCheckBox(this, IDC_ALLOW_PLAIN));
    layout->addLayout(testRow);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    // Connected after the box is filled: adding the first item already changes the current index.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    // textEdited comes from typing but not from setText, so filling in the password that was
    // looked up does not count as an edit.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    connect(m_test, &QPushButton::clicked, this, [this] { TestConnection(); });
}

// One routine for both directions: false fills the controls, true reads them back. False is
// returned when a check failed.
bool CFtpPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_EditString(dx, IDC_SERVER, m_options.server);
    DDX_TextInt(dx, IDC_PORT, m_options.port);
    DDV_RangeInt(dx, m_options.port, FtpOptions::kPort.minimum, FtpOptions::kPort.maximum);
    DDX_EditString(dx, IDC_USER, m_options.user);
    DDX_CBIndex(dx, IDC_MODE, m_options.mode);
    // A mode outside its range becomes the default without failing the exchange, unlike a port out
    // of range.
    if (!InRange(FtpOptions::kMode, m_options.mode))
        m_options.mode = FtpOptions::kMode.defaultValue;
    DDX_EditString(dx, IDC_PROXY, m_options.proxy);
    DDX_CheckBool(dx, IDC_PASSIVE, m_options.passive);
    DDX_CheckBool(dx, IDC_ALLOW_PLAIN, m_options.allowPlainFtp);
    DDX_EditString(dx, IDC_SERVER_ROOT, m_options.serverRoot);
    DDX_EditString(dx, IDC_MATCHING_URL, m_options.matchingUrl);
    return !dx.Failed();
}

void CFtpPage::UpdateControls()
{
    // The proxy's name counts only for the named proxy.
    const bool named = m_mode->currentIndex() == 1;
    EnableControl(this, IDC_PROXY, named);
    EnableControl(this, IDC_PROXY_LABEL, named);
}

void CFtpPage::LoadPassword()
{
    // The password is looked up by user and server, so without a user there is nothing to ask for.
    // OnOK applies the same test before keeping one.
    if (m_options.user.empty()) return;
    const std::string user = m_options.user;
    const std::string server = m_options.server;
    const std::optional<std::string> old = m_oldPassword;
    m_worker->Schedule(this, [this, user, server, old](CWorker::CJobContext& context) {
        const AccountPassword found = FindFtpPassword(context, user, server, old);
        if (found.keyringSilent)
            context.Post([this] {
                // A placeholder is not the field's text: the notice cannot be read back as a
                // password and goes away once something is typed.
                m_password->setPlaceholderText(
                    QString::fromStdString(LoadResString(IDS_KEYRING_NO_ANSWER_FIELD)));
            });
        if (!found.password) return;
        context.Post([this, password = *found.password] {
            // What the user typed meanwhile wins.
            if (!m_passwordEdited) m_password->setText(QString::fromStdString(password));
        });
    });
}

// The values shown are left in m_options as well, but nothing is written before OnOK.
bool CFtpPage::Validate() { return DoDataExchange(true); }

void CFtpPage::OnOK()
{
    if (!DoDataExchange(true)) return;
    m_settings.Save();
    // A password that was not edited is left alone, so an OK before the lookup has answered does
    // not store the still empty field.
    if (m_passwordEdited && !m_options.user.empty())
        KeepFtpPassword(m_options.user, m_options.server, m_password->text().toStdString());
}

bool CFtpPage::IsBusy() const { return m_worker->IsBusy(); }

void CFtpPage::TestConnection()
{
    // The busy cursor also marks a running test: it is set below and cleared in ShowTestResult, so
    // a second call in between does nothing.
    if (m_busyCursor || !DoDataExchange(true)) return;
    // The values shown, saved or not; the server root as typed.
    const FtpOptions values = m_options;
    const std::string password = m_password->text().toStdString();
    m_busyCursor = std::make_unique<CWaitCursor>();
    m_test->setEnabled(false);
    m_worker->Schedule(this, [this, values, password](CWorker::CJobContext& context) {
        CFtpUploader uploader;
        uploader.SetProxy(values.mode, values.proxy);
        uploader.SetServer(values.server, values.port, values.user, password, values.serverRoot);
        uploader.SetPassive(values.passive);
        uploader.SetAllowPlain(values.allowPlainFtp);
        // Closing the page cancels the test, which then ends within a second.
        struct CancelCheck : IFtpUploadProgress
        {
            explicit CancelCheck(CWorker::CJobContext& c) : job(c) {}
            void Begin(uint64_t) override {}
            void File(const std::string&) override {}
            void Sent(uint64_t) override {}
            bool Cancelled() override { return job.IsCancelled(); }
            CWorker::CJobContext& job;
        } cancelCheck(context);
        // No files were given to this uploader: the connection is tried and nothing is uploaded.
        const int result = uploader.Connect(true, &cancelCheck);
        context.Post([this, result] { ShowTestResult(result); });
    });
}

void CFtpPage::ShowTestResult(int result)
{
    // The cursor and the button are restored before the message, which would otherwise stand under
    // the busy cursor until it is closed.
    m_busyCursor.reset();
    m_test->setEnabled(true);
    const FtpTestMessage message = FtpTestResultMessage(result);
    ShowMessage(this, message.textId, message.icon, MB_OK);
}
