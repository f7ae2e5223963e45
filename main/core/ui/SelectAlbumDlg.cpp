/*
 * Lets the user pick one or several album names, and provides an album list that paints itself in
 * configurable colours. The dialog works on a vector of names, either the caller's or its own copy
 * filled from the registered album source. The names are sorted and listed when the dialog is
 * first shown, and accepting it copies the selected ones into m_albums. The list and its item
 * delegate read the shared colour setting at each paint, so a changed setting shows at the next
 * repaint.
 */
#include "main/core/ui/SelectAlbumDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"

namespace {

// Held without ownership: nothing here deletes it, so the source has to outlive its use or be
// replaced with null first.
IAlbumSource* g_albumSource = nullptr;

}  // namespace

void SetAlbumSource(IAlbumSource* source) { g_albumSource = source; }

IAlbumSource* GetAlbumSource() { return g_albumSource; }

// One object for the whole program, created at the first call; callers get a reference and can
// change it in place.
BrowserColorSetting& BrowserColors()
{
    static BrowserColorSetting colors;
    return colors;
}

// ---------------------------------------------------------------------------------------------

CSelectAlbumDlg::CSelectAlbumDlg(QWidget* parent, std::vector<std::string>& albumNames,
                                 bool multiple)
    : CResizableDlg(IDD_SELECT_ALBUM, parent),
      m_albumNames(&albumNames),
      m_multiple(multiple),
      m_list(new QListWidget(this)),
      m_multiList(new QListWidget(this)),
      m_listInUse(multiple ? m_multiList : m_list)
{
    SetControlId(m_list, IDC_ALBUM_LIST);
    SetControlId(m_multiList, IDC_ALBUM_MULTI_LIST);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_multiList->setSelectionMode(QAbstractItemView::MultiSelection);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    // Without this, Cancel would become the default button on getting the focus, and Enter would
    // cancel instead of choosing OK.
    cancel->setAutoDefault(false);

    // Both lists share one place; only the one in use is shown.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_multiList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    (multiple ? m_list : m_multiList)->hide();
    resize(360, 360);

    ApplyDialogTexts(this, IDD_SELECT_ALBUM);

    connect(ok, &QPushButton::clicked, this, &CSelectAlbumDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click on a name chooses it; one beside the names does nothing.
    for (QListWidget* list : {m_list, m_multiList})
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
            // accept() is the same path as the OK button and reads the selection, not the item
            // that was clicked.
            if (item && list->currentItem()) accept();
        });

    SetPlacementKey("General", "Select Album Placement");
}

// m_sourceNames is handed over before it is constructed, which works because the other constructor
// only stores its address. The names are filled in afterwards, in time for the first show; without
// a source the list stays empty.
CSelectAlbumDlg::CSelectAlbumDlg(QWidget* parent, bool multiple)
    : CSelectAlbumDlg(parent, m_sourceNames, multiple)
{
    if (const IAlbumSource* source = GetAlbumSource()) m_sourceNames = source->AlbumNames();
}

void CSelectAlbumDlg::setVisible(bool visible)
{
    // Runs once, before the window appears. The names may still change between construction and
    // the first show, and a vector passed in by the caller must live at least until then; showing
    // the dialog again keeps the list as it is.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CResizableDlg::setVisible(visible);
}

void CSelectAlbumDlg::OnInitDialog()
{
    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));
    // Byte order, so a name comes before every longer name that begins with it.
    std::sort(m_albumNames->begin(), m_albumNames->end());
    m_listInUse->clear();
    for (const std::string& name : *m_albumNames)
        m_listInUse->addItem(QString::fromStdString(name));
}

void CSelectAlbumDlg::accept()
{
    // Cleared so that accepting a second time does not add to the earlier result. With nothing
    // selected the dialog still closes as accepted, so callers must expect an empty result.
    m_albums.clear();
    // The selection, not the focus cursor: a list that merely has the focus chooses nothing.
    for (int row = 0; row < m_listInUse->count(); ++row) {
        const QListWidgetItem* item = m_listInUse->item(row);
        if (!item->isSelected()) continue;
        // Names go to QString and back as UTF-8. Rows are read from the top, so several chosen
        // names come out in sorted order.
        m_albums.push_back(item->text().toStdString());
        if (!m_multiple) break;
    }
    CResizableDlg::accept();
}

// ---------------------------------------------------------------------------------------------

class CListAlbum::Delegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const BrowserColorSetting& colors = BrowserColors();
        const QPalette& palette = option.palette;
        QColor background, text;
        // Selection comes before the custom colours, so a selected row stays recognisable whatever
        // colours are set.
        if (option.state & QStyle::State_Selected) {
            background = palette.color(QPalette::Highlight);
            text = palette.color(QPalette::HighlightedText);
        } else if (colors.customColors) {
            background = colors.background;
            text = colors.text;
        } else {
            background = palette.color(QPalette::Base);
            text = palette.color(QPalette::Text);
        }
        // The view uses one painter for all its items; pen and font must not carry over to the
        // next one.
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->setFont(option.font);
        // One line, vertically centred; names are shown as they are, without mnemonics.
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies just the common part of the option, such as rectangle, state and palette,
            // into the focus option.
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = background;
            const QWidget* widget = option.widget;
            const QStyle* style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }
};

CListAlbum::CListAlbum(QWidget* parent) : QListWidget(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setUniformItemSizes(true);
    // A view does not take ownership of its delegate; the list as parent is what deletes it.
    setItemDelegate(new Delegate(this));
    // The background is filled in paintEvent, in the colour the setting holds at that moment.
    viewport()->setAutoFillBackground(false);
}

// Follows the same choice as the delegate for unselected rows, so the area below the last row
// matches them. Without a widget the application's palette is used.
QColor CListAlbum::BackgroundColor(const QWidget* widget)
{
    const BrowserColorSetting& colors = BrowserColors();
    if (colors.customColors) return colors.background;
    return widget ? widget->palette().color(QPalette::Base)
                  : QApplication::palette().color(QPalette::Base);
}

void CListAlbum::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // viewport, as only one may be active at a time. The fill comes first so that the items
        // are drawn over it.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), BackgroundColor(this));
    }
    QListWidget::paintEvent(event);
}
