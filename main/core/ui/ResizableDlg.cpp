#include "main/core/ui/ResizableDlg.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QSizeGrip>

#include "framework/QvApp.h"
#include "platform/ByteReader.h"

namespace {

// Show command of the stored placement (little-endian int32 at offset 16).
constexpr size_t kShowCommandOffset = 16;
constexpr int32_t kShowMaximized = 3;

}  // namespace

CResizableDlg::CResizableDlg(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId)
{
    setSizeGripEnabled(true);
}

CResizableDlg::~CResizableDlg()
{
    // Closing by deletion alone also keeps the placement.
    if (isVisible()) SavePlacement();
    // The base class deletes the controls after this object's members are gone; their
    // notices must not reach the anchor list then.
    for (const Anchor& anchor : m_anchors)
        disconnect(anchor.control, &QObject::destroyed, this, nullptr);
    m_anchors.clear();
}

void CResizableDlg::SetMinTrackSize(const QSize& size) { setMinimumSize(size); }

void CResizableDlg::UpdateSizeGrip()
{
    auto* grip = findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly);
    if (!grip) return;
    const QSize hint = grip->sizeHint();
    grip->resize(hint);
    if (isRightToLeft())
        grip->move(0, height() - hint.height());
    else
        grip->move(width() - hint.width(), height() - hint.height());
    grip->raise();
    grip->setVisible(!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    // The grip shows and hides itself on later state changes only while this is unset.
    grip->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

void CResizableDlg::AddAnchor(QWidget* control, QPoint topLeft, QPoint bottomRight)
{
    if (!control) return;
    const QSize client = size();
    const QRect geometry = control->geometry();
    Anchor anchor{control, topLeft, bottomRight,
                  geometry.topLeft() - AnchorPosition(topLeft, client),
                  geometry.bottomRight() + QPoint(1, 1) - AnchorPosition(bottomRight, client)};
    for (Anchor& existing : m_anchors) {
        if (existing.control == control) {
            existing = anchor;
            return;
        }
    }
    m_anchors.push_back(anchor);
    // The entry goes when the control goes, so no stale pointer is ever moved.
    connect(control, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(m_anchors, [gone](const Anchor& a) { return a.control == gone; });
    });
}

QPoint CResizableDlg::AnchorPosition(QPoint percent, const QSize& client)
{
    return {client.width() * percent.x() / 100, client.height() * percent.y() / 100};
}

void CResizableDlg::ArrangeAnchors()
{
    const QSize client = size();
    for (const Anchor& anchor : m_anchors) {
        const QPoint topLeft = AnchorPosition(anchor.topLeft, client) + anchor.topLeftOffset;
        const QPoint bottomRight =
            AnchorPosition(anchor.bottomRight, client) + anchor.bottomRightOffset;
        anchor.control->setGeometry(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
}

void CResizableDlg::SetPlacementKey(const std::string& section, const std::string& key)
{
    m_placementSection = section;
    m_placementKey = key;
}

void CResizableDlg::SavePlacement()
{
    CqvApp* app = CqvApp::Current();
    if (!app || m_placementKey.empty() || m_restoring) return;
    app->SaveWindowPlacement(m_placementSection, m_placementKey, this);
}

void CResizableDlg::RestorePlacement()
{
    CqvApp* app = CqvApp::Current();
    if (!app || m_placementKey.empty()) return;
    m_restoring = true;
    // Restored hidden: the dialog's own show follows, already at its place, so it never
    // appears first at a default position.
    const bool restored =
        app->RestoreWindowPlacement(m_placementSection, m_placementKey, this, true);
    m_restoring = false;
    std::string record;
    if (restored && app->GetProfileBinary(m_placementSection, m_placementKey, record)) {
        // A record too short to hold the show command reads as not maximised.
        platform::ByteReader placement(std::string_view(record), true);
        placement.Seek(kShowCommandOffset);
        if (placement.I32() == kShowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void CResizableDlg::setVisible(bool visible)
{
    if (m_restoring) {
        QDialog::setVisible(visible);
        return;
    }
    if (visible && !isVisible() && !m_firstShowDone) {
        m_firstShowDone = true;
        ensurePolished();
        if (!testAttribute(Qt::WA_Resized)) adjustSize();
        // The size it first opens at is the smallest it may become.
        SetMinTrackSize(size());
        RestorePlacement();
    } else if (!visible && isVisible()) {
        SavePlacement();
    }
    QDialog::setVisible(visible);
    if (visible) UpdateSizeGrip();
}

void CResizableDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ArrangeAnchors();
}

void CResizableDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) UpdateSizeGrip();
}
