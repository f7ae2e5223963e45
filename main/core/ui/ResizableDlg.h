// Base of every dialog whose user may change its size: a size grip, a minimum size equal to
// the size it first opens at, anchors for controls placed by hand, and a placement that is
// restored when it opens and saved when it closes.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

// Anchor points as percentages of the client width and height.
inline constexpr QPoint kAnchorTopLeft{0, 0};
inline constexpr QPoint kAnchorTopCenter{50, 0};
inline constexpr QPoint kAnchorTopRight{100, 0};
inline constexpr QPoint kAnchorMiddleLeft{0, 50};
inline constexpr QPoint kAnchorMiddleCenter{50, 50};
inline constexpr QPoint kAnchorMiddleRight{100, 50};
inline constexpr QPoint kAnchorBottomLeft{0, 100};
inline constexpr QPoint kAnchorBottomCenter{50, 100};
inline constexpr QPoint kAnchorBottomRight{100, 100};

class CResizableDlg : public QDialog
{
    Q_OBJECT
public:
    CResizableDlg(int templateId, QWidget* parent);
    ~CResizableDlg() override;

    int TemplateId() const { return m_templateId; }

    // The user cannot make the window smaller than this afterwards.
    void SetMinTrackSize(const QSize& size);
    // Puts the size grip into the current bottom-right corner; hidden while maximised.
    void UpdateSizeGrip();

    // Keeps each corner of a control placed by hand at its present distance from its anchor
    // point whenever the dialog changes size: (0,0)-(100,100) grows in both directions,
    // (100,100)-(100,100) stays at the bottom-right corner. Controls in a layout need none.
    void AddAnchor(QWidget* control, QPoint topLeft, QPoint bottomRight);
    void AddAnchor(QWidget* control, QPoint anchor) { AddAnchor(control, anchor, anchor); }

    // The profile value (section, name) under which the placement is kept: restored through
    // CqvApp::RestoreWindowPlacement before the dialog first shows, saved through
    // CqvApp::SaveWindowPlacement when it is hidden (closed) or destroyed while shown.
    void SetPlacementKey(const std::string& section, const std::string& key);

    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Anchor
    {
        QWidget* control;
        QPoint topLeft, bottomRight;              // anchor points, percent
        QPoint topLeftOffset, bottomRightOffset;  // corner minus anchor point, pixels
    };
    static QPoint AnchorPosition(QPoint percent, const QSize& client);
    void ArrangeAnchors();
    void SavePlacement();
    void RestorePlacement();

    int m_templateId;
    std::vector<Anchor> m_anchors;
    std::string m_placementSection;
    std::string m_placementKey;
    bool m_firstShowDone = false;
    bool m_restoring = false;
};
