/*
 * Mouse, wheel and resize events change the offset, scale or angle kept in a slot, and two paths
 * turn those values into pixels. While the button is held, StartEdit cuts the active area out of
 * m_base and DrawLiveView composes that one slot over a copy of it. A finished change goes through
 * ComposeShownPage, which composes the slots on the worker and posts the page back. The worker
 * reads m_template, m_base and the photos through plain pointers, so StopComposing has to run
 * before one of them is freed. Slots are looked up in template pixels, so window points pass
 * through ToTemplate first.
 */
#include "main/printing/ui/ScrapbookView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/MessageBox.h"
#include "framework/Worker.h"
#include "main/core/ui/WaitCursor.h"
#include "main/printing/ScrapbookPage.h"
#include "resources/TextIds.h"

namespace {

// kToolPlace has no case of its own and gets the pointing hand, as does a number outside the enum,
// which SetTool accepts because it takes a plain int.
Qt::CursorShape ToolCursor(int tool)
{
    switch (tool) {
        case CScrapbookView::kToolMove:
            return Qt::SizeAllCursor;
        case CScrapbookView::kToolZoomDrag:
            return Qt::SizeVerCursor;
        case CScrapbookView::kToolZoomIn:
        case CScrapbookView::kToolZoomOut:
            return Qt::CrossCursor;
        case CScrapbookView::kToolTurn:
            return Qt::OpenHandCursor;
        default:
            return Qt::PointingHandCursor;
    }
}

}  // namespace

CScrapbookView::CScrapbookView(QWidget* parent)
    : CImagePreview(parent), m_composer(std::make_unique<CWorker>())
{
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // follow the slots under a free pointer.
    setMouseTracking(true);
    m_zoomTimer.setInterval(kZoomTimerMs);
    connect(&m_zoomTimer, &QTimer::timeout, this, &CScrapbookView::OnZoomTimer);
}

// The job holds plain pointers to m_template and m_base, so it must have ended before the members
// are destroyed.
CScrapbookView::~CScrapbookView() { StopComposing(); }

void CScrapbookView::StopComposing()
{
    // The job reads the template, the base and the photos: none of them goes while it runs.
    m_composer->Cancel();
    // The job looks for a cancel only before each slot, so this can wait for a resize or for one
    // slot to be composed.
    if (m_composer->IsBusy()) m_composer->Wait();
    // Otherwise the posted result clears the flag, and a stopped job may not get that far.
    m_composing = false;
}

bool CScrapbookView::LoadTemplate(const std::string& path)
{
    CWaitCursor wait;
    // Comes before the resets below, since the job reads what they free, and before EndEdit, which
    // drops the live picture only when m_composing is false.
    StopComposing();
    EndEdit();
    m_slots.clear();
    // The remembered centre belongs to a photo of the old template, and the new one may use the
    // same slot number.
    m_wheelSlot = -1;
    m_template.reset();
    m_base.reset();
    m_page.reset();
    CqvImageLoader loader;
    loader.SetKeepAlpha(true);
    std::unique_ptr<CqvImage> loaded = loader.Load(path);
    if (!loaded || !loaded->IsValid() || loaded->width <= 0 || loaded->height <= 0) {
        SetImage(QImage());
        return false;
    }
    // Both alpha formats are turned into CqvImageAlpha8 and the rest into CqvImageColor8, so later
    // code meets just these two types.
    const int format = loaded->PixelFormat();
    if (format == QV_PIXEL_ALPHA8 || format == QV_PIXEL_ALPHA16)
        m_template = std::make_unique<CqvImageAlpha8>(*loaded);
    else
        m_template = std::make_unique<CqvImageColor8>(*loaded);
    // m_base stays as it is here, the clean background each composition starts from; m_page is
    // replaced by each result.
    m_base = std::make_unique<CqvImageColor8>(*m_template);
    m_page = std::make_unique<CqvImageColor8>(*m_template);
    if (!m_template->IsValid() || !m_base->IsValid() || !m_page->IsValid()) {
        m_template.reset();
        m_base.reset();
        m_page.reset();
        SetImage(QImage());
        return false;
    }
    m_slots = LoadTemplateSlots(path, *m_template);
    // m_page is a full-size copy at this point, hence 1.
    m_composedZoom = 1.0f;
    ShowPage();
    return true;
}

// With the mouse grabbed, the release arrives here even when the pointer is over another widget.
// The picture is not owned, and mouseReleaseEvent ends the drag by passing null.
void CScrapbookView::BeginDrag(const CqvImage* picture)
{
    m_dragged = picture;
    if (picture)
        grabMouse();
    else
        releaseMouse();
}

// Window pixels per template pixel: a template 2000 wide shown 500 wide gives 0.25. The fallback
// of 1 keeps ToTemplate from dividing by zero. Unlike ShownZoom, the factor is not capped at 1.
double CScrapbookView::DisplayFactor() const
{
    if (!m_template) return 1.0;
    const QRect rect = ImageRect();
    if (rect.width() <= 0) return 1.0;
    return double(rect.width()) / double(m_template->width);
}

// Rounds down so that points left of or above the image stay negative. At factor 2, one pixel to
// the left gives -0.5 and so -1; a plain cast would give 0, a point inside the template.
QPoint CScrapbookView::ToTemplate(const QPoint& windowPoint) const
{
    const QRect rect = ImageRect();
    const double s = DisplayFactor();
    return {int(std::floor((windowPoint.x() - rect.left()) / s)),
            int(std::floor((windowPoint.y() - rect.top()) / s))};
}

// Not an exact inverse of ToTemplate: at factor 0.25, template x 7 lands 1 pixel into the image,
// and that pixel maps back to 4.
QPoint CScrapbookView::ToWindow(const QPoint& templatePoint) const
{
    const QRect rect = ImageRect();
    const double s = DisplayFactor();
    return {rect.left() + int(templatePoint.x() * s), rect.top() + int(templatePoint.y() * s)};
}

int CScrapbookView::FirstSlotAt(const QPoint& p) const
{
    for (const auto& [number, slot] : m_slots)
        if (slot.Contains(p.x(), p.y())) return number;
    return -1;
}

// Where areas overlap this finds the one composed last, because ComposeShownPage walks m_slots
// forwards. Editing and the wheel use it, while placing a photo uses FirstSlotAt.
int CScrapbookView::LastSlotAt(const QPoint& p) const
{
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it)
        if (it->second.Contains(p.x(), p.y())) return it->first;
    return -1;
}

// Uses find because operator[] would add a slot for an unknown number; the -1 of a failed lookup
// simply gives false.
bool CScrapbookView::HasPhoto(int slot) const
{
    const auto it = m_slots.find(slot);
    return it != m_slots.end() && it->second.picture;
}

bool CScrapbookView::PlacePicture(const CqvImage* picture, const QPoint& windowPoint)
{
    if (!picture || !m_template) return false;
    const QPoint p = ToTemplate(windowPoint);
    if (p.x() < 0 || p.y() < 0 || p.x() >= m_template->width || p.y() >= m_template->height)
        return false;
    const int number = FirstSlotAt(p);
    if (number < 0) return false;
    // The new photo has its own offset and scale, so the next notch must take its centre afresh.
    m_wheelSlot = -1;
    PlaceInSlot(m_slots[number], picture);
    ComposeShownPage();
    return true;
}

// The zoom timer, the zoom drag and the wheel all set the scale through here, so the same clamp
// holds for the three.
void CScrapbookView::SetScale(ScrapbookSlot& slot, float scale)
{
    slot.scale = ClampSlotScale(slot, scale);
}

// Fits the template's size, not the page's, because the shown page may already be a reduced one. A
// template 3000 wide fitted to 750 gives 0.25; fitted to 6000 it gives 1.
float CScrapbookView::ShownZoom() const
{
    if (!m_template || m_template->width <= 0) return 1.0f;
    const QRect shown =
        FitRect(QSize(m_template->width, m_template->height), GetImageRect().size(), Enlarge());
    if (shown.width() <= 0) return 1.0f;
    return std::min(1.0f, float(shown.width()) / float(m_template->width));
}

void CScrapbookView::ComposeShownPage()
{
    if (!m_template || !m_base) return;
    // Only the latest change counts; every job composes all slots, so nothing is lost when an
    // older one is dropped.
    m_composer->Cancel();
    m_composing = true;
    const float zoom = ShownZoom();
    const CqvImage* pageTemplate = m_template.get();
    const CqvImage* base = m_base.get();
    // A copy, because the mouse may change m_slots while the worker reads these; the photos
    // themselves are still shared.
    const ScrapbookSlots areas = m_slots;
    m_composer->Schedule(
        this, [this, pageTemplate, base, areas, zoom](CWorker::CJobContext& context) {
            // Rounds to the nearest pixel and keeps at least one: 1001 at 0.25 is 250.25, so 250.
            const int width = std::max(1, int(float(base->width) * zoom + 0.5f));
            const int height = std::max(1, int(float(base->height) * zoom + 0.5f));
            std::unique_ptr<CqvImage> page =
                zoom < 1.0f ? base->Resize(width, height, QV_RESIZE_BILINEAR) : base->Clone();
            if (!page || !page->IsValid()) return;
            for (const auto& [number, slot] : areas) {
                if (context.IsCancelled()) return;
                // A slot that cannot be composed keeps the template's colours.
                (void)ComposeSlot(slot, *pageTemplate, *page, zoom, 0, 0);
            }
            // Converted inside the job, which leaves only the exchange of pictures to the posted
            // part.
            QImage shown = ToQImage(*page);
            // A lambda holding a unique_ptr cannot be copied; the shared pointer around it keeps
            // the posted one copyable.
            auto composed = std::make_shared<std::unique_ptr<CqvImage>>(std::move(page));
            context.Post([this, composed, shown, zoom] {
                m_page = std::move(*composed);
                m_composedZoom = zoom;
                m_composing = false;
                // The live picture goes in the same step that shows the page, so the state before
                // the change does not appear in between.
                m_live = QImage();
                SetImage(shown);
            });
        });
}

void CScrapbookView::resizeEvent(QResizeEvent* event)
{
    CImagePreview::resizeEvent(event);
    // A page composed for a smaller window is composed again for the new size.
    bool placed = false;
    for (const auto& [number, slot] : m_slots) placed = placed || slot.picture;
    // Without a photo the page from LoadTemplate serves at any size. ShownZoom stays at 1 while
    // the template fits in full, so enlarging such a window composes nothing.
    if (placed && ShownZoom() != m_composedZoom) ComposeShownPage();
}

void CScrapbookView::ShowPage() { SetImage(m_page ? ToQImage(*m_page) : QImage()); }

void CScrapbookView::StartEdit(const QPoint& templatePoint)
{
    m_changed = false;
    m_lastPoint = templatePoint;
    m_active = LastSlotAt(templatePoint);
    if (m_active < 0 || !m_base) return;
    const ScrapbookSlot& slot = m_slots[m_active];
    // right and bottom are inclusive, hence the + 1, and the area is cut at the base's edge: left
    // 10 and right 109 make 100 pixels, but only 70 on a base 80 wide.
    const int left = std::max(slot.left, 0);
    const int top = std::max(slot.top, 0);
    const int width = std::min(slot.right - slot.left + 1, m_base->width - left);
    const int height = std::min(slot.bottom - slot.top + 1, m_base->height - top);
    m_activeTemplateRect = QRect(left, top, width, height);
    // Both corners are mapped and then subtracted, so the edges fall where ToWindow puts them. At
    // factor 0.5, 5 to 10 becomes 2 to 5, 3 pixels, where scaling the width alone would give 2.
    const QPoint from = ToWindow({left, top});
    const QPoint to = ToWindow({left + width, top + height});
    m_activeWindowRect =
        QRect(from, QSize(std::max(1, to.x() - from.x()), std::max(1, to.y() - from.y())));
    // Cropped and resized once per press, so that a mouse move only has to copy it. If this fails,
    // DrawLiveView draws nothing, yet the change is still composed on release.
    std::unique_ptr<CqvImage> part = m_base->Crop(left, top, width, height);
    m_working = part ? part->Resize(m_activeWindowRect.width(), m_activeWindowRect.height(),
                                    QV_RESIZE_BILINEAR)
                     : nullptr;
    // The first step is taken at once, so a short click zooms too; the timer repeats it while the
    // button is held.
    if (m_tool == kToolZoomIn || m_tool == kToolZoomOut) {
        OnZoomTimer();
        m_zoomTimer.start();
    }
}

void CScrapbookView::EndEdit()
{
    m_zoomTimer.stop();
    m_active = -1;
    m_working.reset();
    // The live view stays over the page until the composed change arrives.
    if (!m_composing) m_live = QImage();
    m_buttonDown = false;
    update();
}

void CScrapbookView::OnZoomTimer()
{
    if (m_active < 0) return;
    ScrapbookSlot& slot = m_slots[m_active];
    // The step is added, not multiplied: ten ticks move the scale by about 0.1, within the clamp,
    // whether it started at 0.2 or at 2.
    SetScale(slot, slot.scale + (m_tool == kToolZoomIn ? kZoomStep : -kZoomStep));
    m_changed = true;
    DrawLiveView();
}

void CScrapbookView::DrawLiveView()
{
    if (m_active < 0 || !m_working || m_activeTemplateRect.width() <= 0) return;
    // ComposeSlot draws into the image it is given, so composing on m_working itself would pile up
    // each earlier position of the photo. The cast needs m_working to be a CqvImageColor8, as
    // m_base is.
    auto copy = std::make_unique<CqvImageColor8>(static_cast<const CqvImageColor8&>(*m_working));
    const float zoom = float(m_activeWindowRect.width()) / float(m_activeTemplateRect.width());
    // The copy starts at the area's corner, not the page's, so that corner is passed along. On
    // failure the last live picture stays.
    if (!ComposeSlot(m_slots[m_active], *m_template, *copy, std::min(zoom, 1.0f),
                     m_activeTemplateRect.left(), m_activeTemplateRect.top()))
        return;
    m_live = ToQImage(*copy);
    update(m_activeWindowRect);
}

void CScrapbookView::paintEvent(QPaintEvent* event)
{
    CImagePreview::paintEvent(event);
    if (m_live.isNull()) return;
    QPainter painter(this);
    painter.drawImage(m_activeWindowRect.topLeft(), m_live);
}

void CScrapbookView::UpdateCursor(const QPoint& windowPoint)
{
    const bool inside = rect().contains(windowPoint);
    if (m_tool == kToolPlace) {
        const bool overSlot = inside && FirstSlotAt(ToTemplate(windowPoint)) >= 0;
        setCursor(overSlot ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        return;
    }
    // While the button is down the pressed slot decides, even when the pointer has moved over
    // another one.
    const int slot = m_buttonDown ? m_active : LastSlotAt(ToTemplate(windowPoint));
    setCursor(inside && HasPhoto(slot) ? ToolCursor(m_tool) : Qt::ForbiddenCursor);
}

void CScrapbookView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_buttonDown) {
        CImagePreview::mousePressEvent(event);
        return;
    }
    m_buttonDown = true;
    // A drag may move the photo, which makes the centre remembered for the wheel stale.
    m_wheelSlot = -1;
    // A modifier key changes the tool for this press only, and mouseReleaseEvent puts the saved
    // one back. Alt wins over Shift, and Shift over Ctrl.
    m_savedTool = m_tool;
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (keys & Qt::AltModifier)
        m_tool = kToolMove;
    else if (keys & Qt::ShiftModifier)
        m_tool = kToolZoomDrag;
    else if (keys & Qt::ControlModifier)
        m_tool = kToolTurn;
    const QPoint at = event->position().toPoint();
    if (m_tool == kToolPlace) {
        const CqvImage* picture = m_provider ? m_provider->GetSelectedPicture() : nullptr;
        if (picture)
            (void)PlacePicture(picture, at);
        else {
            // The message box takes the button's release; the press ends here.
            m_buttonDown = false;
            m_tool = m_savedTool;
            ShowMessage(this, IDS_SCRAPBOOK_NO_PHOTO_SELECTED, MB_ICONEXCLAMATION, MB_OK);
            return;
        }
    } else {
        StartEdit(ToTemplate(at));
    }
    UpdateCursor(at);
    CImagePreview::mousePressEvent(event);
}

void CScrapbookView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_tool == kToolPlace) {
        if (m_dragged && !rect().contains(at))
            setCursor(Qt::ForbiddenCursor);
        else
            UpdateCursor(at);
        return;
    }
    // The zoom-in and zoom-out tools are left out because the timer drives them, not the movement.
    const bool dragging = m_buttonDown && m_active >= 0 &&
                          (m_tool == kToolMove || m_tool == kToolZoomDrag || m_tool == kToolTurn);
    if (dragging) {
        setCursor(ToolCursor(m_tool));
        const QPoint p = ToTemplate(at);
        const int dx = p.x() - m_lastPoint.x();
        const int dy = p.y() - m_lastPoint.y();
        m_lastPoint = p;
        // In an enlarged view a small move can stay within one template pixel; it then counts as
        // no change.
        if (dx != 0 || dy != 0) {
            m_changed = true;
            ScrapbookSlot& slot = m_slots[m_active];
            if (m_tool == kToolMove) {
                slot.offsetX += dx;
                slot.offsetY += dy;
            } else if (m_tool == kToolZoomDrag) {
                // Only vertical movement counts for zoom and turn: 100 template pixels down add
                // 0.1 to the scale, or take 0.1 from the angle.
                SetScale(slot, slot.scale + float(dy) * kDragFactor);
            } else {
                slot.angle -= float(dy) * kDragFactor;
            }
            DrawLiveView();
        }
    } else {
        UpdateCursor(at);
    }
    CImagePreview::mouseMoveEvent(event);
}

void CScrapbookView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CImagePreview::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    if (m_tool == kToolPlace) {
        if (m_dragged) (void)PlacePicture(m_dragged, at);
        BeginDrag(nullptr);
    } else if (m_active >= 0 && m_changed) {
        // Must come before EndEdit, which keeps the live picture only if m_composing is already
        // set.
        ComposeShownPage();
    }
    // Read before EndEdit clears it. A photo dragged in from the list is released without a press
    // here, and m_savedTool would then hold the tool of some earlier press.
    const bool held = m_buttonDown;
    EndEdit();
    if (held) m_tool = m_savedTool;
    UpdateCursor(at);
    CImagePreview::mouseReleaseEvent(event);
}

void CScrapbookView::wheelEvent(QWheelEvent* event)
{
    const int number = m_template ? LastSlotAt(ToTemplate(event->position().toPoint())) : -1;
    if (m_buttonDown || !HasPhoto(number) || event->angleDelta().y() == 0) {
        CImagePreview::wheelEvent(event);
        return;
    }
    event->accept();
    ScrapbookSlot& slot = m_slots[number];
    // The photo grows or shrinks about its centre, kept where the first notch found it, so
    // that whole pixels of offset lost at a tiny scale do not carry it away.
    if (m_wheelSlot != number) {
        m_wheelSlot = number;
        // With offset 10 and a photo 1000 wide at scale 0.1 the centre is 60. One notch makes the
        // scale 0.11 and the width 110, so the offset becomes 60 - 55 = 5.
        m_wheelCentre = QPointF(slot.offsetX + slot.picture->width * slot.scale * 0.5,
                                slot.offsetY + slot.picture->height * slot.scale * 0.5);
    }
    // Qt reports 120 for a usual notch; finer wheels send less, and 60 gives half a notch, a
    // factor of about 1.049.
    const float notches = float(event->angleDelta().y()) / 120.0f;
    SetScale(slot, slot.scale * std::pow(kWheelFactor, notches));
    slot.offsetX = int(std::lround(m_wheelCentre.x() - slot.picture->width * slot.scale * 0.5));
    slot.offsetY = int(std::lround(m_wheelCentre.y() - slot.picture->height * slot.scale * 0.5));
    ComposeShownPage();
}
