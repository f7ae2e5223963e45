#include "main/core/ui/PrefsSheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

std::vector<CSAPrefsDialog::Page>& Registered()
{
    static std::vector<CSAPrefsDialog::Page> pages;
    return pages;
}

// The running sheet; only one exists at a time, on the UI thread.
QPointer<CSAPrefsDialog> g_openSheet;
bool g_preferencesOpen = false;

}  // namespace

CSAPrefsSubDlg::CSAPrefsSubDlg(QWidget* parent) : QWidget(parent) {}

namespace {

void Register(CSAPrefsDialog::Page page)
{
    auto& pages = Registered();
    const auto same = std::find_if(pages.begin(), pages.end(),
                                   [&page](const auto& known) { return known.key == page.key; });
    if (same != pages.end())
        *same = std::move(page);
    else
        pages.push_back(std::move(page));
}

}  // namespace

void RegisterPreferencePage(PrefsPage page, uint32_t titleId, PreferencePageFactory factory,
                            int startPage, PrefsPage parent)
{
    Register({static_cast<uint32_t>(page), titleId, std::move(factory), startPage,
              static_cast<uint32_t>(parent)});
}

void RegisterPreferencePage(uint32_t titleId, PreferencePageFactory factory, int startPage,
                            uint32_t parentTitleId)
{
    Register({titleId, titleId, std::move(factory), startPage, parentTitleId});
}

void ClearPreferencePages() { Registered().clear(); }

bool HasPreferencePages() { return !Registered().empty(); }

bool IsPreferencesOpen() { return g_preferencesOpen; }

CSAPrefsSubDlg* OpenPreferencePage(uint32_t key)
{
    return g_preferencesOpen && g_openSheet ? g_openSheet->BuiltPage(key) : nullptr;
}

CSAPrefsDialog::CSAPrefsDialog(QWidget* parent, std::vector<Page> pages) : QDialog(parent)
{
    m_tree = new QTreeWidget(this);
    SetControlId(m_tree, IDC_PAGE_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setMinimumWidth(140);
    m_tree->setMaximumWidth(220);
    m_frame = new QStackedWidget(this);
    SetControlId(m_frame, IDC_PAGE_FRAME);

    m_entries.reserve(pages.size());
    for (Page& page : pages) m_entries.push_back(Entry{std::move(page), nullptr, nullptr});
    // A page sits below its parent page when that was registered before it, else at the top.
    for (Entry& entry : m_entries) {
        Entry* parentEntry = entry.page.parentKey != 0 ? Find(entry.page.parentKey) : nullptr;
        if (parentEntry == &entry) parentEntry = nullptr;
        QTreeWidgetItem* parentItem = parentEntry ? parentEntry->item : nullptr;
        entry.item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        entry.item->setText(0, ResText(entry.page.titleId));
        entry.item->setData(0, Qt::UserRole, static_cast<uint>(entry.page.key));
    }
    m_tree->expandAll();
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CSAPrefsDialog::OnTreeSelection);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    auto* wizard = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    SetControlId(wizard, IDC_WIZARD);
    wizard->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSAPrefsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSAPrefsDialog::reject);
    connect(wizard, &QPushButton::clicked, this, &CSAPrefsDialog::OnWizard);

    auto* body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_frame, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    ApplyDialogTexts(this, IDD);
    setWindowTitle(ResText(IDS_PREFERENCES_CAPTION));
}

CSAPrefsDialog::~CSAPrefsDialog()
{
    // Pages go in the reverse order of their building.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) entry->built.reset();
}

CSAPrefsDialog::Entry* CSAPrefsDialog::Find(uint32_t key)
{
    for (Entry& entry : m_entries)
        if (entry.page.key == key) return &entry;
    return nullptr;
}

const CSAPrefsDialog::Entry* CSAPrefsDialog::Find(uint32_t key) const
{
    for (const Entry& entry : m_entries)
        if (entry.page.key == key) return &entry;
    return nullptr;
}

void CSAPrefsDialog::SetStartPage(int startPage)
{
    if (m_entries.empty()) return;
    uint32_t key = m_entries.front().page.key;
    if (startPage != 0)
        for (const Entry& entry : m_entries)
            if (entry.page.startPage == startPage) {
                key = entry.page.key;
                break;
            }
    SelectPage(key);
}

bool CSAPrefsDialog::SelectPage(uint32_t key)
{
    Entry* entry = Find(key);
    if (!entry) return false;
    if (!entry->built) {
        if (!entry->page.factory) return false;
        entry->built = entry->page.factory();
        if (!entry->built) return false;
        m_frame->addWidget(entry->built.get());
    }
    m_frame->setCurrentWidget(entry->built.get());
    if (m_tree->currentItem() != entry->item) {
        const QSignalBlocker quiet(m_tree);
        m_tree->setCurrentItem(entry->item);
    }
    return true;
}

CSAPrefsSubDlg* CSAPrefsDialog::BuiltPage(uint32_t key) const
{
    const Entry* entry = Find(key);
    return entry ? entry->built.get() : nullptr;
}

CSAPrefsSubDlg* CSAPrefsDialog::CurrentPage() const
{
    return qobject_cast<CSAPrefsSubDlg*>(m_frame->currentWidget());
}

void CSAPrefsDialog::OnTreeSelection()
{
    // Leaving a page does not check it; OK checks every page that was shown.
    if (QTreeWidgetItem* item = m_tree->currentItem())
        SelectPage(item->data(0, Qt::UserRole).toUInt());
}

void CSAPrefsDialog::OnWizard()
{
    m_wizardChosen = true;
    reject();
}

int CSAPrefsDialog::DoModal() { return exec(); }

void CSAPrefsDialog::accept()
{
    for (Entry& entry : m_entries) {
        if (!entry.built || entry.built->Validate()) continue;
        SelectPage(entry.page.key);
        return;
    }
    for (Entry& entry : m_entries)
        if (entry.built) entry.built->OnOK();
    QDialog::accept();
}

void CSAPrefsDialog::reject()
{
    for (Entry& entry : m_entries)
        if (entry.built) entry.built->OnCancel();
    QDialog::reject();
}

bool RunPreferencesSheet(int startPage, QWidget* parent)
{
    if (g_preferencesOpen || Registered().empty()) return false;
    if (!parent) parent = FindOwnTopWindow();
    if (!parent && GetAppLinks().mainWindow) parent = GetAppLinks().mainWindow();

    bool accepted = false;
    bool wizard = false;
    {
        CSAPrefsDialog sheet(parent, Registered());
        sheet.SetStartPage(startPage);
        g_openSheet = &sheet;
        g_preferencesOpen = true;
        accepted = sheet.DoModal() == QDialog::Accepted;
        wizard = sheet.WizardChosen();
        // Windows that show settings take up what the pages wrote.
        if (accepted) COptionsWatcher::BroadcastChanged();
        g_preferencesOpen = false;
        g_openSheet = nullptr;
    }
    if (wizard) return RunCameraWizard(parent);
    return accepted;
}
