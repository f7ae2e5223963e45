// Tabbed property sheets: a modal dialog with one page per tab and OK and Cancel below. A
// page builds its controls the first time it is shown, so a page the user never opened has no
// controls and takes no part in the exchanges; UpdateAllPages and RefreshAllPages reach every
// page that has been built.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <vector>

class CDataExchange;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    // The tab shows the caption of the dialog template.
    explicit CPropertyPage(uint32_t templateId, QWidget* parent = nullptr);

    uint32_t TemplateId() const { return m_templateId; }
    // The caption of the dialog template; the template number when the resource has none.
    QString Title() const;

    // Whether the page has built its controls.
    bool IsCreated() const { return m_created; }
    // Builds the page once: OnInitDialog runs the first time only.
    void Create();

    // Runs DoDataExchange: save reads the controls into the values, else the values are put
    // into the controls. False when an exchange failed. Does nothing (true) before Create.
    bool UpdateData(bool save);

protected:
    // Builds the controls and loads them (UpdateData(false)). The default only loads.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange& dx);

private:
    uint32_t m_templateId;
    bool m_created = false;
};

class CPropertySheet : public QDialog
{
    Q_OBJECT
public:
    // The caption is a text number; the page selected first is built when the sheet opens.
    CPropertySheet(uint32_t captionId, QWidget* parent, int selectPage = 0);
    ~CPropertySheet() override;

    // The sheet takes the page; pages keep the order in which they are added.
    void AddPage(CPropertyPage* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Builds the page when needed and shows its tab.
    void SetActivePage(int index);

    QTabWidget* TabControl() const { return m_tabs; }
    // The row beside the tabs (the tabs stretch; a subclass may add a column at the right)
    // and the button row below them (a stretch, OK, Cancel).
    QHBoxLayout* BodyRow() const { return m_body; }
    QHBoxLayout* ButtonRow() const { return m_buttons; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // IDOK or IDCANCEL (MessageBox.h).
    int DoModal();

protected:
    // Runs once, before the sheet first shows: builds the selected page. A subclass calls the
    // base first; returning false ends the sheet with IDCANCEL.
    virtual bool OnInitDialog();
    // OK: every built page saves; a page whose exchange fails becomes active and the sheet
    // stays open. Otherwise the sheet ends with IDOK.
    virtual void OnOK();
    // Cancel and Escape: the sheet ends with IDCANCEL.
    virtual void OnCancel();

    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    std::vector<CPropertyPage*> m_pages;
    int m_startPage;
    bool m_initialized = false;
    bool m_endAtOnce = false;
    QTabWidget* m_tabs = nullptr;
    QHBoxLayout* m_body = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Runs UpdateData(save) on every page of the sheet that has been built, in page order; one
// page's failure does not stop the others.
void UpdateAllPages(CPropertySheet& sheet, bool save);
// UpdateAllPages without saving: every built page shows its values again.
void RefreshAllPages(CPropertySheet& sheet);
