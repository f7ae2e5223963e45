/*
 * Edits the SMTP settings of outgoing mail, or the choice to hand it to the desktop's mail
 * program. Values travel between the controls and m_options in both directions through
 * DoDataExchange, and OnOK writes them out once that exchange succeeds. The password stays outside
 * this exchange: a background lookup fills its field, and m_passwordEdited decides whether a late
 * result may still be shown and whether OnOK stores the text. An imported account goes through
 * m_options into the same controls.
 */
#include "main/publishing/ui/MailPage.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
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
#include "main/publishing/MailHandOff.h"
#include "main/publishing/MailPasswords.h"
#include "resources/TextIds.h"

CMailPage::CMailPage(QWidget* parent)
    : CSAPrefsSubDlg(parent), m_worker(std::make_unique<CWorker>())
{
    // The bindings come before Load so that the loaded values reach m_options. StartLookups comes
    // last because it reads the loaded user and server and posts to controls that must exist by
    // then.
    m_options.BindMailer(m_settings);
    m_settings.Load();
    m_oldPassword = ReadOldMailPassword();
    BuildControls();
    DoDataExchange(false);
    UpdateControls();
    StartLookups();
}

// Defined here, where CWorker is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
CMailPage::~CMailPage() = default;

void CMailPage::BuildControls()
{
    m_mapi = MakeCheckBox(this, IDC_MAPI);
    auto* grid = new QGridLayout;
    // The row number is taken once, before the label is added, since adding the label already
    // raises rowCount. Server and port fill row 0, so the protection lands in row 1, the login
    // check box in row 2 and the user in row 3.
    const auto row = [&](int labelId, QWidget* field) {
        const int at = grid->rowCount();
        grid->addWidget(MakeLabel(this, labelId, field), at, 0);
        grid->addWidget(field, at, 1, 1, 3);
    };
    auto* server = MakeControl<QLineEdit>(this, IDC_SERVER);
    QLineEdit* port = MakeNumberField(this, IDC_PORT);
    grid->addWidget(MakeLabel(this, IDC_SERVER_LABEL, server), 0, 0);
    grid->addWidget(server, 0, 1);
    grid->addWidget(MakeLabel(this, IDC_PORT_LABEL, port), 0, 2);
    grid->addWidget(port, 0, 3);
    m_security = MakeControl<QComboBox>(this, IDC_SECURITY);
    // The position in this list is the number kept in m_options.security and expected from
    // UsualSecurityForPort, so reordering the items would change the meaning of saved settings.
    for (uint32_t text :
         {IDS_MAIL_SECURITY_PLAIN, IDS_MAIL_SECURITY_STARTTLS, IDS_MAIL_SECURITY_TLS})
        m_security->addItem(QString::fromStdString(LoadResString(text)));
    row(IDC_SECURITY_LABEL, m_security);
    auto* passwordNeeded = MakeCheckBox(this, IDC_PASSWORD_NEEDED);
    grid->addWidget(passwordNeeded, grid->rowCount(), 0, 1, 4);
    row(IDC_USER_LABEL, MakeControl<QLineEdit>(this, IDC_USER));
    m_password = MakeControl<QLineEdit>(this, IDC_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    row(IDC_PASSWORD_LABEL, m_password);
    row(IDC_NAME_LABEL, MakeControl<QLineEdit>(this, IDC_NAME));
    row(IDC_EMAIL_LABEL, MakeControl<QLineEdit>(this, IDC_EMAIL));
    grid->setColumnStretch(1, 1);

    auto* import = MakeButton(this, IDC_IMPORT);
    auto* importRow = new QHBoxLayout;
    importRow->addStretch(1);
    importRow->addWidget(import);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_mapi);
    layout->addLayout(grid);
    layout->addLayout(importRow);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    connect(m_mapi, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(passwordNeeded, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // textEdited fires for typing but not for setText, so a password filled in by the lookup does
    // not count as edited.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    // A typed port proposes the protection servers usually give it.
    connect(port, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Runs at each keystroke: typing 587 proposes for 5, 58 and then 587. An emptied field or
        // a number such as 70000 leaves the protection as it is.
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value >= MailOptions::kPort.minimum && value <= MailOptions::kPort.maximum)
            m_security->setCurrentIndex(UsualSecurityForPort(value));
    });
    connect(import, &QPushButton::clicked, this, [this] { ImportAccount(); });
}

// With save false the controls are filled from m_options, with save true they are read back. The
// result is false when a check such as the port range fails.
bool CMailPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_CheckBool(dx, IDC_MAPI, m_options.mapiMailer);
    DDX_EditString(dx, IDC_SERVER, m_options.server);
    DDX_TextInt(dx, IDC_PORT, m_options.port);
    DDV_RangeInt(dx, m_options.port, MailOptions::kPort.minimum, MailOptions::kPort.maximum);
    DDX_CBIndex(dx, IDC_SECURITY, m_options.security);
    // An index outside the range is replaced by the default and does not fail the exchange.
    if (!InRange(MailOptions::kSecurity, m_options.security))
        m_options.security = MailOptions::kSecurity.defaultValue;
    DDX_CheckBool(dx, IDC_PASSWORD_NEEDED, m_options.passwordNeeded);
    DDX_EditString(dx, IDC_USER, m_options.user);
    DDX_EditString(dx, IDC_NAME, m_options.name);
    DDX_EditString(dx, IDC_EMAIL, m_options.email);
    return !dx.Failed();
}

void CMailPage::UpdateControls()
{
    const bool smtp = !m_mapi->isChecked();
    for (int id :
         {IDC_SERVER, IDC_PORT, IDC_SECURITY, IDC_PASSWORD_NEEDED, IDC_NAME, IDC_EMAIL, IDC_IMPORT,
          IDC_SERVER_LABEL, IDC_PORT_LABEL, IDC_SECURITY_LABEL, IDC_NAME_LABEL, IDC_EMAIL_LABEL})
        EnableControl(this, id, smtp);
    // The login fields need both conditions: with the desktop's mail program chosen they are
    // disabled even while the password box stays checked.
    const bool login = smtp && FindControl<QCheckBox>(this, IDC_PASSWORD_NEEDED)->isChecked();
    for (int id : {IDC_USER, IDC_PASSWORD, IDC_USER_LABEL, IDC_PASSWORD_LABEL})
        EnableControl(this, id, login);
}

// Run once per page, because the program name is appended to the check box's current text and a
// second run would append it again.
void CMailPage::StartLookups()
{
    // The check box names the desktop's mail program, which xdg-mime tells.
    m_worker->Schedule(this, [this](CWorker::CJobContext& context) {
        const std::string program = DesktopMailProgramName();
        if (program.empty()) return;
        context.Post([this, program] {
            m_mapi->setText(m_mapi->text() + " (" + QString::fromStdString(program) + ")");
        });
    });
    if (m_options.user.empty()) return;
    // The job gets its own copies, so it never reads m_options while the page may be changing it.
    const std::string user = m_options.user;
    const std::string server = m_options.server;
    const std::optional<std::string> old = m_oldPassword;
    m_worker->Schedule(this, [this, user, server, old](CWorker::CJobContext& context) {
        const AccountPassword found = FindMailPassword(context, user, server, old);
        if (found.keyringSilent)
            context.Post([this] {
                m_password->setPlaceholderText(
                    QString::fromStdString(LoadResString(IDS_KEYRING_NO_ANSWER_FIELD)));
            });
        // A silent keyring does not end the job earlier, as a password may have been found all the
        // same.
        if (!found.password) return;
        context.Post([this, password = *found.password] {
            // What the user typed meanwhile wins.
            if (!m_passwordEdited) m_password->setText(QString::fromStdString(password));
        });
    });
}

void CMailPage::WaitForLookups() { (void)m_worker->Wait(); }

// Also updates m_options from the controls, but nothing is saved before OnOK.
bool CMailPage::Validate() { return DoDataExchange(true); }

void CMailPage::OnOK()
{
    if (!DoDataExchange(true)) return;
    m_settings.Save();
    // A field nobody edited may still be empty because the lookup has not answered; storing it
    // would overwrite the kept password. Without a user nothing is stored.
    if (m_passwordEdited && !m_options.user.empty())
        KeepMailPassword(m_options.user, m_options.server, m_password->text().toStdString());
}

void CMailPage::ImportAccount()
{
    const AccountSet accounts = ReadMailAccounts();
    if (accounts.empty()) {
        ShowMessage(this, IDS_MAIL_NO_ACCOUNTS, MB_ICONHAND, MB_OK);
        return;
    }
    // The dialog refers to accounts and Chosen points into it, so the set must live until
    // ApplyAccount has returned.
    CAccountsDlg dialog(this, accounts);
    if (dialog.exec() == QDialog::Accepted && dialog.Chosen()) ApplyAccount(*dialog.Chosen());
}

void CMailPage::ApplyAccount(const SmtpAccount& account)
{
    (void)DoDataExchange(true);
    // The exchange above picks up what an account does not carry, such as the mail program check
    // box. Its result can be ignored because the port is replaced here.
    m_options.server = account.server;
    m_options.port = account.port;
    // A negative value means the account names no protection, so the port decides; 0 is a real
    // choice, the first item of the list, and is kept.
    m_options.security =
        account.security >= 0 ? account.security : UsualSecurityForPort(account.port);
    m_options.passwordNeeded = account.promptForPassword;
    m_options.user = account.userName;
    m_options.name = account.displayName;
    m_options.email = account.emailAddress;
    DoDataExchange(false);
    m_password->setText(QString::fromStdString(account.password));
    // setText does not raise the flag, so it is set by hand: OnOK then stores the imported
    // password, and a late lookup cannot replace it.
    m_passwordEdited = true;
    UpdateControls();
}

CAccountsDlg::CAccountsDlg(QWidget* parent, const AccountSet& accounts)
    : QDialog(parent), m_accounts(accounts)
{
    auto* combo = MakeControl<QComboBox>(this, IDC_ACCOUNTS);
    // Items follow the order of Accounts(), which lets the combo box index select the account
    // directly.
    for (const SmtpAccount& account : accounts.Accounts())
        combo->addItem(
            QString::fromStdString(account.displayName + " <" + account.emailAddress + ">"));
    auto* separator = MakeControl<QFrame>(this, IDC_SEPARATOR);
    separator->setFrameShape(QFrame::HLine);
    auto* ok = MakeControl<QPushButton>(this, IDOK);
    ok->setDefault(true);
    auto* cancel = MakeButton(this, IDCANCEL);
    auto* choice = new QHBoxLayout;
    choice->addWidget(MakeLabel(this, IDC_ACCOUNTS_LABEL, combo));
    choice->addWidget(combo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(separator);
    layout->addLayout(buttons);
    ApplyDialogTexts(this, IDD);

    // The combo box selected its first item before the handler below was connected, so the
    // matching choice is set here.
    if (!accounts.empty()) m_chosen = &accounts.Accounts().front();
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_accounts.Accounts().size()))
            m_chosen = &m_accounts.Accounts()[static_cast<size_t>(index)];
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // reject is virtual, so this reaches the override below, which clears the choice.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CAccountsDlg::reject()
{
    // Escape and the close box also come through here, so no way of cancelling leaves an account
    // chosen.
    m_chosen = nullptr;
    QDialog::reject();
}
