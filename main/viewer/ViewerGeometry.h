// The viewer's geometry: how the shown picture maps onto the full-screen window (zoom factor,
// pan offsets, centring), the fit rules applied to each new picture, the zoom steps and their
// snapping, panning and the zoom to a dragged band. No drawing: the window asks it where
// things are.
#pragma once

#include <QRectF>

// The fit settings the rules read ("Zoom Lock", "Fit What": 0 shrink large pictures, 1 enlarge
// small ones, 2 both, "Auto Center").
struct ViewerFitOptions
{
    bool zoomLock = false;
    int fitWhat = 0;
    bool autoCenter = true;
};

inline constexpr double kMaxViewerZoom = 200.0;
inline constexpr double kMovieZoomFit = 1000.0;

// Per axis (x shown; y alike with H, h, PY, SY): when the zoomed picture is wider than the
// window (SX), PX is the picture column at the window's left edge, window x = (picture x - PX)
// * Z; otherwise the picture is centred and PX is minus the left margin in window pixels,
// window x = picture x * Z - PX.
class CViewerGeometry
{
public:
    double W = 0, H = 0;  // client (screen) size
    int w = 0, h = 0;     // shown picture's size
    double Z = 1.0;       // zoom factor, at most 200
    double PX = 0, PY = 0;
    bool SX = false, SY = false;

    void SetClientSize(double width, double height);
    void SetPictureSize(int width, int height);

    // Ignores zoom <= 0; limits it to 200; unless keepPan, recomputes each axis (a centred
    // picture stays centred, a scrolled one keeps the window's centre on the same picture
    // point) and clamps. False when the zoom was ignored.
    bool SetZoom(double zoom, bool keepPan = false);
    void CenterX();
    void CenterY();
    void ClampPan();

    // Window to picture: -1 left of (above) the picture, -2 right of (below) it; never
    // negative on a scrollable axis. zoom -1 means Z.
    double ClientToImageX(double x, double zoom = -1) const;
    double ClientToImageY(double y, double zoom = -1) const;
    double ImageToClientX(double x, double zoom = -1) const;
    double ImageToClientY(double y, double zoom = -1) const;

    // min(H / h, W / w), then held at 1 where "Zoom Lock" or "Fit What" forbid the change.
    double FitFactor(const ViewerFitOptions& options) const;
    // The rules for each new picture, given the zoom it is to keep under "Zoom Lock" (the
    // current zoom, or 1 while a slideshow runs).
    void ApplyFitRules(const ViewerFitOptions& options, double lockedZoom);

    // Moves the view by window pixels on the scrollable axes; the screen deltas the content
    // moved by (0 when less than one picture pixel). False when nothing moved.
    bool ScrollBy(double dx, double dy, int* screenDx, int* screenDy);
    // The zoom to a dragged band (window co-ordinates): integer part of the ratio times Z, the
    // band's centre put at the window's centre. False when the new zoom is 0.
    bool ZoomToBand(const QRectF& band);

    // The window rectangle the picture covers, rounded outwards to whole pixels (the whole
    // window on a scrollable axis).
    QRectF VisiblePictureRect() const;
};

// The zoom steps' snapping: the snapped zoom; *changed tells whether it differs.
double SnapZoom(double zoom, bool* changed);
// The next zoom of the zoom-in and zoom-out commands; ctrl: the fine steps (no snapping).
double ZoomInStep(double zoom, bool ctrl);
double ZoomOutStep(double zoom, bool ctrl);
// The movie zoom steps (1000 is fit); other values stay.
double MovieZoomIn(double zoom);
double MovieZoomOut(double zoom);
// ID_VIEWER_FIT_LARGE and ID_VIEWER_FIT_SMALL change "Zoom Lock" and "Fit What".
void ApplyFitRuleCommand(int command, bool& zoomLock, int& fitWhat);
