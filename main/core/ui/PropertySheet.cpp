#include "main/core/ui/PropertySheet.h"

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(uint32_t templateId, QWidget* parent)
    : QWidget(parent), m_templateId(templateId)
{
}

QString CPropertyPage::Title() const
{
    const QString caption = ResDialogCaption(m_templateId);
    return caption.isEmpty() ? QString::number(m_templateId) : caption;
}

void CPropertyPage::Create()
{
    if (m_created) return;
    // Marked first: OnInitDialog loads the controls through UpdateData, which works on built
    // pages only.
    m_created = true;
    (void)OnInitDialog();  // a page that cannot load its values still shows; nothing to undo
}

bool CPropertyPage::UpdateData(bool save)
{
    if (!m_created) return true;
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool CPropertyPage::OnInitDialog() { return UpdateData(false); }

void CPropertyPage::DoDataExchange(CDataExchange&) {}

CPropertySheet::CPropertySheet(uint32_t captionId, QWidget* parent, int selectPage)
    : QDialog(parent), m_startPage(selectPage)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(ResText(captionId));

    auto* layout = new QVBoxLayout(this);
    m_body = new QHBoxLayout;
    layout->addLayout(m_body, 1);
    m_tabs = new QTabWidget(this);
    m_body->addWidget(m_tabs, 1);

    m_buttons = new QHBoxLayout;
    layout->addLayout(m_buttons);
    m_buttons->addStretch(1);
    m_ok = new QPushButton(ResText(IDS_PROPERTY_SHEET_OK), this);
    SetControlId(m_ok, IDOK);
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_buttons->addWidget(m_ok);
    m_cancel = new QPushButton(ResText(IDS_PROPERTY_SHEET_CANCEL), this);
    SetControlId(m_cancel, IDCANCEL);
    m_cancel->setAutoDefault(false);
    m_buttons->addWidget(m_cancel);

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // A page builds its controls the first time its tab comes up.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_initialized) {
            CPropertyPage* page = GetPage(index);
            if (page && !page->IsCreated()) {
                page->Create();
                // A page built late may need more room than the sheet was given.
                if (isVisible()) resize(size().expandedTo(minimumSizeHint()));
            }
        }
    });
}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page) return;
    m_pages.push_back(page);
    // The tab widget takes the page as its child; before OnInitDialog the current tab's
    // change does not build it.
    m_tabs->addTab(page, page->Title());
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    if (index < 0 || index >= PageCount()) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

int CPropertySheet::GetActiveIndex() const
{
    QWidget* current = m_tabs->currentWidget();
    for (int i = 0; i < PageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)] == current) return i;
    return -1;
}

void CPropertySheet::SetActivePage(int index)
{
    CPropertyPage* page = GetPage(index);
    if (!page) return;
    if (!m_initialized) {
        // Before the sheet opens this only chooses the page OnInitDialog builds first.
        m_startPage = index;
        m_tabs->setCurrentWidget(page);
        return;
    }
    page->Create();
    m_tabs->setCurrentWidget(page);
}

int CPropertySheet::DoModal()
{
    if (!m_initialized) {
        m_initialized = true;
        if (!OnInitDialog()) return IDCANCEL;
    }
    if (m_endAtOnce) return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CPropertySheet::OnInitDialog()
{
    if (PageCount() == 0) return true;
    const int start = m_startPage >= 0 && m_startPage < PageCount() ? m_startPage : 0;
    SetActivePage(start);
    return true;
}

void CPropertySheet::OnOK()
{
    int failed = -1;
    for (int i = 0; i < PageCount(); ++i)
        if (!m_pages[static_cast<size_t>(i)]->UpdateData(true) && failed < 0) failed = i;
    if (failed >= 0) {
        // The user corrects the first page at fault; the sheet stays open.
        SetActivePage(failed);
        return;
    }
    accept();
}

void CPropertySheet::OnCancel() { QDialog::reject(); }

void CPropertySheet::showEvent(QShowEvent* event)
{
    if (!m_initialized) {
        m_initialized = true;
        if (!OnInitDialog()) {
            m_endAtOnce = true;
            QDialog::showEvent(event);
            // Ends the sheet before the user can work with it.
            QMetaObject::invokeMethod(
                this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
            return;
        }
    }
    QDialog::showEvent(event);
}

void CPropertySheet::reject() { OnCancel(); }

void UpdateAllPages(CPropertySheet& sheet, bool save)
{
    for (int i = 0; i < sheet.PageCount(); ++i)
        if (CPropertyPage* page = sheet.GetPage(i)) (void)page->UpdateData(save);
}

void RefreshAllPages(CPropertySheet& sheet) { UpdateAllPages(sheet, false); }
