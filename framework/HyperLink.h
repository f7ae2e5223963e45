// The program's hyperlink: a text label that looks like a link (underlined, coloured), shows a
// hand cursor, opens its address with the desktop when clicked or when Space is pressed, and
// remembers that it was visited. It also serves as a plain label with automatic sizing.
#pragma once

#include <QFont>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Show command passed on to OpenUrl (the desktop decides how a program shows itself, so it is
// kept for the callers' sake only).
inline constexpr int SW_SHOWNORMAL = 1;

// Result codes of OpenUrl: above 32 means the address was handed to a program; 32 and below
// are the system's error numbers that ReportLinkError explains.
enum : int
{
    kLinkOpened = 33,
    kLinkOutOfResources = 0,
    kLinkFileNotFound = 2,
    kLinkPathNotFound = 3,
    kLinkAccessDenied = 5,
    kLinkOutOfMemory = 8,
    kLinkBadFormat = 11,
    kLinkSharingViolation = 26,
    kLinkAssociationIncomplete = 27,
    kLinkDdeTimeout = 28,
    kLinkDdeFailed = 29,
    kLinkDdeBusy = 30,
    kLinkNoAssociation = 31,
    kLinkLibraryNotFound = 32,
};

// Opens the address with the desktop's opener (xdg-open); when that cannot be started or
// fails (it ends with an error, as when no program takes the address), with the user's default
// program for web pages (text/html). The opener has five seconds to fail; one still running
// then has opened the address and is left running. On the user-interface thread the wait keeps
// windows painting but takes no input. Only http, https, mailto and file
// addresses are followed: another scheme gives kLinkAccessDenied and text that is no address
// at all kLinkFileNotFound, and nothing is started. The address always reaches the program as
// one argument of its own. Returns kLinkOpened or an error code as above (kLinkFileNotFound
// when the opener found no such file and the web-page program did not take it either).
int OpenUrl(const std::string& url, int showCommand = SW_SHOWNORMAL);

// The text ReportLinkError shows for a code: "Can't open link:\n\n" and the code's reason.
std::string LinkErrorText(int error);
// Shows LinkErrorText as a warning over the owner (or the active window).
void ReportLinkError(int error, QWidget* owner = nullptr);

// Where link errors are shown. By default a warning message box; the application routes them
// through its own message boxes, tests capture them. An empty function restores the default.
using LinkErrorHandler = std::function<void(QWidget* owner, const std::string& text)>;
void SetLinkErrorHandler(LinkErrorHandler handler);

// What links use to open their address; OpenUrl unless replaced (tests). An empty function
// restores OpenUrl.
using UrlOpener = std::function<int(const std::string& url, int showCommand)>;
void SetUrlOpener(UrlOpener opener);

namespace detail {
// The program and its arguments that open url with a desktop entry's Exec value: the first
// word holding a file or address code (%u, %U, %f, %F) takes the address in the code's place
// and whatever follows the code is left out; without such a word the address is added as a
// word of its own. Other codes are removed, "%%" is '%'. Empty without a program.
std::vector<std::string> HandlerCommand(const std::string& exec, const std::string& url);
}  // namespace detail

class CqvHyperLink : public QLabel
{
    Q_OBJECT
public:
    // Style bits.
    enum : uint32_t
    {
        StyleUnderline = 0x01,        // the text is underlined
        StyleUseHover = 0x02,         // the hover colour shows while the pointer is over it
        StyleAutoSize = 0x04,         // the control is fitted to its text
        StyleDownClick = 0x08,        // followed on press (otherwise on release)
        StyleGetFocusOnClick = 0x10,  // a click gives it the focus
        StyleNoHandCursor = 0x20,     // the normal pointer stays
        StyleNoActiveColour = 0x40,   // a focused link keeps its link or visited colour
    };
    static constexpr uint32_t kDefaultStyle = StyleUnderline | StyleAutoSize | StyleGetFocusOnClick;

    // Colours are 0x00BBGGRR.
    static constexpr uint32_t kDefaultLinkColour = 0xFF0000;     // blue
    static constexpr uint32_t kDefaultActiveColour = 0x808000;   // teal
    static constexpr uint32_t kDefaultVisitedColour = 0x800080;  // purple
    static constexpr uint32_t kDefaultHoverColour = 0x0000FF;    // red

    explicit CqvHyperLink(QWidget* parent = nullptr);
    ~CqvHyperLink() override;

    // Called once the control stands in its dialog with the template's text: an empty address
    // takes the text and an empty text the address; the link font is made from the control's
    // font and the control fitted to its text.
    void PreSubclassWindow();
    bool IsAttached() const { return m_attached; }

    void SetURL(const std::string& url);
    const std::string& GetURL() const { return m_url; }
    void SetLinkText(const std::string& text);
    void SetLinkFont(const QFont& font);
    QFont GetLinkFont() const { return m_linkFont.value_or(font()); }

    void SetColours(uint32_t link, uint32_t active, uint32_t visited, uint32_t hover);
    void GetColours(uint32_t& link, uint32_t& active, uint32_t& visited, uint32_t& hover) const;

    uint32_t GetStyle() const { return m_style; }
    // The style becomes add plus the old bits not in remove; false (and no change) when a bit
    // is in both. With apply the control follows at once.
    bool ChangeStyle(uint32_t remove, uint32_t add, bool apply = true);
    // A label that is no link: no address, no underline, hover or hand cursor, no active
    // colour.
    void MakePlainLabel();
    // Fits the control to its text (only with StyleAutoSize), keeping the side or centre its
    // alignment names.
    void FitToText();

    // The colour the text shows now (0x00BBGGRR).
    uint32_t CurrentColour() const;
    bool IsVisited() const { return m_visited; }
    bool IsActive() const { return m_active; }
    bool IsHovering() const { return m_hover; }

    // Opens the address; on success the link counts as visited, on failure the warning beep
    // sounds and the error is reported.
    void FollowLink();

    // Whether the process-wide hand cursor is available (loaded on first need).
    static bool LoadHandCursor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RebuildFont();
    void ApplyFont(const QFont& font);
    void UpdateCursor();
    // Shows the colour of the current state.
    void Repaint();

    uint32_t m_linkColour = kDefaultLinkColour;
    uint32_t m_activeColour = kDefaultActiveColour;
    uint32_t m_visitedColour = kDefaultVisitedColour;
    uint32_t m_hoverColour = kDefaultHoverColour;
    bool m_active = false;
    bool m_hover = false;
    bool m_visited = false;
    uint32_t m_style = kDefaultStyle;
    std::string m_url;
    std::optional<QFont> m_linkFont;
    bool m_attached = false;
};
