// The dialogs of contact sheets: CContactSheetDlg turns the pictures of a folder into contact
// sheets written as picture files, one file per page, with a live preview of one page;
// CContactSheetOptionsDlg edits the font, header, footer and captions of any contact sheet (the
// print wizard's contact-sheet page opens it too, through EditContactSheetOptions).
//
// Threads: the preview is drawn on the dialog's own worker and the sheets are written on a
// progress window's worker; the window's thread never decodes a picture for them.
#pragma once

#include <QDialog>
#include <QImage>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "framework/Worker.h"
#include "main/printing/ContactSheet.h"
#include "main/printing/ContactSheetFiles.h"

class CChoiceWindowBtn;
class CDialogHeader;
class CImagePreview;
class QLabel;
class QSpinBox;

// Edits options in the options dialog over parent; true, with options changed, after OK.
bool EditContactSheetOptions(QWidget* parent, CContactSheetOptions& options);

class CContactSheetDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 2061,
        IDC_WIDTH = 1038,
        IDC_HEIGHT = 1039,
        IDC_FORMAT = 1017,
        IDC_ROWS = 1458,
        IDC_COLUMNS = 1584,
        IDC_ORDER = 1587,
        IDC_OUTPUT_FOLDER = 1550,
        IDC_BROWSE = 1109,
        IDC_FROM_PRINTER = 1581,
        IDC_NAMING = 1590,
        IDC_DELETE_PREVIOUS = 1268,
        IDC_OPTIONS = 1641,
        IDC_INFO = 1594,
        IDC_PREVIEW_PAGE = 1606,
        IDC_PREVIEW = 1240,
    };

    // Binds and loads the settings (section "Contact Sheet").
    explicit CContactSheetDlg(QWidget* parent);
    ~CContactSheetDlg() override;

    // Set by the opener before the dialog shows: the pictures in the browser's order, their
    // folder (source of %{path} and %{dir}) and where the pages go (the folder, normally).
    std::vector<std::string> files;
    std::string folderPath;
    std::string outputFolder;

    // The stored settings.
    CContactSheetOptions options;
    int pageWidth = 1536;
    int pageHeight = 2048;
    int format = kSheetJpeg;
    int rows = 6;
    int columns = 4;
    int order = 0;
    std::string naming = "_index###";
    bool deletePrevious = true;

    int DoModal();

    // The preview's state, for the window and its tests: the page total of the information
    // line, the page shown and the picture last put into the preview (null when cleared).
    int PageTotal() const { return m_pageTotal; }
    int PreviewPage() const;
    const QImage& PreviewPicture() const { return m_previewPicture; }
    // Waits (events going on) until the preview drawn last has reached the window.
    void WaitForPreview();

public slots:
    // OK: writes the sheets; the dialog ends when every page was written.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    ContactSheetOutput Output() const;
    void FindPreviousOutputs();
    std::vector<std::string> Input() const;
    void UpdateInfo();
    // The page total the preview's rendering counted once it read the files: pictures that
    // cannot be read make no cell.
    void ShowPageTotal(int total);
    // "1 page", "2 pages".
    QString PageTotalText(int total) const;
    void UpdatePreview();
    void ShowPreview(const QImage& picture);
    void Browse();
    void PageSizeFromPrinter();
    void EditOptions();
    // Writes every page behind a progress window; false when cancelled or a page failed (that
    // one reported). Files of the user's in replaceable may be replaced by pages; pictures that
    // could not be read are named afterwards.
    bool Generate(const std::vector<std::string>& input, const ContactSheetOutput& output,
                  std::vector<SheetFileIdentity> replaceable);
    // Asks once, naming them, whether files of the user's that pages would replace may go;
    // false leaves everything as it is. Their identities are added to replaceable.
    bool MayReplace(const std::vector<std::string>& foreign,
                    std::vector<SheetFileIdentity>& replaceable);

    CqvSerializer m_settings;
    CDialogHeader* m_header = nullptr;
    CImagePreview* m_preview = nullptr;
    QLabel* m_info = nullptr;
    QSpinBox* m_page = nullptr;
    QString m_infoFormat;
    bool m_initialised = false;
    // Off while the information line or the preview is being updated, and before the dialog
    // shows, so that the field changes they make do not come back to them.
    bool m_updates = false;
    int m_pageTotal = 0;
    std::vector<std::string> m_previous;
    QImage m_previewPicture;

    // Cell pictures of the previews, shared with the preview jobs.
    struct ThumbnailCache
    {
        std::mutex mutex;
        std::map<std::string, QImage> pictures;
    };
    std::shared_ptr<ThumbnailCache> m_cache = std::make_shared<ThumbnailCache>();
    // Last, so that it goes first: its destruction cancels and joins the preview job.
    CWorker m_previewWorker;
};

class CContactSheetOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 2067,
        IDC_FONT = 1574,
        IDC_FONT_SIZE = 1598,
        IDC_BOLD = 1262,
        IDC_ITALIC = 1263,
        IDC_HEADER_LEFT = 1625,
        IDC_HEADER_CENTER = 1626,
        IDC_HEADER_RIGHT = 1627,
        IDC_FOOTER_LEFT = 1628,
        IDC_FOOTER_CENTER = 1629,
        IDC_FOOTER_RIGHT = 1630,
        IDC_CAPTION_TYPE = 1481,
        IDC_CAPTION_FIELDS = 1535,
    };

    // The options to edit are copied in by the opener (EditContactSheetOptions).
    explicit CContactSheetOptionsDlg(QWidget* parent, const CContactSheetOptions& edited);

    CContactSheetOptions options;

    int DoModal();

public slots:
    void accept() override;

private:
    void BuildControls();
    bool DoDataExchange(bool save);

    CChoiceWindowBtn* m_fields = nullptr;
};
