#include "main/core/ui/ListReportDlg.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"

namespace {

// Client size and margins of the template, in pixels.
constexpr int kClientWidth = 520;
constexpr int kClientHeight = 340;
constexpr int kMargin = 11;
constexpr int kGap = 8;

}  // namespace

CListReportDlg::CListReportDlg(QWidget* parent, int titleId, const std::vector<int>& columnIds,
                               const std::vector<std::vector<std::string>>& rows)
    : CResizableDlg(IDD_LIST_REPORT, parent),
      m_list(new CExifList(this)),
      m_titleId(titleId),
      m_columnIds(columnIds),
      m_rows(rows),
      m_separator(new CSeparator(this))
{
    SetControlId(m_list, IDC_LIST_REPORT_LIST);
    SetControlId(m_separator, IDC_LIST_REPORT_SEPARATOR);
    // A plain report: no tree lines, no sorting, columns exactly as wide as they are set.
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSortingEnabled(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    ApplyDialogTexts(this, IDD_LIST_REPORT);

    // Controls placed by hand at the template size, then anchored so they follow its size.
    resize(kClientWidth, kClientHeight);
    const QSize okSize = ok->sizeHint().expandedTo(QSize(80, 0));
    const int okTop = kClientHeight - kMargin - okSize.height();
    ok->setGeometry((kClientWidth - okSize.width()) / 2, okTop, okSize.width(), okSize.height());
    const int separatorTop = okTop - kGap - 2;
    m_separator->setGeometry(kMargin, separatorTop, kClientWidth - 2 * kMargin, 2);
    m_list->setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin,
                        separatorTop - kGap - kMargin);
    AddAnchor(m_list, kAnchorTopLeft, kAnchorBottomRight);
    AddAnchor(m_separator, kAnchorBottomLeft, kAnchorBottomRight);
    AddAnchor(ok, kAnchorBottomCenter, kAnchorBottomCenter);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    SetPlacementKey("General", "Rename Preview Look");
}

void CListReportDlg::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CResizableDlg::setVisible(visible);
}

void CListReportDlg::OnInitDialog()
{
    // Column widths come from the template size, before a stored placement changes it.
    m_list->ensurePolished();
    const int columns = static_cast<int>(m_columnIds.size());
    m_list->setColumnCount(columns);
    if (columns > 0) {
        const int width = m_list->contentsRect().width() / columns;
        QStringList headers;
        for (int id : m_columnIds) headers.append(QString::fromStdString(LoadResString(id)));
        m_list->setHeaderLabels(headers);
        for (int column = 0; column < columns; ++column) m_list->setColumnWidth(column, width);
    }

    // Added in one go so a long preview opens without re-laying out the list for each row.
    // Texts beyond the last column have no cell and are dropped; an empty row is an empty item.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_rows.size()));
    for (const std::vector<std::string>& row : m_rows) {
        auto* item = new QTreeWidgetItem;
        const size_t cells = std::min(row.size(), static_cast<size_t>(columns));
        for (size_t column = 0; column < cells; ++column)
            item->setText(static_cast<int>(column), QString::fromStdString(row[column]));
        items.append(item);
    }
    m_list->addTopLevelItems(items);

    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));
    setWindowTitle(QString::fromStdString(LoadResString(m_titleId)));
}
