// The common base of the print wizard's three kinds of print: the preview of one printed page
// with its page number and page count, and printing all pages on Finish. A derived page says
// how many pages its settings make and what to draw (a PrintPagesRequest); the base renders
// previews and prints on workers.
#pragma once

#include <QImage>
#include <QString>
#include <QWizardPage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/printing/PrintRender.h"
#include "main/printing/PrinterGeometry.h"

class CImagePreview;
class QCheckBox;
class QComboBox;
class CPrintWizard;
class CWorker;
class QBoxLayout;
class QLabel;
class QSpinBox;

class CPrintWizPropertyPage : public QWizardPage
{
    Q_OBJECT
public:
    CPrintWizPropertyPage(CPrintWizard* wizard, uint32_t title, uint32_t subtitle);
    ~CPrintWizPropertyPage() override;

    // Becoming the current page: recount and preview.
    void initializePage() override;
    // The Back button leads to the start page, Finish follows.
    int nextId() const override { return -1; }

    // Recounts the pages, shows the count and the page range, and redraws the preview.
    virtual void UpdatePageCount();
    // Renders the current page into the preview pane (on a worker; the pane shows it when
    // ready).
    virtual void DrawPreview();
    // The number of pages the current settings print.
    virtual int GetPageCount() = 0;

    // Prints every page on the selected printer, or into a PDF file the user names when the
    // PDF file is selected: false when it was cancelled or failed (the user has been told), and
    // the wizard stays open.
    bool Print();

    int PageCount() const { return m_pageCount; }
    int CurrentPage() const;
    // The preview last shown (null when the pane is empty), and how many previews the pane has
    // received so far.
    const QImage& PreviewImage() const { return m_previewImage; }
    int PreviewCount() const { return m_previewCount; }

protected:
    // What to draw for the geometry at zoom (1 when printing), for page (-1: every page).
    // False when nothing can be drawn: the preview is cleared, or printing stops (the page has
    // told the user why).
    virtual bool BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                              PrintPagesRequest& request) = 0;
    // How many steps printing shows in its progress window: one per picture, two for the grid
    // kinds (reading, then drawing).
    virtual int ProgressRange(const PrintPagesRequest& request) const;

    // How a picture fills its place: the fitting list (actual size, fit, fill) and the turn and
    // frame boxes, showing the values. A change runs readBack (controls into members), then
    // redraws the preview.
    struct PictureControls
    {
        QComboBox* fitting;
        QCheckBox* rotate;
        QCheckBox* frame;
    };
    PictureControls AddPictureControls(int fitting, bool rotate, bool frame,
                                       const std::function<void()>& readBack);

    // Puts the page's own controls (left) beside the preview column (right), under the page's
    // texts from the dialog resource.
    void LayOutPage(QLayout* controls, int dialogId);

    CPrintWizard* m_wizard;
    // Each derived page binds its settings here in its constructor and loads them.
    CqvSerializer m_settings;
    // False until the page's controls are filled; cleared while UpdatePageCount runs, so that
    // the notifications of its own updates do nothing.
    bool m_ready = false;
    QSpinBox* m_pageNumber;

private:
    // Asks where the PDF file goes (a file of that name is replaced only when the user agrees
    // to the question naming it); false when the user chose nothing.
    bool AskPdfPath(std::string& path);
    void ShowPreview(const QImage& page);
    // The page count the preview's rendering found once it read the files.
    void ShowPageCount(int pages);
    // After a print: names the pictures that could not be read and were left out.
    void ReportLeftOut(const std::vector<std::string>& leftOut);

    int m_pageCount = 0;
    CImagePreview* m_preview;
    QLabel* m_countLabel;
    QString m_countFormat;
    std::unique_ptr<CWorker> m_previewWorker;
    QImage m_previewImage;
    int m_previewCount = 0;
};
