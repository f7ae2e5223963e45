// The dialog that publishes pictures as an album of a Zenphoto gallery: resized copies are made
// and the gallery's login is checked on a worker, the copies go to the album's folder through
// the FTP account, and the gallery then replaces the album (when asked) and names it. Every
// answer of the gallery is examined; a failure is told and the dialog stays open.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/publishing/ZenphotoUpload.h"
#include "main/publishing/ui/WebGalleryRun.h"

class CWorker;
class QLineEdit;

class CZenphotoUploadDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 2113,
        IDC_ALBUM = 1766,
        IDC_AUTO_FOLDER = 1949,
        IDC_FOLDER = 1550,
        IDC_DESCRIPTION = 1953,
        IDC_DELETE_ALBUM = 1950,
        IDC_IMAGE_SIZE = 1448,
        IDC_QUALITY = 1102,
        IDC_SHARPEN = 1385,
        IDC_URL = 1551,
        IDC_LOGIN = 1768,
        IDC_PASSWORD = 1540,
        IDC_FTP_FOLDER = 1541,
        IDC_FTP_SETTINGS = 1959,
    };

    // Binds and loads the settings and looks the password up in the keyring.
    explicit CZenphotoUploadDlg(QWidget* parent);
    ~CZenphotoUploadDlg() override;

    // The pictures, filled by the opener before the dialog runs.
    std::vector<std::string> files;
    ZenphotoOptions options;
    // How the copies reach the server: the FTP account unless a test puts another.
    GalleryFolderUpload upload;

    // Tells what the upload does, makes sure an FTP account is set up (offering the FTP page),
    // then runs the dialog modally; IDCANCEL without an account.
    int DoModal();
    // Waits for the keyring work the dialog started (tests).
    void WaitForKeyring();

public slots:
    // The OK button: runs the whole upload; the dialog ends only when all of it succeeded.
    void accept() override;

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    void UpdateControls();
    void LoadPassword();
    // Tells the user what went wrong with a request to the gallery.
    void Report(const ZenphotoAnswer& answer);
    std::string AdminAddress() const;

    CqvSerializer m_settings;
    QLineEdit* m_password = nullptr;
    bool m_passwordEdited = false;
    std::unique_ptr<CWorker> m_worker;
};
