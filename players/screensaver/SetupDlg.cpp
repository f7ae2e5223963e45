#include "players/screensaver/SetupDlg.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <numeric>
#include <vector>

#include "framework/HyperLink.h"
#include "framework/ResourceUi.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace players {

namespace {

// Dialog units of the template's font in pixels: a quarter of the average character width
// across, an eighth of its height down.
QRect DialogUnitsToPixels(const QFontMetrics& metrics, int x, int y, int w, int h)
{
    const double across = metrics.averageCharWidth() / 4.0;
    const double down = metrics.height() / 8.0;
    return QRect(int(x * across), int(y * down), int(w * across), int(h * down));
}

}  // namespace

CSetupDlg::CSetupDlg(const std::string& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(title));
    const QFontMetrics metrics(font());
    const std::optional<platform::ResDialog> layout =
        platform::CurrentResources()->Dialog(kDialogId);
    const QRect size = layout ? DialogUnitsToPixels(metrics, 0, 0, layout->width, layout->height)
                              : DialogUnitsToPixels(metrics, 0, 0, 187, 61);
    QSize dialogSize = size.size();

    auto* icon = new QLabel(this);
    icon->setPixmap(ResIconPixmap(kIconId, 32));
    icon->setGeometry(DialogUnitsToPixels(metrics, 12, 8, 20, 20));

    std::vector<QWidget*> controls;
    if (layout) {
        for (const platform::ResDialogItem& item : layout->items) {
            const QRect place =
                DialogUnitsToPixels(metrics, item.x, item.y, item.width, item.height);
            const QString text = QString::fromStdString(item.text);
            QWidget* control = nullptr;
            if (item.className == "BUTTON") {
                auto* button = new QPushButton(text, this);
                button->setDefault(true);
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
                control = button;
            } else if (item.id == uint32_t(kLinkId)) {
                m_link = new CqvHyperLink(this);
                m_link->setAlignment(Qt::AlignHCenter);
                control = m_link;
            } else {
                // The show's own texts, shown as written.
                auto* label = new QLabel(this);
                label->setTextFormat(Qt::PlainText);
                label->setText(text);
                label->setWordWrap(true);
                control = label;
            }
            control->setGeometry(place);
            controls.push_back(control);
            if (item.id != 0xFFFFFFFFu) SetControlId(control, int(item.id));
        }
    }
    if (m_link) {
        m_link->SetURL(ResText(IDS_SAVER_HOME_PAGE).toStdString());
        m_link->PreSubclassWindow();
        // Visited and hover look as the link itself does.
        uint32_t link = 0, active = 0, visited = 0, hover = 0;
        m_link->GetColours(link, active, visited, hover);
        m_link->SetColours(link, active, link, link);
    }
    FitTexts(controls, dialogSize);
    setFixedSize(dialogSize);
}

void CSetupDlg::FitTexts(const std::vector<QWidget*>& controls, QSize& dialogSize)
{
    // The layout's sizes were made for another font: a text that needs more room than its box
    // gives gets it, and whatever lies below moves down with the dialog's bottom edge. Texts
    // wrap at their box's width; the link, which cannot wrap, widens the dialog instead.
    const int margin =
        dialogSize.width() -
        std::accumulate(controls.begin(), controls.end(), 0, [](int right, const QWidget* control) {
            return std::max(right, control->geometry().right() + 1);
        });
    std::vector<QWidget*> ordered = controls;
    std::stable_sort(ordered.begin(), ordered.end(), [](const QWidget* a, const QWidget* b) {
        return a->geometry().top() < b->geometry().top();
    });
    for (QWidget* control : ordered) {
        auto* label = qobject_cast<QLabel*>(control);
        if (!label) continue;
        QRect place = label->geometry();
        if (!label->wordWrap()) {
            const int wanted = label->sizeHint().width();
            if (wanted > place.width()) {
                // Widened about its centre, as it is drawn centred; kept inside the dialog.
                place.setLeft(std::max(0, place.center().x() - wanted / 2));
                place.setWidth(wanted);
                dialogSize.setWidth(std::max(dialogSize.width(), place.right() + 1 + margin));
            }
        }
        const int height = std::max(
            label->wordWrap() ? label->heightForWidth(place.width()) : label->sizeHint().height(),
            place.height());
        const int grow = height - place.height();
        place.setHeight(height);
        label->setGeometry(place);
        if (grow <= 0) continue;
        for (QWidget* other : controls) {
            if (other == label || other->geometry().top() < place.top() + place.height() - grow)
                continue;
            other->move(other->x(), other->y() + grow);
        }
        dialogSize.setHeight(dialogSize.height() + grow);
    }
}

}  // namespace players
