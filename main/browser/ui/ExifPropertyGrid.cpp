/*
 * A two-level tree serves as the grid: top-level items are the sections and their children the
 * rows, with the name in column 0 and the value in column 1. Callers hold integer handles that
 * m_sections maps to the items, and a handle it doesn't know makes a call do nothing or give an
 * empty answer. The tree's own signals can't tell a user's action from a change made by code, so
 * the methods that open, close, resize or remove raise m_bFilling meanwhile, which keeps
 * layoutChangedByUser quiet.
 */
#include "main/browser/ui/ExifPropertyGrid.h"

#include <QHeaderView>

CExifPropertyGrid::CExifPropertyGrid(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 120);
    auto changed = [this] {
        if (!m_bFilling) emit layoutChangedByUser();
    };
    connect(this, &QTreeWidget::itemExpanded, this, changed);
    connect(this, &QTreeWidget::itemCollapsed, this, changed);
    // Only column 0 counts: the last column stretches with the window, so its resizes are no
    // choice of the user.
    connect(header(), &QHeaderView::sectionResized, this, [changed](int column, int, int) {
        if (column == 0) changed();
    });
}

void CExifPropertyGrid::ResetContents()
{
    m_bFilling = true;
    clear();
    // clear() has deleted the items, so the map must drop its pointers too. m_nextHandle runs on,
    // so a handle from before the reset can't reach a newer section.
    m_sections.clear();
    m_bFilling = false;
}

int CExifPropertyGrid::AddSection(const QString& title)
{
    m_bFilling = true;
    auto* item = new QTreeWidgetItem(this, QStringList{title});
    item->setFirstColumnSpanned(true);
    QFont bold = font();
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFlags(Qt::ItemIsEnabled);
    // Expanding works only once the item is in the tree, which the constructor call above has seen
    // to.
    item->setExpanded(true);
    m_bFilling = false;
    const int handle = m_nextHandle++;
    m_sections[handle] = item;
    return handle;
}

QTreeWidgetItem* CExifPropertyGrid::Section(int section) const
{
    const auto found = m_sections.find(section);
    return found == m_sections.end() ? nullptr : found->second;
}

bool CExifPropertyGrid::AddTextItem(int section, const QString& name, const QString& value)
{
    QTreeWidgetItem* parent = Section(section);
    if (!parent) return false;
    auto* row = new QTreeWidgetItem(parent, QStringList{name, value});
    row->setToolTip(1, value);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return true;
}

int CExifPropertyGrid::ItemCount(int section) const
{
    const QTreeWidgetItem* item = Section(section);
    return item ? item->childCount() : 0;
}

void CExifPropertyGrid::RemoveSection(int section)
{
    QTreeWidgetItem* item = Section(section);
    if (!item) return;
    m_sections.erase(section);
    m_bFilling = true;
    // Deleting the item takes it out of the tree together with its rows.
    delete item;
    m_bFilling = false;
}

bool CExifPropertyGrid::HasSection(int section) const { return Section(section) != nullptr; }

void CExifPropertyGrid::SetCollapsed(int section, bool collapsed)
{
    if (QTreeWidgetItem* item = Section(section)) {
        m_bFilling = true;
        item->setExpanded(!collapsed);
        m_bFilling = false;
    }
}

bool CExifPropertyGrid::IsCollapsed(int section) const
{
    const QTreeWidgetItem* item = Section(section);
    return item && !item->isExpanded();
}

int CExifPropertyGrid::GutterWidth() const { return header()->sectionSize(0); }

void CExifPropertyGrid::SetGutterWidth(int width)
{
    if (width <= 0) return;
    m_bFilling = true;
    header()->resizeSection(0, width);
    m_bFilling = false;
}

QString CExifPropertyGrid::FindValue(const QString& name) const
{
    // The map runs by ascending handle, which is the order of adding: if sections 0 and 1 both
    // have the name, the value from section 0 is returned.
    for (const auto& [handle, section] : m_sections)
        for (int i = 0; i < section->childCount(); ++i)
            if (section->child(i)->text(0) == name) return section->child(i)->text(1);
    return {};
}
