// The header of a dialog section that the user can fold away: a small triangle, the section's
// caption in bold and a line to the right edge. A click on the triangle or the caption hides the
// controls between the header and the section's last control, moves everything below up by the
// section's height and shrinks the dialog by as much; another click brings them back.
#pragma once

#include <QLabel>
#include <QPointer>
#include <map>
#include <utility>
#include <vector>

class CSeparator;
class QBoxLayout;
class QPainter;
class QSpacerItem;

class CSectionSeparator : public QLabel
{
    Q_OBJECT
public:
    // The change of left, top, width and height that a fold or unfold applies to a window; for
    // the dialog itself only the width and height count.
    struct Move
    {
        int dx = 0;
        int dy = 0;
        int dw = 0;
        int dh = 0;
    };
    using Moves = std::map<QWidget*, Move>;

    // Frames per second of the animation.
    static constexpr float kFrameRate = 35.0f;
    // Left edge of the caption; the triangle lies left of it.
    static constexpr int kCaptionLeft = 16;

    explicit CSectionSeparator(QWidget* parent = nullptr);
    explicit CSectionSeparator(const QString& caption, QWidget* parent = nullptr);
    ~CSectionSeparator() override;

    // The control that follows the section (the first one below it); computes the height.
    void SetLastControl(int id);
    void SetAnimationTime(float seconds) { m_animationTime = seconds; }
    float AnimationTime() const { return m_animationTime; }
    bool IsCollapsed() const { return m_bCollapsed; }
    bool IsBusy() const { return m_bBusy; }
    int SectionHeight() const { return m_nSectionHeight; }

    void Collapse();
    void Expand();

    // Controls placed by hand: the last control's top (the bottom of the parent when there is no
    // such control) less the separator's bottom and a gap of 5 pixels. Controls in a box layout:
    // the height the layout needs for the controls between the header and the last control,
    // spacing included. Stored as the section height; never below 0.
    virtual int ComputeSectionHeight();
    // Top: the separator's top; bottom: the last control's top or the parent's bottom; in the
    // parent's coordinates.
    virtual void GetSectionRange(int& top, int& bottom);
    // Applies the moves, animated over the time given when the dialog is visible.
    virtual void Animate(const Moves& moves, float seconds);
    // Lets the other events of the thread run between two frames.
    virtual void PumpMessages();
    virtual void Draw(QPainter& painter);

    // The line right of the caption.
    CSeparator* Line() const { return m_line; }
    // Where the line begins: clicks left of it fold or unfold.
    int LineLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceLine();
    // The window whose size changes with the section: the parent when the controls are placed
    // by hand, the top window when layouts place them.
    QWidget* Dialog() const;
    // The parent's box layout when layouts place the controls, else null.
    QBoxLayout* SectionLayout() const;
    // The layout indices of the items between the header and the last control; empty when
    // the last control is not in the layout right after the header's section.
    std::pair<int, int> LayoutSectionRange() const;
    std::vector<QWidget*> LayoutSectionWidgets() const;
    // Shows the hidden controls again; in a hand-placed dialog at their recorded offsets.
    void ShowHiddenControls(int top, bool place);
    // Sets the placeholder to its height at point t (0 to 1) of the animation.
    void SetPlaceholderAt(double t);
    void RemovePlaceholder();
    // The start of a fold in a hand-placed dialog: the dialog whose controls move (null when
    // the separator has none) and the section's range; the separator is busy from here on.
    QWidget* BeginPlacedFold(int& top, int& bottom);
    // The dialog's controls beside the separator itself (windows of their own left out).
    std::vector<QWidget*> SiblingControls(const QWidget* dialog) const;
    void CollapseLaidOut();
    void ExpandLaidOut();
    // The layouts up to the window take shown or hidden controls into account now.
    void Relayout();

    CSeparator* m_line = nullptr;
    bool m_bCollapsed = false;
    // The section's controls while it is folded, in the order they were hidden: each with its
    // offset below the section's top and whether it was shown (one the dialog had hidden itself
    // stays hidden when the section unfolds).
    struct HiddenControl
    {
        QPointer<QWidget> control;
        int offset = 0;
        bool shown = true;
    };
    std::vector<HiddenControl> m_hiddenControls;
    bool m_bBusy = false;
    int m_nLastControl = 0;
    int m_nSectionHeight = 0;
    float m_animationTime = 0.5f;
    // While a laid-out section folds or unfolds: the space it takes meanwhile, and its height
    // at the start and at the end of the animation.
    QSpacerItem* m_placeholder = nullptr;
    int m_placeholderFrom = 0;
    int m_placeholderTo = 0;
};
