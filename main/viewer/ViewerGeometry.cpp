#include "main/viewer/ViewerGeometry.h"

#include <algorithm>
#include <cmath>

#include "resources/CommandIds.h"

namespace {

// The integer part of W - w * Z: the free window pixels left beside the zoomed picture on one
// axis (negative when the picture is larger than the window).
int Slack(double window, int picture, double zoom)
{
    const double slack = window - picture * zoom;
    // Far beyond the int range only the sign matters.
    if (slack <= -2e9) return -2000000000;
    if (slack >= 2e9) return 2000000000;
    return static_cast<int>(slack);
}

// The offset that centres a scrollable axis; tiny offsets become 0.
double CenteredPan(double window, int picture, double zoom)
{
    const double pan = (picture - window / zoom) / 2;
    return std::fabs(pan) < 0.1 ? 0.0 : pan;
}

// One axis of SetZoom: a scrollable axis keeps the window's centre on the same picture point
// (or stays centred when it was centred); an axis that fits is centred by its margin.
void RecomputeAxis(double window, int picture, double oldZoom, double newZoom, double& pan,
                   bool& scrollable)
{
    const int slack = Slack(window, picture, newZoom);
    if (slack < 0) {
        scrollable = true;
        if (pan < 0)
            pan = CenteredPan(window, picture, newZoom);
        else
            pan += window / 2 / oldZoom - window / 2 / newZoom;
    } else {
        scrollable = false;
        pan = -(slack / 2);
    }
}

void ClampAxis(double window, int picture, double zoom, double& pan)
{
    if (pan < 0) pan = 0;
    // The window's far edge must not show beyond the last column (row).
    if (pan + window / zoom > picture - 1) pan = (picture - 1) - window / zoom;
}

double ClientToImage(double position, double zoom, double pan, bool scrollable, int picture)
{
    if (scrollable) return pan + position / zoom;
    const double x = (position + pan) / zoom;
    if (x < 0) return -1;
    if (x >= picture) return -2;
    return x;
}

double ImageToClient(double position, double zoom, double pan, bool scrollable)
{
    return scrollable ? (position - pan) * zoom : position * zoom - pan;
}

// One scrollable axis of ScrollBy: moves and clamps the offset; a move of less than one picture
// pixel is dropped. The screen delta the content moved by.
int ScrollAxis(double delta, double window, int picture, double zoom, double& pan)
{
    const double old = pan;
    pan += delta / zoom;
    ClampAxis(window, picture, zoom, pan);
    if (std::fabs(pan - old) < 1) {
        pan = old;
        return 0;
    }
    return static_cast<int>(std::lround((pan - old) * zoom));
}

bool Near(double a, double b) { return std::fabs(a - b) <= 0.001; }

}  // namespace

void CViewerGeometry::SetClientSize(double width, double height)
{
    W = width;
    H = height;
}

void CViewerGeometry::SetPictureSize(int width, int height)
{
    w = width;
    h = height;
}

bool CViewerGeometry::SetZoom(double zoom, bool keepPan)
{
    if (!(zoom > 0)) return false;
    const double oldZoom = Z;
    Z = std::min(zoom, kMaxViewerZoom);
    if (!keepPan) {
        RecomputeAxis(W, w, oldZoom, Z, PX, SX);
        RecomputeAxis(H, h, oldZoom, Z, PY, SY);
    }
    ClampPan();
    return true;
}

void CViewerGeometry::CenterX()
{
    if (SX) PX = CenteredPan(W, w, Z);
}

void CViewerGeometry::CenterY()
{
    if (SY) PY = CenteredPan(H, h, Z);
}

void CViewerGeometry::ClampPan()
{
    if (SX) ClampAxis(W, w, Z, PX);
    if (SY) ClampAxis(H, h, Z, PY);
}

double CViewerGeometry::ClientToImageX(double x, double zoom) const
{
    return ClientToImage(x, zoom == -1 ? Z : zoom, PX, SX, w);
}

double CViewerGeometry::ClientToImageY(double y, double zoom) const
{
    return ClientToImage(y, zoom == -1 ? Z : zoom, PY, SY, h);
}

double CViewerGeometry::ImageToClientX(double x, double zoom) const
{
    return ImageToClient(x, zoom == -1 ? Z : zoom, PX, SX);
}

double CViewerGeometry::ImageToClientY(double y, double zoom) const
{
    return ImageToClient(y, zoom == -1 ? Z : zoom, PY, SY);
}

double CViewerGeometry::FitFactor(const ViewerFitOptions& options) const
{
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return 1.0;
    double fit = std::min(H / h, W / w);
    if ((options.zoomLock || options.fitWhat == 1) && fit < 1) fit = 1;
    if ((options.zoomLock || options.fitWhat == 0) && fit > 1) fit = 1;
    return fit;
}

void CViewerGeometry::ApplyFitRules(const ViewerFitOptions& options, double lockedZoom)
{
    const double oldX = PX;
    const double oldY = PY;
    if (options.zoomLock)
        SetZoom(lockedZoom);
    else
        SetZoom(FitFactor(options));
    if (options.autoCenter) {
        CenterX();
        CenterY();
        return;
    }
    // A picture that was centred (negative offset) starts at its top-left corner.
    if (SX) PX = std::max(oldX, 0.0);
    if (SY) PY = std::max(oldY, 0.0);
    ClampPan();
}

bool CViewerGeometry::ScrollBy(double dx, double dy, int* screenDx, int* screenDy)
{
    int moveX = 0;
    int moveY = 0;
    if (w > 0 && h > 0 && Z > 0) {
        if (SX) moveX = ScrollAxis(dx, W, w, Z, PX);
        if (SY) moveY = ScrollAxis(dy, H, h, Z, PY);
    }
    if (screenDx) *screenDx = moveX;
    if (screenDy) *screenDy = moveY;
    return moveX != 0 || moveY != 0;
}

bool CViewerGeometry::ZoomToBand(const QRectF& band)
{
    const QRectF r = band.normalized();
    if (!(r.width() > 0) || !(r.height() > 0) || w <= 0 || h <= 0) return false;
    const double ratio = r.width() > r.height() ? W / r.width() : H / r.height();
    // The integer part of the new zoom; beyond the limit it is the limit.
    const double zoom = std::trunc(std::min(ratio * Z, kMaxViewerZoom));
    // The band's centre in picture co-ordinates before the change (without the -1 and -2 of
    // positions beside the picture: the band may reach into the margin).
    const double centerX = SX ? PX + r.center().x() / Z : (r.center().x() + PX) / Z;
    const double centerY = SY ? PY + r.center().y() / Z : (r.center().y() + PY) / Z;
    if (!SetZoom(zoom)) return false;
    // An axis on which the zoomed picture still fits stays centred by SetZoom.
    if (SX) PX = centerX - W / 2 / Z;
    if (SY) PY = centerY - H / 2 / Z;
    ClampPan();
    return true;
}

QRectF CViewerGeometry::VisiblePictureRect() const
{
    double left = 0;
    double right = W;
    double top = 0;
    double bottom = H;
    if (!SX) {
        left = std::floor(-PX);
        right = std::ceil(-PX + w * Z);
    }
    if (!SY) {
        top = std::floor(-PY);
        bottom = std::ceil(-PY + h * Z);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double SnapZoom(double zoom, bool* changed)
{
    bool snapped = false;
    if (zoom >= 1) {
        if (zoom != std::floor(zoom) && zoom != 1.5) {
            int d = static_cast<int>(std::min(2 * zoom, 1e9));
            if (d % 2 == 1 && d != 3) --d;
            zoom = d / 2.0;
            snapped = true;
        }
    } else if (zoom > 0.1) {
        int c = static_cast<int>(10 * zoom);
        if (std::fabs(c - 10 * zoom) > 0.001) {
            if (c % 2 == 1 && c != 1) --c;
            zoom = c / 10.0;
            snapped = true;
        }
    }
    if (changed) *changed = snapped;
    return zoom;
}

double ZoomInStep(double zoom, bool ctrl)
{
    double z = ctrl ? zoom : SnapZoom(zoom, nullptr);
    double next;
    if (ctrl || z < 1)
        next = z <= 0.101 ? 2 * z : z + 0.2;
    else if (z == 1)
        next = 1.5;
    else if (z == 1.5)
        next = 2;
    else if (z >= 100)
        next = z + 10;
    else if (z >= 30)
        next = z + 5;
    else if (z >= 10)
        next = z + 2;
    else
        next = z + 1;
    return std::min(next, kMaxViewerZoom);
}

double ZoomOutStep(double zoom, bool ctrl)
{
    if (ctrl) return zoom <= 0.201 ? zoom / 2 : zoom - 0.2;
    bool changed = false;
    const double z = SnapZoom(zoom, &changed);
    if (changed) return z;
    if (z <= 1) return z <= 0.201 ? z / 2 : z - 0.2;
    if (z == 2) return 1.5;
    if (z == 1.5) return 1;
    if (z >= 110) return z - 10;
    if (z >= 35) return z - 5;
    if (z >= 12) return z - 2;
    return z - 1;
}

double MovieZoomIn(double zoom)
{
    static constexpr double kSteps[][2] = {{0.5, 1}, {1, 1.5}, {1.5, 2},
                                           {2, 3},   {3, 4},   {4, kMovieZoomFit}};
    for (const auto& step : kSteps)
        if (Near(zoom, step[0])) return step[1];
    return zoom;
}

double MovieZoomOut(double zoom)
{
    static constexpr double kSteps[][2] = {{4, 3}, {3, 2}, {2, 1.5}, {1.5, 1}, {1, 0.5}};
    for (const auto& step : kSteps)
        if (Near(zoom, step[0])) return step[1];
    if (Near(zoom, 0) || zoom > 4) return 4;
    return zoom;
}

void ApplyFitRuleCommand(int command, bool& zoomLock, int& fitWhat)
{
    // ID_VIEWER_FIT_LARGE and ID_VIEWER_FIT_SMALL each switch their own half of "Fit What"; taking
    // away the last half leaves the zoom locked instead.
    if (command == ID_VIEWER_FIT_LARGE) {
        zoomLock = false;
        if (fitWhat == 0)
            zoomLock = true;
        else if (fitWhat == 1)
            fitWhat = 2;
        else if (fitWhat == 2)
            fitWhat = 1;
    } else if (command == ID_VIEWER_FIT_SMALL) {
        zoomLock = false;
        if (fitWhat == 1)
            zoomLock = true;
        else if (fitWhat == 0)
            fitWhat = 2;
        else if (fitWhat == 2)
            fitWhat = 0;
    }
}
