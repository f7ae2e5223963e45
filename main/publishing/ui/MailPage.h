// The mail page of the preferences: how mail leaves the program (the desktop's mail program, or
// an SMTP server with its protection, login and sender), the password kept in the desktop's
// keyring, and the import of an account from the user's mail program.
#pragma once

#include <memory>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/publishing/MailAccounts.h"
#include "main/publishing/MailOptions.h"

#include <QDialog>

class CWorker;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CMailPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2028,
        IDC_MAPI = 1268,
        IDC_SERVER = 1248,
        IDC_PORT = 1249,
        IDC_PASSWORD_NEEDED = 1250,
        IDC_USER = 1251,
        IDC_PASSWORD = 1252,
        IDC_NAME = 1033,
        IDC_EMAIL = 1255,
        IDC_IMPORT = 1253,
        IDC_SERVER_LABEL = 1309,
        IDC_PORT_LABEL = 1310,
        IDC_USER_LABEL = 1311,
        IDC_PASSWORD_LABEL = 1312,
        IDC_NAME_LABEL = 1313,
        IDC_SECURITY_LABEL = 21930,
        IDC_SECURITY = 21931,
        IDC_EMAIL_LABEL = 21932,
    };

    // Loads the settings and builds the page; the desktop's mail program and the password
    // arrive from a worker a moment later.
    explicit CMailPage(QWidget* parent = nullptr);
    ~CMailPage() override;

    // Refuses a port outside 1 to 65535.
    bool Validate() override;
    // Writes the settings, and the password when it was edited here.
    void OnOK() override;

    // The import button: offers the accounts found, or says there are none.
    void ImportAccount();
    // Fills the page from an account (the password is emptied).
    void ApplyAccount(const SmtpAccount& account);
    // Waits for the page's lookups (tests).
    void WaitForLookups();

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    void UpdateControls();
    void StartLookups();

    CqvSerializer m_settings;
    MailOptions m_options;
    QCheckBox* m_mapi = nullptr;
    QComboBox* m_security = nullptr;
    QLineEdit* m_password = nullptr;
    bool m_passwordEdited = false;
    std::optional<std::string> m_oldPassword;
    // Last, so it goes first: the lookups post to the page.
    std::unique_ptr<CWorker> m_worker;
};

// The account chooser of the import: one line "name <address>" per account, the first chosen.
class CAccountsDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2046,
        IDC_ACCOUNTS = 1255,
        IDC_SEPARATOR = 1256,
        IDC_ACCOUNTS_LABEL = 21933,
    };

    CAccountsDlg(QWidget* parent, const AccountSet& accounts);

    // The chosen account after OK; null after Cancel.
    const SmtpAccount* Chosen() const { return m_chosen; }

public slots:
    void reject() override;

private:
    const AccountSet& m_accounts;
    const SmtpAccount* m_chosen = nullptr;
};
