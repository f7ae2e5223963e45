// Toolbars whose buttons show true-colour icons with an alpha channel in two sizes, with hot and
// disabled images derived from the normal ones, and a toolbar that paints a vertical colour
// gradient behind itself when it sits in a window's toolbar area. The image browser's main
// toolbar is one.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QToolBar>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Resource type of a toolbar layout: 16-bit little-endian version, bitmap width, bitmap height,
// item count n, then n command ids (0 for a separator).
inline constexpr uint32_t kToolbarResourceType = 241;

// The button images of a toolbar cut from one bitmap strip: index 0 normal, 1 hot (darker),
// 2 disabled (a brightened grey).
class CAlphaImageList
{
public:
    enum : int
    {
        kNormal = 0,
        kHot = 1,
        kDisabled = 2,
    };
    using ImageList = std::vector<QImage>;

    // Colour mode 1 makes the hot and disabled lists and true colour (32 bits with alpha, or
    // 24 bits with the mask colour where alpha lists are not available); any other mode makes
    // the normal list only, at 4 bits. False when a size is not positive.
    bool Create(int width, int height, int colorMode, int initialCount);
    // Cuts the bitmap resource id of the current resource module into images of the list's
    // size and adds them, with the derived hot and disabled images. False when the lists were
    // not created or there is no such bitmap.
    bool LoadBitmap(uint32_t id);
    // The same from a bitmap already loaded (a strip of images side by side).
    bool AddStrip(const QImage& strip);
    // Null for any index but 0, 1 and 2.
    const ImageList* GetImageList(int index) const;

    int ColorDepth() const { return m_colorDepth; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Whether lists may hold 32-bit images with alpha (on: this toolkit draws alpha always);
    // off, lists are 24-bit with the mask colour, as on older systems. Process-wide.
    static void SetAlphaListsAvailable(bool available);

    // The derivations, pixel by pixel (0xAARRGGBB, alpha kept), truncated toward zero.
    static QRgb DisabledPixel(QRgb pixel);
    static QRgb HotPixel(QRgb pixel);
    // RGB 192, 192, 192: transparent in 4- and 24-bit lists, never changed by the derivations.
    static constexpr QRgb kMaskColor = 0xC0C0C0;

private:
    std::array<ImageList, 3> m_lists;
    std::array<bool, 3> m_created{};
    int m_colorDepth = 0;
    int m_width = -1;
    int m_height = -1;
};

// A toolbar whose buttons come from a toolbar resource and whose icons come from one of two
// bitmaps (small or large icons); the icon size is the chosen bitmap's height.
class CToolBarAlpha : public QToolBar
{
    Q_OBJECT
public:
    enum IconOption : int
    {
        kSmallIcons = 0,
        kLargeIcons = 1,
    };

    explicit CToolBarAlpha(QWidget* parent = nullptr);

    void SetNormalBitmaps(uint16_t smallBitmap, uint16_t largeBitmap);
    // Puts the buttons of toolbar resource id on the bar (each runs its command through the
    // bar's commandTriggered signal) and builds the images; false when the resource is
    // missing or malformed, the bar then unchanged.
    bool LoadAlphaToolBar(uint32_t id, int colorMode);
    // Loads the bitmap of the current icon option and gives every button whose command the
    // toolbar resource named its normal, hot and disabled image; with notify the bar lays
    // itself out anew. False, the old images kept, when the bitmap cannot be loaded.
    bool RebuildImageLists(bool notify);
    // Small or large icons; the images follow at once. With update the bar's layout is
    // refreshed here, otherwise by the rebuild.
    void SetIconOptions(int option, bool update);
    int IconOptions() const { return m_iconOption; }

    // The settings value ("Image Browser" section) under which the button layout is kept.
    void SetLayoutValueName(const std::string& name) { m_layoutValueName = name; }
    // Writes the buttons' commands (0 for separators) under the layout value.
    void SaveState() const;
    // Puts back the saved buttons (commands the toolbar resource does not name are left
    // out), then rebuilds the images.
    void RestoreState();

    // The commands of the buttons, 0 for separators, in order.
    std::vector<int> ButtonCommands() const;
    const CAlphaImageList& Images() const { return m_images; }

signals:
    void commandTriggered(int command);

protected:
    // A new button for command (an empty text when no string names it).
    QAction* AddCommandButton(int command);
    // The button layout changed its size: subclasses follow (the gradient's band height).
    virtual void UpdateBandSize() {}

private:
    void SetButtons(const std::vector<int>& commands);

    CAlphaImageList m_images;
    uint16_t m_smallBitmap = 0;
    uint16_t m_largeBitmap = 0;
    int m_colorMode = 0;
    int m_smallSize = 0;
    int m_largeSize = 0;
    int m_iconOption = kSmallIcons;
    std::string m_layoutValueName;
    // The image of each command: its place among the resource's buttons.
    std::map<int, int> m_imageOfCommand;
};

// A CToolBarAlpha that paints a vertical gradient (the window colour at the top, the button
// face at the bottom, or a custom pair) behind its buttons while it sits in a window's toolbar
// area; without the gradient flag the bottom colour alone.
class CToolBarGradient : public CToolBarAlpha
{
    Q_OBJECT
public:
    static constexpr int kGradientWidth = 20;
    static constexpr int kGradientHeight = 100;

    explicit CToolBarGradient(QWidget* parent = nullptr);

    void SetGradientColors(const QColor& top, const QColor& bottom);
    // Redraws the gradient bitmap for the bar's height; unless forced only when the height
    // differs from the one last built (or this bar's bitmap was never built).
    void RebuildGradient(bool force);
    // The bar's size changed (buttons, texts, icons): the band follows and the gradient too.
    void UpdateBandSize() override;

    bool IsGradient() const { return m_bGradient; }
    void SetGradient(bool on);
    // Whether the bar sits where the gradient is painted (a main window's toolbar area).
    bool IsInToolbarArea() const;
    // The 20 x 100 bitmap as last built; null before the first build.
    const QPixmap& GradientBitmap() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool m_bGradient = true;

private:
    QPixmap m_gradient;
    bool m_customColors = false;
    QColor m_top;
    QColor m_bottom;
    int m_builtHeight = -1;
};
