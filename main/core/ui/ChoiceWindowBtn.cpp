#include "main/core/ui/ChoiceWindowBtn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <stdexcept>

#include "framework/ResourceUi.h"

namespace {

// The list of the drop-down: a list widget that tells where an item's text begins, to the
// right of its check box.
class CChoiceList : public QListWidget
{
public:
    using QListWidget::QListWidget;

    int TextLeft(QListWidgetItem* item) const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualItemRect(item);
        option.features |=
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text();
        const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        return text.left() + TextMargin();
    }

    // The blank the item delegate keeps on each side of a text.
    int TextMargin() const
    {
        return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    }
};

void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw std::invalid_argument("choice index " + std::to_string(index) + " out of range");
}

}  // namespace

CChoiceWindowBtn::CChoiceWindowBtn(QWidget* parent) : CChoiceWindowBtn(QString(), parent) {}

CChoiceWindowBtn::CChoiceWindowBtn(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_dropDown(std::make_unique<CChoiceWindow>(this))
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CChoiceWindowBtn::OnClicked);
    UpdateEnable();
}

CChoiceWindowBtn::~CChoiceWindowBtn()
{
    // The drop-down goes first, so that closing it stores nothing into a button being
    // destroyed.
    if (m_dropDown) m_dropDown->SetOwner(nullptr);
    m_dropDown.reset();
    RemoveAllChoices();
}

void CChoiceWindowBtn::AddChoice(const std::string& text, int value)
{
    m_choices.push_back({value, text});
    UpdateEnable();
}

void CChoiceWindowBtn::RemoveChoice(int index)
{
    CheckIndex(index, GetChoiceCount());
    m_choices.erase(m_choices.begin() + index);
    UpdateEnable();
}

void CChoiceWindowBtn::RemoveAllChoices()
{
    while (!m_choices.empty()) RemoveChoice(0);
}

int CChoiceWindowBtn::GetChoiceValue(int index) const { return GetChoice(index).value; }

const CChoiceWindowBtn::CChoice& CChoiceWindowBtn::GetChoice(int index) const
{
    CheckIndex(index, GetChoiceCount());
    return m_choices[static_cast<size_t>(index)];
}

CChoiceWindowBtn::CChoice& CChoiceWindowBtn::GetChoice(int index)
{
    CheckIndex(index, GetChoiceCount());
    return m_choices[static_cast<size_t>(index)];
}

void CChoiceWindowBtn::SetAutoEnable(bool autoEnable)
{
    m_bAutoEnable = autoEnable;
    UpdateEnable();
}

void CChoiceWindowBtn::UpdateEnable()
{
    if (m_bAutoEnable) setEnabled(!m_choices.empty());
}

void CChoiceWindowBtn::OnClicked()
{
    m_dropDown->SetOwner(this);
    if (!m_dropDown->IsCreated()) m_dropDown->Create();
    m_dropDown->Fill();
    m_dropDown->show();
    m_dropDown->raise();
    m_dropDown->activateWindow();
    m_dropDown->List()->setFocus(Qt::PopupFocusReason);
}

CChoiceWindow::CChoiceWindow(CChoiceWindowBtn* owner) : QFrame(owner, Qt::Popup), m_owner(owner)
{
    // A raised frame around the list, as a dialog frame would draw.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QString());
}

CChoiceWindow::~CChoiceWindow()
{
    // Hidden while still whole: a focus change caused by hiding it must not reach a window
    // half destroyed.
    if (m_list) disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    hide();
}

void CChoiceWindow::Create()
{
    if (m_list) return;
    auto* list = new CChoiceList(this);
    m_list = list;
    SetControlId(m_list, kListId);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->installEventFilter(this);
    m_list->show();
    // Focus given to the drop-down goes on to its list.
    setFocusProxy(m_list);
    connect(qApp, &QApplication::focusChanged, this, &CChoiceWindow::OnFocusChanged);
    Fill();
}

void CChoiceWindow::Fill()
{
    if (!m_list || !m_owner) return;
    auto* list = static_cast<CChoiceList*>(m_list);
    list->clear();
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < m_owner->GetChoiceCount(); ++i) {
        const CChoiceWindowBtn::CChoice& choice = m_owner->GetChoice(i);
        auto* item = new QListWidgetItem(QString::fromStdString(choice.text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(choice.value ? Qt::Checked : Qt::Unchecked);
        widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    }

    // The list lays its items out at once so that their rectangles can be measured.
    list->resize(std::max(list->width(), 1), std::max(list->height(), 1));
    list->doItemsLayout();
    int bottom = 0;
    int textLeft = 0;
    if (list->count() > 0) {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        bottom = last.y() + last.height();
        textLeft = list->TextLeft(list->item(0));
    }
    // The frame on both sides, taken evenly.
    const int frame = (width() - contentsRect().width()) / 2 * 2;
    // The text's right blank too, so that the widest text is not cut short.
    const int textWidth = widest + list->TextMargin();

    const QWidget* owner = m_owner;
    setGeometry(
        QRect(owner->mapToGlobal(QPoint(0, owner->height())),
              QSize(std::max(owner->width(), textWidth + frame + textLeft), bottom + frame)));
    list->setGeometry(contentsRect());
}

void CChoiceWindow::StoreChecks()
{
    if (!m_list || !m_owner) return;
    const int count = std::min(m_list->count(), m_owner->GetChoiceCount());
    for (int i = 0; i < count; ++i)
        m_owner->GetChoice(i).value = m_list->item(i)->checkState() == Qt::Checked ? 1 : 0;
}

void CChoiceWindow::Close()
{
    StoreChecks();
    hide();
}

void CChoiceWindow::hideEvent(QHideEvent* event)
{
    // However the popup went away (a click elsewhere closes it without asking), the ticks are
    // kept.
    StoreChecks();
    QFrame::hideEvent(event);
}

void CChoiceWindow::OnFocusChanged(QWidget* /*old*/, QWidget* now)
{
    if (!isVisible()) return;
    if (now && (now == this || isAncestorOf(now))) return;
    Close();
}

bool CChoiceWindow::HandleKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    Close();
    return true;
}

bool CChoiceWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QFrame::eventFilter(watched, event);
}

void CChoiceWindow::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key())) QFrame::keyPressEvent(event);
}
