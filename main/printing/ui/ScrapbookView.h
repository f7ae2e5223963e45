// The editing surface of the scrapbook page composer: shows a page template scaled to fit, finds
// its photo areas, and lets the user drop photos into them and move, zoom and turn each photo
// inside its area with the mouse (the wheel zooms too). Every finished change is composed into a
// page at the size it is shown (never larger than the template) on a worker, so that the window
// answers while a far-zoomed photo is composed; while the button is held only the active area is
// composed, at window scale, and drawn over the page. Saving and printing compose the page at
// the template's full size from Template() and Slots().
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QTimer>
#include <memory>
#include <string>

#include "main/core/ui/ImagePreview.h"
#include "main/printing/ScrapbookSlots.h"

class CqvImage;
class CWorker;

// What the view asks of its composer: the photo selected in its list.
class CScrapbookImageProvider
{
public:
    virtual ~CScrapbookImageProvider() = default;
    // The selected photo (owned by the provider), or null when none is selected or it could not
    // be decoded.
    virtual const CqvImage* GetSelectedPicture() = 0;
};

class CScrapbookView : public CImagePreview
{
    Q_OBJECT
public:
    enum Tool : int
    {
        kToolPlace = 0,
        kToolMove = 1,
        kToolZoomDrag = 2,
        kToolZoomIn = 3,
        kToolZoomOut = 4,
        kToolTurn = 5,
    };
    // Interval of the zoom-in and zoom-out tools while the button is held, and their step.
    static constexpr int kZoomTimerMs = 100;
    static constexpr float kZoomStep = 0.01f;
    // Scale and turn per template pixel of a drag with the zoom and turn tools.
    static constexpr float kDragFactor = 0.001f;
    // Scale factor of one wheel notch.
    static constexpr float kWheelFactor = 1.1f;

    explicit CScrapbookView(QWidget* parent = nullptr);
    ~CScrapbookView() override;

    void SetProvider(CScrapbookImageProvider* provider) { m_provider = provider; }
    void SetTool(int tool) { m_tool = tool; }
    int GetTool() const { return m_tool; }

    // Loads the template with its alpha kept, finds its slots (or reads its slot file) and shows
    // it as the new page. False when it cannot be decoded: the view is then empty, without slots.
    bool LoadTemplate(const std::string& path);
    // With a picture: a photo is dragged in from the composer's list, and the view takes the
    // mouse until the button goes up over it; null ends the drag.
    void BeginDrag(const CqvImage* picture);
    // Places the picture, covering its slot, into the first slot holding the window point;
    // false when there is no picture or no slot there.
    bool PlacePicture(const CqvImage* picture, const QPoint& windowPoint);

    // The composed page as shown (24-bit, the template's size or the smaller size it is shown
    // at), null without a template. While IsComposing, the page before the last change.
    const CqvImage* GetPage() const { return m_page.get(); }
    // True while a change is being composed on the worker.
    bool IsComposing() const { return m_composing; }
    // Stops composing and waits for the worker; the owner of the photos calls it before it
    // frees them.
    void StopComposing();
    // The template as loaded (24-bit, or 32-bit with alpha), null without one.
    const CqvImage* Template() const { return m_template.get(); }
    const ScrapbookSlots& Slots() const { return m_slots; }

    // Template point of a window point and window point of a template point.
    QPoint ToTemplate(const QPoint& windowPoint) const;
    QPoint ToWindow(const QPoint& templatePoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Number of the first (or last) slot whose rectangle holds the template point, -1 none.
    int FirstSlotAt(const QPoint& templatePoint) const;
    int LastSlotAt(const QPoint& templatePoint) const;
    bool HasPhoto(int slot) const;
    // Composes every slot into a page at the size shown, on the worker; the page is shown
    // when it is ready (a newer change replaces an older one still composing).
    void ComposeShownPage();
    // The scale the template is shown at: at most 1.
    float ShownZoom() const;
    void ShowPage();
    void StartEdit(const QPoint& templatePoint);
    void EndEdit();
    void OnZoomTimer();
    void SetScale(ScrapbookSlot& slot, float scale);
    // The active slot composed at window scale over the page, until the button goes up.
    void DrawLiveView();
    void UpdateCursor(const QPoint& windowPoint);
    double DisplayFactor() const;

    CScrapbookImageProvider* m_provider = nullptr;
    std::unique_ptr<CqvImage> m_template;
    std::unique_ptr<CqvImage> m_base;
    std::unique_ptr<CqvImage> m_page;
    const CqvImage* m_dragged = nullptr;
    ScrapbookSlots m_slots;
    int m_tool = kToolPlace;
    int m_savedTool = kToolPlace;
    bool m_buttonDown = false;
    bool m_changed = false;
    QPoint m_lastPoint;
    int m_active = -1;
    std::unique_ptr<CqvImage> m_working;
    QRect m_activeTemplateRect;
    QRect m_activeWindowRect;
    QImage m_live;
    QTimer m_zoomTimer;
    // The slot the wheel zooms and the centre of its photo in slot pixels.
    int m_wheelSlot = -1;
    QPointF m_wheelCentre;
    std::unique_ptr<CWorker> m_composer;
    bool m_composing = false;
    float m_composedZoom = 1.0f;
};
