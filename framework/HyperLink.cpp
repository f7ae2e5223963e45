#include "framework/HyperLink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "framework/DialogHelpers.h"
#include "platform/DesktopEntries.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

std::mutex g_linkMutex;
LinkErrorHandler g_errorHandler;
UrlOpener g_opener;
bool g_handCursorLoaded = false;

// How long the query for the default web-page program may take.
constexpr int kQueryTimeoutMs = 5000;
// How long the desktop's opener has to say whether it could open an address.
constexpr int kOpenerTimeoutMs = 5000;

QColor ToQColor(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The address's scheme in lower case ("http"), or empty when the text starts with none.
std::string SchemeOf(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2) return {};
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

bool HasControlCharacters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Runs a program found in PATH with the arguments and returns its standard output; empty when
// it is missing, fails or takes too long. On the user-interface thread the wait keeps windows
// painting but takes no input.
std::string OutputOf(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return {};
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kQueryTimeoutMs)) return {};
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kQueryTimeoutMs, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        process.waitForFinished(kQueryTimeoutMs);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return process.readAllStandardOutput().toStdString();
}

std::string Trimmed(std::string text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

// The file of a desktop entry id in the user's and the system's application folders.
std::string FindDesktopEntry(const std::string& id)
{
    std::vector<std::string> folders = {platform::DataHome()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        start = end + 1;
    }
    for (std::string folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string path = folder + "/applications/" + id;
        if (QFile::exists(QString::fromStdString(path))) return path;
    }
    return {};
}

// The Exec value of the entry's [Desktop Entry] group, with the string escapes undone.
std::string ReadExecLine(const std::string& path)
{
    const std::optional<platform::DesktopEntry> entry = platform::ReadDesktopEntry(path);
    return entry ? entry->Value("Exec") : std::string();
}

// The words of an Exec value by the desktop entry rules: blanks separate, double quotes group,
// and inside quotes a backslash escapes '"', '`', '$' and '\'. Empty when a quote is left open.
std::vector<std::string> SplitExec(const std::string& exec)
{
    std::vector<std::string> words;
    std::string word;
    bool inQuotes = false;
    bool haveWord = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                word += exec[++i];
            else if (c == '"')
                inQuotes = false;
            else
                word += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (haveWord) words.push_back(word);
            word.clear();
            haveWord = false;
        } else if (c == '"') {
            inQuotes = haveWord = true;
        } else {
            word += c;
            haveWord = true;
        }
    }
    if (inQuotes) return {};
    if (haveWord) words.push_back(word);
    return words;
}

}  // namespace

namespace detail {

// The address is put in after the value is split into words, so it is never split or read as
// codes.
std::vector<std::string> HandlerCommand(const std::string& exec, const std::string& url)
{
    std::vector<std::string> command;
    bool placed = false;
    for (const std::string& word : SplitExec(exec)) {
        std::string expanded;
        bool hadCode = false;
        for (size_t i = 0; i < word.size() && !placed; ++i) {
            if (word[i] != '%' || i + 1 >= word.size()) {
                expanded += word[i];
                continue;
            }
            const char code = word[++i];
            if (code == '%') {
                expanded += '%';
            } else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
                expanded += url;
                placed = true;
            } else {
                hadCode = true;
            }
        }
        // A word that was only a code the handler does not need goes altogether.
        if (!(hadCode && expanded.empty())) command.push_back(expanded);
        if (placed) break;
    }
    if (command.empty() || command.front().empty()) return {};
    if (!placed) command.push_back(url);
    return command;
}

}  // namespace detail

namespace {

// The user's default program for web pages, given the address.
int OpenWithHtmlHandler(const std::string& url)
{
    const std::string id = Trimmed(OutputOf("xdg-mime", {"query", "default", "text/html"}));
    if (id.empty() || id.find('/') != std::string::npos || id.size() <= 8 ||
        id.compare(id.size() - 8, 8, ".desktop") != 0)
        return kLinkNoAssociation;
    const std::string entry = FindDesktopEntry(id);
    if (entry.empty()) return kLinkNoAssociation;
    std::vector<std::string> command = detail::HandlerCommand(ReadExecLine(entry), url);
    if (command.empty()) return kLinkAssociationIncomplete;
    const std::string program = command.front();
    command.erase(command.begin());
    return platform::SpawnProgram(program, command, false, true).started ? kLinkOpened
                                                                         : kLinkFileNotFound;
}

// Hands the address to the desktop's opener (xdg-open) and waits for its verdict: empty when
// it could not be started, else its exit code, 0 also when it is still running after
// kOpenerTimeoutMs (openers that run the program themselves wait for it, so one still at work
// has handed the address on; it is left running). On the user-interface thread the wait keeps
// windows painting but takes no input.
std::optional<int> RunOpener(const std::string& url)
{
    struct Run
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        platform::SpawnResult result;
    };
    const auto run = std::make_shared<Run>();
    try {
        // The waiting thread owns its share of the state, so it may outlive this call.
        std::thread([run, url] {
            const platform::SpawnResult result =
                platform::SpawnProgram("xdg-open", {url}, true, true);
            {
                std::lock_guard lock(run->mutex);
                run->result = result;
                run->done = true;
            }
            run->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: having started the opener is all that can be known.
        if (platform::SpawnProgram("xdg-open", {url}, false, true).started) return 0;
        return std::nullopt;
    }

    const auto finished = [&run] {
        std::lock_guard lock(run->mutex);
        return run->done;
    };
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished() || clock.elapsed() >= kOpenerTimeoutMs) loop.quit();
        });
        poll.start(10);
        if (!finished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        std::unique_lock lock(run->mutex);
        run->ended.wait_for(lock, std::chrono::milliseconds(kOpenerTimeoutMs),
                            [&run] { return run->done; });
    }

    std::lock_guard lock(run->mutex);
    if (!run->done) return 0;
    if (!run->result.started) return std::nullopt;
    return run->result.exitStatus.value_or(0);
}

}  // namespace

int OpenUrl(const std::string& url, int /*showCommand*/)
{
    const std::string scheme = SchemeOf(url);
    if (scheme.empty()) return kLinkFileNotFound;
    // Links come from resources and settings; still, nothing but web pages, mail and files is
    // ever handed to the desktop, so a link can never start a program.
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file")
        return kLinkAccessDenied;
    if (HasControlCharacters(url)) return kLinkAccessDenied;
    const std::optional<int> opener = RunOpener(url);
    if (opener == 0) return kLinkOpened;
    // No opener, or one that found nothing to open the address with (exit 3 or 4) or failed
    // otherwise: the program for web pages may still take it.
    const int fallback = OpenWithHtmlHandler(url);
    if (fallback == kLinkOpened || !opener) return fallback;
    // The opener's own reason where it has one: the file it was given is not there.
    return *opener == 2 ? kLinkFileNotFound : fallback;
}

std::string LinkErrorText(int error)
{
    // The system's reasons, in its own words.
    static const std::pair<int, const char*> kReasons[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30,
         "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
         "being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
    };
    for (const auto& [code, reason] : kReasons)
        if (code == error) return std::string("Can't open link:\n\n") + reason;
    return "Can't open link:\n\nUnknown Error (" + std::to_string(error) + ") occurred.";
}

void ReportLinkError(int error, QWidget* owner)
{
    const std::string text = LinkErrorText(error);
    LinkErrorHandler handler;
    {
        std::lock_guard lock(g_linkMutex);
        handler = g_errorHandler;
    }
    if (handler) {
        handler(owner, text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    (void)ShowPlainMessageBox(owner ? owner : QApplication::activeWindow(), QMessageBox::Warning,
                              QApplication::applicationDisplayName(), QString::fromStdString(text));
}

void SetLinkErrorHandler(LinkErrorHandler handler)
{
    std::lock_guard lock(g_linkMutex);
    g_errorHandler = std::move(handler);
}

void SetUrlOpener(UrlOpener opener)
{
    std::lock_guard lock(g_linkMutex);
    g_opener = std::move(opener);
}

CqvHyperLink::CqvHyperLink(QWidget* parent) : QLabel(parent)
{
    // A link's text is never markup, and it sits at the top left of its rectangle like a
    // plain static text until its dialog says otherwise.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::TabFocus);
    Repaint();
}

CqvHyperLink::~CqvHyperLink() = default;

bool CqvHyperLink::LoadHandCursor()
{
    // The pointing hand is one of the toolkit's own shapes, so it is always there.
    g_handCursorLoaded = true;
    return g_handCursorLoaded;
}

void CqvHyperLink::PreSubclassWindow()
{
    if (m_url.empty()) m_url = text().toStdString();
    if (text().isEmpty()) setText(QString::fromStdString(m_url));
    m_attached = true;
    QFont linkFont = font();
    linkFont.setUnderline((m_style & StyleUnderline) != 0);
    ApplyFont(linkFont);
    if (!(m_style & StyleNoHandCursor)) LoadHandCursor();
    UpdateCursor();
    Repaint();
}

void CqvHyperLink::SetURL(const std::string& url)
{
    m_url = url;
    if (m_attached) FitToText();
}

void CqvHyperLink::SetLinkText(const std::string& text)
{
    setText(QString::fromStdString(text));
    if (m_attached) FitToText();
}

void CqvHyperLink::SetLinkFont(const QFont& font) { ApplyFont(font); }

void CqvHyperLink::ApplyFont(const QFont& font)
{
    m_linkFont = font;
    setFont(font);
    FitToText();
    update();
}

void CqvHyperLink::RebuildFont()
{
    QFont linkFont = GetLinkFont();
    linkFont.setUnderline((m_style & StyleUnderline) != 0);
    ApplyFont(linkFont);
}

void CqvHyperLink::SetColours(uint32_t link, uint32_t active, uint32_t visited, uint32_t hover)
{
    m_linkColour = link;
    m_activeColour = active;
    m_visitedColour = visited;
    m_hoverColour = hover;
    // The text takes the colour it is drawn in from the palette.
    Repaint();
}

void CqvHyperLink::GetColours(uint32_t& link, uint32_t& active, uint32_t& visited,
                              uint32_t& hover) const
{
    link = m_linkColour;
    active = m_activeColour;
    visited = m_visitedColour;
    hover = m_hoverColour;
}

bool CqvHyperLink::ChangeStyle(uint32_t remove, uint32_t add, bool apply)
{
    if (remove & add) return false;
    m_style = add | (m_style & ~remove);
    UpdateCursor();
    if (apply && m_attached) {
        if ((remove | add) & StyleUnderline) RebuildFont();
        if (add & StyleAutoSize) FitToText();
        if (remove & StyleUseHover) Repaint();
    }
    return true;
}

void CqvHyperLink::MakePlainLabel()
{
    SetURL(std::string());
    ChangeStyle(StyleUnderline | StyleUseHover | StyleDownClick,
                StyleNoHandCursor | StyleNoActiveColour, true);
    // A label is no stop on the way through the dialog's controls.
    setFocusPolicy(Qt::NoFocus);
    Repaint();
}

void CqvHyperLink::FitToText()
{
    if (!(m_style & StyleAutoSize)) return;
    const QSize textSize = QFontMetrics(GetLinkFont()).size(0, text());
    // The frame around the text, if any, stays around it.
    const QSize border = size() - contentsRect().size();
    const int width = textSize.width() + border.width();
    const int height = textSize.height() + border.height();
    QRect rect = geometry();
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignVCenter)
        rect = QRect(rect.left(), rect.top() + (rect.height() - height) / 2, rect.width(), height);
    else
        rect.setHeight(height);
    if (align & Qt::AlignHCenter)
        rect = QRect(rect.left() + (rect.width() - width) / 2, rect.top(), width, rect.height());
    else if (align & Qt::AlignRight)
        rect = QRect(rect.right() + 1 - width, rect.top(), width, rect.height());
    else
        rect.setWidth(width);
    setGeometry(rect);
    update();
}

uint32_t CqvHyperLink::CurrentColour() const
{
    if (m_hover && (m_style & StyleUseHover)) return m_hoverColour;
    if ((m_style & StyleNoActiveColour) || !m_active)
        return m_visited ? m_visitedColour : m_linkColour;
    return m_activeColour;
}

void CqvHyperLink::Repaint()
{
    const QColor colour = ToQColor(CurrentColour());
    QPalette colours = palette();
    // Disabled text keeps the toolkit's greyed colour.
    if (colours.color(QPalette::Active, QPalette::WindowText) != colour ||
        colours.color(QPalette::Inactive, QPalette::WindowText) != colour) {
        colours.setColor(QPalette::Active, QPalette::WindowText, colour);
        colours.setColor(QPalette::Inactive, QPalette::WindowText, colour);
        setPalette(colours);
    }
    update();
}

void CqvHyperLink::UpdateCursor()
{
    if (g_handCursorLoaded && !(m_style & StyleNoHandCursor))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void CqvHyperLink::FollowLink()
{
    if (m_url.empty()) return;
    UrlOpener opener;
    {
        std::lock_guard lock(g_linkMutex);
        opener = g_opener;
    }
    // Opening waits for the desktop's opener while windows go on painting, and the window
    // holding the link may close meanwhile: the address is our own copy.
    const QPointer<CqvHyperLink> self(this);
    const std::string url = m_url;
    const int result = opener ? opener(url, SW_SHOWNORMAL) : OpenUrl(url, SW_SHOWNORMAL);
    if (!self) {
        if (result <= 32) ReportLinkError(result, nullptr);
        return;
    }
    if (result > 32) {
        m_visited = true;
        Repaint();
        return;
    }
    QApplication::beep();
    ReportLinkError(result, window());
}

void CqvHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    const QPointer<CqvHyperLink> self(this);
    if (m_style & StyleGetFocusOnClick) setFocus(Qt::MouseFocusReason);
    if (m_style & StyleDownClick) FollowLink();
    // The error message may have closed the dialog that held the link.
    if (!self) return;
    m_active = true;
    Repaint();
    event->accept();
}

void CqvHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    if (m_active && !(m_style & StyleDownClick)) FollowLink();
    event->accept();
}

void CqvHyperLink::enterEvent(QEnterEvent* event)
{
    if (!m_hover) {
        m_hover = true;
        Repaint();
    }
    QLabel::enterEvent(event);
}

void CqvHyperLink::leaveEvent(QEvent* event)
{
    if (m_hover) {
        m_hover = false;
        Repaint();
    }
    QLabel::leaveEvent(event);
}

void CqvHyperLink::focusInEvent(QFocusEvent* event)
{
    m_active = true;
    Repaint();
    QLabel::focusInEvent(event);
}

void CqvHyperLink::focusOutEvent(QFocusEvent* event)
{
    m_hover = false;
    m_active = false;
    Repaint();
    QLabel::focusOutEvent(event);
}

void CqvHyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        FollowLink();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CqvHyperLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) Repaint();
}
