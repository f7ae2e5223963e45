#include "main/core/ui/PrefsSheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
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

const char* const kWantReturnProperty = "wantReturn";

// The picture across the top of the sheet with the shown page's title on it. The picture sits
// at the left; a sheet wider than the picture is filled on with its last column.
class PrefsHeader : public QLabel
{
public:
    explicit PrefsHeader(QWidget* parent) : QLabel(parent) {}

    void SetPicture(const QPixmap& picture)
    {
        setPixmap(picture);
        if (picture.isNull()) return;
        const QImage image = picture.toImage();
        m_fill = image.pixelColor(image.width() - 1, image.height() / 2);
        m_fill.setAlpha(255);
        setFixedHeight(picture.height());
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void SetTitle(const QString& title)
    {
        m_title = title;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPixmap picture = pixmap();
        painter.fillRect(rect(), m_fill);
        painter.drawPixmap(0, 0, picture);
        // Wider than the picture: its last column is drawn on to the right edge.
        if (!picture.isNull() && width() > picture.width())
            painter.drawPixmap(QRect(picture.width(), 0, width() - picture.width(), height()),
                               picture, QRect(picture.width() - 1, 0, 1, picture.height()));
        if (m_title.isEmpty()) return;
        QFont font = painter.font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QColor m_fill = QColor(29, 53, 87);
    QString m_title;
};

// Whether the control is a field that takes Enter itself.
bool TakesReturn(const QWidget* control)
{
    if (!control) return false;
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control)) return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(control)) return !text->isReadOnly();
    return WantsReturn(control);
}

}  // namespace

PrefsPage PrefsPageForStartCode(int startPage)
{
    switch (startPage) {
        case 1:
            return PrefsPage::Browser;
        case 2:
            return PrefsPage::Editors;
        case 3:
            return PrefsPage::Viewer;
        case 4:
            return PrefsPage::Slideshow;
        case 5:
            return PrefsPage::ShellIntegration;
        case 6:
            return PrefsPage::Mail;
        case 7:
            return PrefsPage::Ftp;
        default:
            return PrefsPage::None;
    }
}

void SetWantReturn(QLineEdit* edit, bool wantReturn)
{
    if (edit) edit->setProperty(kWantReturnProperty, wantReturn);
}

bool WantsReturn(const QWidget* control)
{
    return control && control->property(kWantReturnProperty).toBool();
}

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
    auto* header = new PrefsHeader(this);
    m_header = header;
    SetControlId(m_header, IDC_HEADER);
    header->SetPicture(ResBitmap(IDB_HEADER));
    m_header->setVisible(!m_header->pixmap().isNull());

    m_tree = new QTreeWidget(this);
    SetControlId(m_tree, IDC_PAGE_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setMinimumWidth(140);
    m_tree->setMaximumWidth(220);
    m_frame = new QStackedWidget(this);
    SetControlId(m_frame, IDC_PAGE_FRAME);
    // Pages sit inside the frame, 2 pixels in from each side.
    m_frame->setContentsMargins(2, 2, 2, 2);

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
    // Wide enough for the longest title at its depth, so no title is cut short.
    int titles = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        int depth = 1;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) ++depth;
        titles = std::max(titles, depth * m_tree->indentation() +
                                      m_tree->fontMetrics().horizontalAdvance((*it)->text(0)));
    }
    titles += 2 * m_tree->frameWidth() + 12;
    m_tree->setMinimumWidth(std::clamp(titles, 140, 320));
    m_tree->setMaximumWidth(std::max(220, titles));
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
    layout->addWidget(m_header);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    ApplyDialogTexts(this, IDD);
    setWindowTitle(ResText(IDS_PREFERENCES_CAPTION));
    // The keyboard starts in the list of pages.
    m_tree->setFocus(Qt::OtherFocusReason);
}

CSAPrefsDialog::~CSAPrefsDialog()
{
    // Pages go in the reverse order of their building.
    for (auto key = m_buildOrder.rbegin(); key != m_buildOrder.rend(); ++key)
        if (Entry* entry = Find(*key)) entry->built.reset();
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
    const Entry* start = nullptr;
    if (startPage != 0)
        for (const Entry& entry : m_entries)
            if (entry.page.startPage == startPage) {
                start = &entry;
                break;
            }
    if (!start) start = Find(static_cast<uint32_t>(PrefsPageForStartCode(startPage)));
    if (!start || !SelectPage(start->page.key)) SelectPage(m_entries.front().page.key);
}

bool CSAPrefsDialog::SelectPage(uint32_t key)
{
    Entry* entry = Find(key);
    if (!entry) return false;
    if (!entry->built) {
        if (!entry->page.factory) return false;
        entry->built = entry->page.factory();
        if (!entry->built) return false;
        m_buildOrder.push_back(key);
        m_frame->addWidget(entry->built.get());
        // Tab leads from the list into the page, then on to the sheet's buttons.
        QWidget* page = entry->built.get();
        std::vector<QWidget*> controls;
        for (QWidget* next = page->nextInFocusChain();
             next && next != page && page->isAncestorOf(next); next = next->nextInFocusChain()) {
            if (next->focusPolicy() == Qt::NoFocus) continue;
            // A control inside a control (a combo box's field) moves with its owner.
            const bool inner =
                std::any_of(controls.begin(), controls.end(),
                            [next](QWidget* owner) { return owner->isAncestorOf(next); });
            if (!inner) controls.push_back(next);
        }
        QWidget* previous = m_tree;
        for (QWidget* control : controls) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    m_frame->setCurrentWidget(entry->built.get());
    static_cast<PrefsHeader*>(m_header)->SetTitle(entry->item->text(0));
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

void CSAPrefsDialog::keyPressEvent(QKeyEvent* event)
{
    // The key reaches the sheet when the control with the focus left it alone.
    QWidget* focus = focusWidget();
    const bool inPage = focus && m_frame->isAncestorOf(focus);
    switch (event->key()) {
        case Qt::Key_Escape:
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                // Escape closes the sheet as Cancel wherever the keyboard is: in a page, in the
                // list of pages (where the sheet opens) or on the sheet's buttons.
                reject();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A field that takes Enter keeps it; the sheet does not close.
            if (inPage && TakesReturn(focus)) {
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

void CSAPrefsDialog::accept()
{
    for (Entry& entry : m_entries) {
        if (!entry.built) continue;
        // The page is shown before it checks, so a refusal is read over the page it concerns
        // and its focus lands on a control the user sees. Nothing paints in between, so the
        // pages that pass do not flicker by.
        SelectPage(entry.page.key);
        if (entry.built->Validate()) continue;
        // Stay on the page; no page writes. The focus goes into the page when its check left
        // it elsewhere.
        QWidget* focus = focusWidget();
        if (!focus || !entry.built->isAncestorOf(focus)) {
            for (QWidget* next = entry.built->nextInFocusChain();
                 next && next != entry.built.get() && entry.built->isAncestorOf(next);
                 next = next->nextInFocusChain())
                if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() &&
                    next->isEnabled()) {
                    next->setFocus(Qt::OtherFocusReason);
                    break;
                }
        }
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
