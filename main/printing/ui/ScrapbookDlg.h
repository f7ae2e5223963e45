// The scrapbook page composer: the photos chosen in the browser as a thumbnail list, the page
// templates installed with the program, and the view in which the user fills a template's photo
// areas. The finished page is composed at full size on a worker and saved as a picture file or
// handed to the print wizard.
#pragma once

#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/core/UnsavedWork.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/printing/ui/ScrapbookView.h"

class CButtonST;
class CImageListCtrl;
class CqvHyperLink;
class CqvImage;
class QComboBox;
class QImage;

inline constexpr int IDD_SCRAPBOOK = 2073;

enum : int
{
    IDC_SCRAPBOOK_PHOTOS = 1666,
    IDC_SCRAPBOOK_TEMPLATES = 1617,
    IDC_SCRAPBOOK_VIEW = 1240,
    IDC_SCRAPBOOK_LINK = 1605,
    IDC_SCRAPBOOK_PLACE = 1738,
    IDC_SCRAPBOOK_MOVE = 1739,
    IDC_SCRAPBOOK_ZOOM_IN = 1370,
    IDC_SCRAPBOOK_ZOOM_OUT = 1373,
    IDC_SCRAPBOOK_TURN = 1165,
    IDC_SCRAPBOOK_PRINT = 1663,
    IDC_SCRAPBOOK_TEMPLATE_SEPARATOR = 1443,
    IDC_SCRAPBOOK_PHOTOS_SEPARATOR = 1414,
    IDC_SCRAPBOOK_PAGE_SEPARATOR = 1531,
    IDC_SCRAPBOOK_LINE = 1191,
};

class CScrapbookDlg : public CResizableDlg, public CScrapbookImageProvider, public IUnsavedWork
{
    Q_OBJECT
public:
    explicit CScrapbookDlg(QWidget* parent);
    ~CScrapbookDlg() override;

    // The photos, numbered from 0 in this order. Called before DoModal.
    void SetFiles(const std::vector<std::string>& files);
    std::vector<std::string> Files() const;
    int DoModal();

    const CqvImage* GetSelectedPicture() override;

    // A page with photos placed and not saved is work a quit would lose: the quit asks first.
    bool HasUnsavedWork() override;
    bool ConfirmDiscardForQuit() override;

    // The folder templates are listed from (the installation's "scrapbook" folder unless set
    // before the dialog shows).
    void SetTemplateFolder(const std::string& folder) { m_templateFolder = folder; }
    const std::string& TemplateFolder() const { return m_templateFolder; }
    // The decoded photos by number (null for a file that could not be decoded), and whether the
    // decoding is over.
    const std::map<int, std::unique_ptr<CqvImage>>& Pictures() const { return m_pictures; }
    bool PhotosLoaded() const { return m_photosLoaded; }
    CScrapbookView* View() const { return m_view; }
    // The page's composition for saving or printing while it runs.
    const CJobProgressWindow& PageJob() const { return m_job; }

    // Decoded photos are kept no larger than the largest template needs, with the JPEG
    // decoder's scaling; photos without templates are kept up to this side.
    static constexpr int kDefaultPhotoSide = 2048;

public slots:
    // Saves the page after asking for its name and format; the dialog closes once it is saved.
    void accept() override;
    void OnPrint();

public:
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    void OnLoadTimer();
    void StartDecoding();
    void OnPhotoDecoded(int number, std::unique_ptr<CqvImage> picture, const QImage& thumbnail);
    void OnTemplateChosen(int index);
    void SetTool(int tool);
    void UpdateToolButtons();
    // Composes the page on the worker under the progress window, then write (on the worker)
    // puts it where it belongs; done gets write's answer on this thread: 0 for success, an
    // errno value, or -1 when the user cancelled.
    void ComposeAndWrite(std::function<int(const CqvImage& page)> write,
                         std::function<void(int error)> done);

    std::map<int, std::string> m_paths;
    std::map<int, std::unique_ptr<CqvImage>> m_pictures;
    // The picture number of each list item (a path listed twice has one item).
    std::vector<int> m_itemNumbers;
    std::string m_templateFolder;
    std::vector<std::string> m_templates;
    int m_photoSide = kDefaultPhotoSide;
    bool m_initialised = false;
    bool m_photosLoaded = false;
    QTimer m_loadTimer;

    CImageListCtrl* m_list = nullptr;
    QComboBox* m_templateList = nullptr;
    CScrapbookView* m_view = nullptr;
    CqvHyperLink* m_link = nullptr;
    std::map<int, CButtonST*> m_toolButtons;
    CJobProgressWindow m_job{this};
    // Decodes the photos; last, so that it stops before the store it fills goes.
    std::unique_ptr<CWorker> m_decoder = std::make_unique<CWorker>();
    // Last, so that the composer leaves the quit's list before any of it is taken down.
    CUnsavedWorkRegistration m_unsavedWork{this};
};
