/*
 * Turns bitmap strips into the normal, disabled and hot images of toolbar buttons, and paints a
 * gradient behind a bar that sits in a main window. A toolbar resource supplies the command order,
 * from which each command gets its index into the strip; the buttons may later be rearranged or
 * restored from the profile without losing their images. Replacing the buttons drops their icons,
 * so the image lists must be rebuilt afterwards. The bitmaps have to be named before the resource
 * is loaded, since loading builds the images at once. Gradient bars share one remembered height
 * but each keeps its own pixmap.
 */
#include "main/core/ui/AlphaToolBar.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>
#include <cmath>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "platform/ByteReader.h"
#include "platform/Resources.h"

namespace {

// Read when a list is created, so a change does not affect the depth of lists that already exist.
bool g_alphaListsAvailable = true;

// The band height the gradient was last built for, shared by every gradient toolbar.
int g_bandHeight = -1;

// A bitmap resource of the current module as it is stored (PNG), alpha included.
QImage LoadBitmapResource(uint32_t id)
{
    // A missing module, a missing resource and bytes that do not decode all end as a null image,
    // which callers test for.
    const auto module = platform::CurrentResources();
    const auto bytes = module ? module->Find(platform::RT_BITMAP, id) : std::nullopt;
    QImage image;
    if (bytes)
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()));
    return image;
}

// Clamps before the conversion, because a double outside the byte's range has no defined result
// there. The fraction is cut off, not rounded: 127.7 becomes 127.
uint8_t Truncate(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

// The strip cut into width x height images, left to right; with the mask colour those pixels
// become transparent.
void AddImages(CAlphaImageList::ImageList& list, const QImage& strip, int width, int height,
               bool masked)
{
    // Columns that do not fill a whole image are dropped: a strip 50 wide cut at 16 gives three
    // images and leaves two columns. The width must be positive or the loop would not end; a
    // successful Create ensures that.
    for (int x = 0; x + width <= strip.width(); x += width) {
        QImage image = strip.copy(x, 0, width, std::min(height, strip.height()))
                           .convertToFormat(QImage::Format_ARGB32);
        if (masked) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int i = 0; i < image.width(); ++i)
                    if ((line[i] & 0xFFFFFFu) == CAlphaImageList::kMaskColor) line[i] = 0;
            }
        }
        list.push_back(std::move(image));
    }
}

}  // namespace

// --- CAlphaImageList ---

void CAlphaImageList::SetAlphaListsAvailable(bool available) { g_alphaListsAvailable = available; }

// The square root lifts dark tones more than light ones, so a disabled icon looks pale: grey 64
// becomes 127, while 0 and 255 stay. Alpha passes through unchanged.
QRgb CAlphaImageList::DisabledPixel(QRgb pixel)
{
    const double luminance = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
    const uint8_t grey = Truncate(255.0 * std::sqrt(luminance / 255.0));
    return qRgba(grey, grey, grey, qAlpha(pixel));
}

// The power of 1.4 darkens the middle tones of each channel and keeps both ends: 128 becomes 97,
// while 0 and 255 stay.
QRgb CAlphaImageList::HotPixel(QRgb pixel)
{
    const auto darker = [](int value) { return Truncate(255.0 * std::pow(value / 255.0, 1.4)); };
    return qRgba(darker(qRed(pixel)), darker(qGreen(pixel)), darker(qBlue(pixel)), qAlpha(pixel));
}

// Colour mode 1 makes three lists at 32 bits, or 24 where alpha lists are not available; other
// modes make a single 4-bit list. The old lists are cleared first, so after a refused size nothing
// counts as created and adding a strip fails.
bool CAlphaImageList::Create(int width, int height, int colorMode, int initialCount)
{
    m_width = m_height = -1;
    for (size_t i = 0; i < m_lists.size(); ++i) {
        m_lists[i].clear();
        m_created[i] = false;
    }
    if (width <= 0 || height <= 0) return false;
    m_colorDepth = colorMode == 1 ? (g_alphaListsAvailable ? 32 : 24) : 4;
    const int lists = colorMode == 1 ? 3 : 1;
    for (int i = 0; i < lists; ++i) {
        m_lists[i].reserve(size_t(std::max(initialCount, 0)));
        m_created[i] = true;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool CAlphaImageList::LoadBitmap(uint32_t id)
{
    if (!m_created[kNormal]) return false;
    const QImage strip = LoadBitmapResource(id);
    return !strip.isNull() && AddStrip(strip);
}

// Appends to the lists, so a second strip continues the numbering of the first. A strip narrower
// than one image is refused.
bool CAlphaImageList::AddStrip(const QImage& strip)
{
    if (!m_created[kNormal] || strip.isNull() || strip.width() < m_width) return false;
    if (m_colorDepth == 4) {
        AddImages(m_lists[kNormal], strip, m_width, m_height, true);
        return true;
    }
    // Alpha is kept only where the lists and the bitmap both have it.
    const bool alpha = m_colorDepth == 32 && strip.hasAlphaChannel();
    // The hot and disabled strips start as shared copies and become separate on their first write.
    // Pixels skipped in the loop therefore still hold the mask colour in both, ready to be cleared
    // when the strip is cut.
    QImage normal = strip.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage hot = normal;
    QImage disabled = normal;
    for (int y = 0; y < normal.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(normal.constScanLine(y));
        auto* hotLine = reinterpret_cast<QRgb*>(hot.scanLine(y));
        auto* greyLine = reinterpret_cast<QRgb*>(disabled.scanLine(y));
        for (int x = 0; x < normal.width(); ++x) {
            // At 24 bits the mask colour stays, so that it stays transparent in every list.
            if (!alpha && (in[x] & 0xFFFFFFu) == kMaskColor) continue;
            hotLine[x] = HotPixel(in[x]);
            greyLine[x] = DisabledPixel(in[x]);
        }
    }
    const bool masked = !alpha;
    AddImages(m_lists[kNormal], normal, m_width, m_height, masked);
    if (m_created[kDisabled]) AddImages(m_lists[kDisabled], disabled, m_width, m_height, masked);
    if (m_created[kHot]) AddImages(m_lists[kHot], hot, m_width, m_height, masked);
    return true;
}

// Null for an index out of range and for a list the colour mode did not create, so callers have to
// check. The pointer leads into this object, and the next Create empties the list behind it.
const CAlphaImageList::ImageList* CAlphaImageList::GetImageList(int index) const
{
    if (index < 0 || index > 2 || !m_created[size_t(index)]) return nullptr;
    return &m_lists[size_t(index)];
}

// --- CToolBarAlpha ---

CToolBarAlpha::CToolBarAlpha(QWidget* parent) : QToolBar(parent) {}

// Only notes the resource ids; the images change at the next rebuild.
void CToolBarAlpha::SetNormalBitmaps(uint16_t smallBitmap, uint16_t largeBitmap)
{
    m_smallBitmap = smallBitmap;
    m_largeBitmap = largeBitmap;
}

QAction* CToolBarAlpha::AddCommandButton(int command)
{
    // A command's text is "status prompt\ntooltip"; the button shows the tooltip part.
    QString text = ResText(uint32_t(command));
    // "Opens a file\nOpen" gives "Open"; a text without a line break is shown whole.
    if (const int tip = text.indexOf('\n'); tip >= 0) text = text.mid(tip + 1);
    QAction* button = addAction(text);
    // The stored command is what the image lookup and the saved layout read back from the button.
    button->setData(command);
    button->setObjectName(QString::number(command));
    connect(button, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    return button;
}

// Command 0 stands for a separator. The new buttons have no icons until the image lists are
// rebuilt.
void CToolBarAlpha::SetButtons(const std::vector<int>& commands)
{
    clear();
    for (int command : commands) {
        if (command == 0)
            addSeparator();
        else
            AddCommandButton(command);
    }
}

bool CToolBarAlpha::LoadAlphaToolBar(uint32_t id, int colorMode)
{
    const auto module = platform::CurrentResources();
    const auto bytes = module ? module->Find(kToolbarResourceType, id) : std::nullopt;
    if (!bytes) return false;
    platform::ByteReader reader(std::string_view(*bytes), true);
    (void)reader.U16();  // version
    (void)reader.U16();  // bitmap width
    (void)reader.U16();  // bitmap height
    const size_t count = reader.U16();
    // Two bytes per command have to be there before any is read: a count of 10 needs 20 more
    // bytes. Up to this point the bar is untouched, so a damaged resource leaves the old buttons
    // in place.
    if (!reader.ok() || reader.Remaining() < count * 2) return false;
    std::vector<int> commands;
    std::map<int, int> images;
    for (size_t i = 0; i < count; ++i) {
        const int command = reader.U16();
        // The map's size before the insertion is the next free image. Separators take none: 101,
        // 0, 102 gives image 0 to 101 and image 1 to 102. A command listed twice keeps its first
        // index.
        if (command != 0) images.emplace(command, int(images.size()));
        commands.push_back(command);
    }
    SetButtons(commands);
    // Keyed by command and not by position, so a rearranged bar still finds the right images. It
    // also serves as the list of commands a saved layout may contain.
    m_imageOfCommand = std::move(images);
    m_colorMode = colorMode;
    return RebuildImageLists(true);
}

// Loads the strip for the current icon option and gives every known button its images. On failure
// the previous lists and icons stay.
bool CToolBarAlpha::RebuildImageLists(bool notify)
{
    const bool large = m_iconOption == kLargeIcons;
    const QImage strip = LoadBitmapResource(large ? m_largeBitmap : m_smallBitmap);
    if (strip.isNull()) return false;
    // Icons are square: the bitmap's height is their size.
    const int size = strip.height();
    (large ? m_largeSize : m_smallSize) = size;

    // Built in a local object and moved in only when complete, so a failed build does not empty
    // the lists in use.
    CAlphaImageList images;
    if (!images.Create(size, size, m_colorMode, int(actions().size())) || !images.AddStrip(strip))
        return false;
    m_images = std::move(images);
    setIconSize(QSize(size, size));

    const auto* normal = m_images.GetImageList(CAlphaImageList::kNormal);
    const auto* hot = m_images.GetImageList(CAlphaImageList::kHot);
    const auto* disabled = m_images.GetImageList(CAlphaImageList::kDisabled);
    for (QAction* button : actions()) {
        const auto found = m_imageOfCommand.find(button->data().toInt());
        if (button->isSeparator() || found == m_imageOfCommand.end()) continue;
        const size_t index = size_t(found->second);
        // A strip with fewer images than the resource has commands leaves the remaining buttons as
        // they were.
        if (!normal || index >= normal->size()) continue;
        // The hot image serves Qt's active mode and the disabled one its disabled mode. Where the
        // colour mode made only the normal list, Qt derives the other looks itself.
        QIcon icon(QPixmap::fromImage((*normal)[index]));
        if (hot && index < hot->size())
            icon.addPixmap(QPixmap::fromImage((*hot)[index]), QIcon::Active);
        if (disabled && index < disabled->size())
            icon.addPixmap(QPixmap::fromImage((*disabled)[index]), QIcon::Disabled);
        button->setIcon(icon);
    }
    if (notify) {
        updateGeometry();
        UpdateBandSize();
    }
    return true;
}

void CToolBarAlpha::SetIconOptions(int option, bool update)
{
    // Any value other than the large option counts as small.
    m_iconOption = option == kLargeIcons ? kLargeIcons : kSmallIcons;
    // The layout is told exactly once: by the rebuild, or here.
    (void)RebuildImageLists(!update);  // a missing bitmap keeps the old images
    // When the bitmap could not be loaded, the size from an earlier build of this option still
    // applies.
    const int size = m_iconOption == kLargeIcons ? m_largeSize : m_smallSize;
    if (size > 0) setIconSize(QSize(size, size));
    if (update) {
        updateGeometry();
        UpdateBandSize();
    }
}

// Uses the same form as SetButtons, with 0 for a separator, so the result can be saved and handed
// back unchanged.
std::vector<int> CToolBarAlpha::ButtonCommands() const
{
    std::vector<int> commands;
    for (const QAction* button : actions())
        commands.push_back(button->isSeparator() ? 0 : button->data().toInt());
    return commands;
}

// Writes the order as text such as "101,0,102". Without an application object or a value name
// nothing is written.
void CToolBarAlpha::SaveState() const
{
    CqvApp* app = CqvApp::Current();
    if (!app || m_layoutValueName.empty()) return;
    QStringList items;
    for (int command : ButtonCommands()) items << QString::number(command);
    (void)app->WriteProfileString(
        "Image Browser", m_layoutValueName,
        items.join(',').toStdString());  // a layout not kept is the default next time
}

// Has to run after the toolbar resource is loaded: only commands with a known image are accepted,
// and before that only separators would pass.
void CToolBarAlpha::RestoreState()
{
    const CqvApp* app = CqvApp::Current();
    if (app && !m_layoutValueName.empty()) {
        const QString saved = QString::fromStdString(
            app->GetProfileStdString("Image Browser", m_layoutValueName, ""));
        std::vector<int> commands;
        for (const QString& item : saved.split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int command = item.trimmed().toInt(&ok);
            // With 101 known and 999 not, "101,x,999,0" restores 101 and a separator. If nothing
            // is left, the present buttons stay.
            if (ok && (command == 0 || m_imageOfCommand.count(command)))
                commands.push_back(command);
        }
        if (!commands.empty()) SetButtons(commands);
    }
    (void)RebuildImageLists(true);  // a missing bitmap keeps the buttons without images
}

// --- CToolBarGradient ---

CToolBarGradient::CToolBarGradient(QWidget* parent) : CToolBarAlpha(parent) {}

// Only the direct parent counts; a bar inside another widget is painted as a plain toolbar.
bool CToolBarGradient::IsInToolbarArea() const
{
    return qobject_cast<const QMainWindow*>(parentWidget()) != nullptr;
}

void CToolBarGradient::SetGradient(bool on)
{
    m_bGradient = on;
    // Forced, because the height has not changed and the rebuild would otherwise return early.
    RebuildGradient(true);
    update();
}

void CToolBarGradient::SetGradientColors(const QColor& top, const QColor& bottom)
{
    m_top = top;
    m_bottom = bottom;
    // Once set, the palette's colours are no longer used for this bar.
    m_customColors = true;
    RebuildGradient(true);
}

void CToolBarGradient::RebuildGradient(bool force)
{
    if (!IsInToolbarArea()) return;
    const int h = height();
    // Every gradient bar shares the remembered height, but a bar whose own bitmap was never
    // built (or was built for another height) builds it: a second bar of the same height must
    // not paint an empty bitmap.
    if (!force && h == g_bandHeight && m_builtHeight == h && !m_gradient.isNull()) return;
    g_bandHeight = h;
    m_builtHeight = h;

    // The pixmap is allocated once and painted over afterwards. Rows below a lower bar keep old
    // content, but they are not drawn, since the bar shows only as many rows as it is high.
    if (m_gradient.isNull()) {
        m_gradient = QPixmap(kGradientWidth, kGradientHeight);
        m_gradient.fill(Qt::transparent);
    }
    const QColor top = m_customColors ? m_top : palette().color(QPalette::Base);
    const QColor bottom = m_customColors ? m_bottom : palette().color(QPalette::Button);
    QPainter painter(&m_gradient);
    const QRect area(0, 0, kGradientWidth, std::min(h, kGradientHeight));
    if (m_bGradient) {
        // The colours run over the bar's height and not the bitmap's, so a bar lower than the
        // bitmap still reaches the bottom colour.
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(area, gradient);
    } else {
        painter.fillRect(area, bottom);
    }
}

void CToolBarGradient::UpdateBandSize()
{
    // The window's toolbar area sizes the band from the bar's size hint.
    updateGeometry();
    // Not forced: the pixmap is repainted only if the height differs from the one it was built
    // for.
    RebuildGradient(false);
    update();
}

void CToolBarGradient::resizeEvent(QResizeEvent* event)
{
    CToolBarAlpha::resizeEvent(event);
    RebuildGradient(false);
}

void CToolBarGradient::paintEvent(QPaintEvent* event)
{
    if (!IsInToolbarArea()) {
        CToolBarAlpha::paintEvent(event);
        return;
    }
    // Covers a paint that comes before any rebuild at this height, which would otherwise tile an
    // empty or outdated pixmap.
    if (m_gradient.isNull() || m_builtHeight != height()) RebuildGradient(false);
    // The bitmap tiles the band as a band background does: a band higher than the bitmap
    // starts it again below its last row.
    QPainter painter(this);
    // The base class does not paint here, so this is the whole background; the buttons are child
    // widgets and draw themselves on top.
    painter.drawTiledPixmap(rect(), m_gradient);
}
