// The FTP page of the preferences: the account the folder upload sends to (section "Ftp"), its
// password (kept in the desktop's keyring, or for the run when there is none) and a button that
// tries the values shown, saved or not.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/publishing/FtpOptions.h"

class CWaitCursor;
class CWorker;
class QComboBox;
class QLineEdit;
class QPushButton;

class CFtpPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2087,
        IDC_SERVER = 1248,
        IDC_PORT = 1249,
        IDC_USER = 1251,
        IDC_PASSWORD = 1252,
        IDC_PROXY = 1253,
        IDC_SERVER_ROOT = 1254,
        IDC_MATCHING_URL = 1255,
        IDC_PASSIVE = 1739,
        IDC_MODE = 1740,
        IDC_TEST = 1751,
        IDC_ALLOW_PLAIN = 21710,
        IDC_SERVER_LABEL = 21711,
        IDC_PORT_LABEL = 21712,
        IDC_USER_LABEL = 21713,
        IDC_PASSWORD_LABEL = 21714,
        IDC_MODE_LABEL = 21715,
        IDC_PROXY_LABEL = 21716,
        IDC_SERVER_ROOT_LABEL = 21717,
        IDC_MATCHING_URL_LABEL = 21718,
    };

    // Loads the settings and builds the page; the password arrives from the keyring a moment
    // later (a password found in the settings of an earlier version is moved there first).
    explicit CFtpPage(QWidget* parent = nullptr);
    ~CFtpPage() override;

    // Refuses a port outside 1 to 65535.
    bool Validate() override;
    // Writes the settings, and the password when it was edited here.
    void OnOK() override;

    // The test button: tries to log in and enter the server root with the values shown, on a
    // worker under the busy cursor, and tells the outcome.
    void TestConnection();
    // A test or the password's lookup is under way.
    bool IsBusy() const;

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    void UpdateControls();
    void LoadPassword();
    void ShowTestResult(int result);

    CqvSerializer m_settings;
    FtpOptions m_options;
    std::optional<std::string> m_oldPassword;
    bool m_passwordEdited = false;
    QLineEdit* m_password = nullptr;
    QComboBox* m_mode = nullptr;
    QPushButton* m_test = nullptr;
    std::unique_ptr<CWaitCursor> m_busyCursor;
    // Last, so it goes first: the lookup and the test post to the page.
    std::unique_ptr<CWorker> m_worker;
};

// The user's answer to a test, as a message: the text's number and its icon.
struct FtpTestMessage
{
    uint32_t textId;
    uint32_t icon;
};
FtpTestMessage FtpTestResultMessage(int result);
