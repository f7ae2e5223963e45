#include "players/screensaver/SetupDlg.h"

#include <QLabel>
#include <QPushButton>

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
    setFixedSize(size.size());

    auto* icon = new QLabel(this);
    icon->setPixmap(ResIconPixmap(kIconId, 32));
    icon->setGeometry(DialogUnitsToPixels(metrics, 12, 8, 20, 20));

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
                control = label;
            }
            control->setGeometry(place);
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
}

}  // namespace players
