// The dialog that exports pictures as a gallery for the program's JavaScript viewer, into a
// folder or, through a temporary folder, to the FTP account. The pictures are made on a worker
// behind a progress window whose Cancel stops the run within a moment.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/publishing/SimpleViewerGallery.h"
#include "main/publishing/ui/WebGalleryRun.h"

class CColorButton;

class CSimpleViewerDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 2112,
        IDC_TITLE = 1280,
        IDC_OUTPUT_FOLDER = 1281,
        IDC_BROWSE = 1109,
        IDC_UPLOAD = 1748,
        IDC_FTP_SETTINGS = 1741,
        IDC_IMAGE_SIZE = 1448,
        IDC_QUALITY = 1450,
        IDC_SHARPEN = 1385,
        IDC_ROWS = 1449,
        IDC_COLUMNS = 1452,
        IDC_POSITION = 1944,
        IDC_ORIENTATION = 1947,
        IDC_BACKGROUND = 1922,
        IDC_TEXT_COLOR = 1425,
        IDC_FRAME_COLOR = 1925,
        IDC_FRAME_SIZE = 1932,
        IDC_STAGE_PADDING = 1453,
    };

    // Binds and loads the settings.
    explicit CSimpleViewerDlg(QWidget* parent);
    ~CSimpleViewerDlg() override;

    // The pictures, filled by the opener before the dialog runs.
    std::vector<std::string> files;
    SimpleViewerOptions options;
    // Where the viewer's files are taken from (the installed ones unless a test puts others).
    std::string viewerFolder = SimpleViewerFolder();
    // How the start page of a gallery written to a folder is shown, and how an upload goes;
    // the browser and the FTP account unless a test puts others.
    std::function<void(const std::string& page, QWidget* owner)> openPage;
    GalleryFolderUpload upload;

    // Tells the user when the viewer's files are missing, then runs the dialog modally.
    int DoModal();

public slots:
    // The OK button: writes (and uploads) the gallery; the dialog ends when the description
    // was written and nothing was cancelled.
    void accept() override;

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    void UpdateControls();
    void Browse();
    // The export behind a progress window; false when it was cancelled.
    bool Export(const std::string& galleryFolder, SimpleViewerResult& result);

    CqvSerializer m_settings;
    CColorButton* m_background = nullptr;
    CColorButton* m_text = nullptr;
    CColorButton* m_frame = nullptr;
};
