// The gallery's HTML: the shared page frame, navigation bars, user templates, picture cells and
// captions, the slideshow script, and the index and picture pages built from them.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <iterator>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "playback/VideoInfo.h"
#include "main/metadata/ExifInfo.h"
#include "main/publishing/WebGalleryEscape.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace {

// Templates larger than this are not web pages anyone wrote by hand.
constexpr std::streamoff kMaxTemplateBytes = 4 << 20;

// The Transitional document type allows the presentational markup the pages rely on, such as
// align, bgcolor and the link target. Used by generated pages only; a user template brings its
// own.
const char kDocType[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
    "\"http://www.w3.org/TR/html4/loose.dtd\">\n";
// The script body sits inside an HTML comment so that a browser without scripting does not show it
// as text. Whatever opens with this must close with kScriptEnd.
const char kScriptStart[] = "<script language=\"JavaScript\" type=\"text/javascript\"><!--\n";
// The leading slashes hide the end of the HTML comment from the script engine, which would
// otherwise try to parse it.
const char kScriptEnd[] = "//--></script>\n";

// The attribute escaping has to come last, as it must cover whatever UrlPath returns. Meant for
// file paths; a complete address such as the home link goes through HtmlAttribute alone.
std::string Href(const std::string& relative) { return HtmlAttribute(UrlPath(relative)); }

// A value outside 0 to 2 gives no attribute, which leaves the table to the browser's default and
// the tag still well formed.
std::string AlignAttribute(int alignment)
{
    switch (alignment) {
        case 0:
            return "align=\"left\"";
        case 1:
            return "align=\"center\"";
        case 2:
            return "align=\"right\"";
        default:
            return {};
    }
}

// The start of a bar cell after what the bar holds so far (state 0 nothing, 1 buttons, 2 list
// or position); the list and the position go on a row of their own below the buttons.
std::string BarCellStart(int& state)
{
    // State 0 opens a cell in the bar's first row. State 1 closes the button row and opens a
    // second one; its colspan of 10 is more than the seven buttons a picture page can have. State
    // 2 stays in the open cell and only adds two blanks.
    const char* start = state == 0   ? "<td>"
                        : state == 1 ? "</tr>\n<tr>\n<td align=\"center\" colspan=\"10\">"
                                     : "&nbsp;&nbsp;";
    // From here on the cell is open: FinishBar closes it when it sees state 2, so the caller must
    // not.
    state = 2;
    return start;
}

// The name becomes both the control's name and a script identifier and is not escaped, so it has
// to be a plain identifier. The callers end it in 1 and rename it in the copy of the bar at the
// bottom of the page. A selected index outside the list marks no option.
std::string SelectList(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& options,
                       int selected)
{
    std::string list = "<select name=\"" + name + "\" onChange=\"window.location.href=" + name +
                       ".options[" + name + ".selectedIndex].value;\">\n";
    for (size_t i = 0; i < options.size(); ++i)
        list += "<option value=\"" + Href(options[i].first) + "\"" +
                (static_cast<int>(i) == selected ? " selected" : "") + ">" +
                HtmlText(options[i].second) + "</option>\n";
    return list + "</select>";
}

// The home address as a link may use it: one whose scheme runs a script when followed
// ("javascript:", "vbscript:", "data:") gives none, since a layout file may come from anyone and
// the gallery's visitors would run it. Browsers skip blanks and control characters inside the
// scheme, so they are skipped here too.
std::string HomeLink(const std::string& address)
{
    std::string scheme;
    for (const unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F) continue;
        if (c == ':') break;
        // A character that no scheme can contain came before any colon, so this is a relative
        // address: "/a:b" is returned at its first character.
        if (!std::isalpha(c) && !std::isdigit(c) && c != '+' && c != '-' && c != '.')
            return address;
        scheme += static_cast<char>(std::tolower(c));
    }
    if (scheme == "javascript" || scheme == "vbscript" || scheme == "data") return {};
    return address;
}

// The text is escaped before the line breaks are put in; the other way round the br tags would be
// escaped too and show up as text.
std::string CommentHtml(const std::string& comment)
{
    std::string text = HtmlText(comment);
    ReplaceAll(text, "\r\n", "<br>");
    return text;
}

}  // namespace

// Opens the page and leaves the body and an outer table cell open; WritePageEnd, or the end of
// WriteImagePages, must close them. The title argument goes into the title tag only, while the
// heading shows the gallery's title. nextPage matters only with slideshow on.
void CWebGalleryGenerator::WritePageHeader(std::string& out, const std::string& title, bool isIndex,
                                           bool slideshow, const std::string& nextPage)
{
    out += kDocType;
    out += "<html>\n<head>\n";
    out += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
           HtmlAttribute(m_charset) + "\">\n";
    out += "<meta name=\"GENERATOR\" content=\"" + HtmlAttribute(m_generatorText) + "\">\n";
    // Placed in the head so that its functions exist before the body's slideshow button and start
    // call refer to them.
    if (slideshow) WriteSlideshowScript(out, nextPage);
    out += "<title>" + HtmlText(title) + "</title>\n</head>\n";
    out += "<body bgcolor=\"" + HtmlAttribute(m_settings.backgroundColor) + "\" text=\"" +
           HtmlAttribute(m_settings.textColor) + "\" link=\"" +
           HtmlAttribute(m_settings.linkColor) + "\" alink=\"" +
           HtmlAttribute(m_settings.activeLinkColor) + "\" vlink=\"" +
           HtmlAttribute(m_settings.visitedLinkColor) + "\">\n\n";
    out += "<!-- This page was generated with the lumbra Web Gallery Wizard -->\n";
    out += std::string("<!-- For more information go to: ") + kProductWebPage + " -->\n\n";
    // Everything on the page goes into this one cell, which is how the alignment setting moves the
    // page's contents as a block.
    out += "<table " +
           AlignAttribute(isIndex ? m_settings.indexAlignment : m_settings.pageAlignment) +
           "><tr><td align=\"center\">\n";
    // The showTitle switch works for index pages only; a picture page has the heading regardless.
    if (!isIndex || m_settings.showTitle) out += "<h3>" + HtmlText(m_settings.title) + "</h3>\n";
}

// Closes what WritePageHeader left open, so the two must change together. Picture pages write the
// same tags themselves, because their start call has to go in before the body ends.
void CWebGalleryGenerator::WritePageEnd(std::string& out) const
{
    out += "</td></tr></table>\n</body>\n</html>\n";
}

// The link is only escaped for HTML here, so the caller must pass file paths through UrlPath
// first. A home address is passed as it stands.
void CWebGalleryGenerator::WriteNavButton(std::string& bar, const std::string& label,
                                          const std::string& picture, const std::string& link,
                                          bool slide)
{
    std::string target = link;
    // The script in a picture page looks for this "?slide=" ending and switches it between on and
    // off, which carries a stopped show over to the page the button leads to.
    if (slide && m_settings.slideshow) target += "?slide=on";
    // Whatever the address holds (a home address comes from the user or from a layout file),
    // it stays inside the attribute.
    bar += "<td><a href=\"" + HtmlAttribute(target) + "\">";
    AppendButtonFace(bar, label, picture);
}

// Calls a function that WriteSlideshowScript defines. PictureBar adds the button under the same
// IsSlideshowPicture test by which WriteImagePages writes the script, so button and function come
// together.
void CWebGalleryGenerator::WriteSlideshowButton(std::string& bar, const std::string& label,
                                                const std::string& picture)
{
    bar += "<td><a href=\"#\" onclick=\"qv_onstartstop();\">";
    AppendButtonFace(bar, label, picture);
}

// Ends the cell and the link that the caller has opened; it must follow directly after the opening
// of both.
void CWebGalleryGenerator::AppendButtonFace(std::string& bar, const std::string& label,
                                            const std::string& picture)
{
    // Only a readable picture is copied into the gallery; anything else shows the label.
    const bool usePicture = !picture.empty() && NavigationPictureHeader(picture).width > 0;
    if (usePicture)
        bar += "<img src=\"" + Href(CopyProp(picture, true)) + "\" alt=\"" + HtmlAttribute(label) +
               "\" border=\"0\">";
    else
        bar += HtmlText(label);
    bar += "</a></td>\n";
}

// Keeps the result by path, including one without a size, so that a missing or unreadable button
// picture is not read again for each page. Needs m_loader to be set.
CqvImageHeader CWebGalleryGenerator::NavigationPictureHeader(const std::string& picture)
{
    const auto found = m_navigationHeaders.find(picture);
    if (found != m_navigationHeaders.end()) return found->second;
    return m_navigationHeaders[picture] = m_loader->ReadHeader(picture);
}

// Fills the place of a step that is not available with a spacer as large as its picture, so the
// other buttons keep their places from page to page. Without a picture, or with an unreadable one,
// the size asked for is 0 by 0.
void CWebGalleryGenerator::WriteSpacerCell(std::string& bar, const std::string& picture)
{
    CqvImageHeader header;
    if (!picture.empty()) header = NavigationPictureHeader(picture);
    const bool sized = header.width > 0 && header.height > 0;
    bar += "<td>" + MakeSpacer(sized ? header.width : 0, sized ? header.height : 0) + "</td>\n";
}

std::string CWebGalleryGenerator::FinishBar(std::string bar, int state) const
{
    // Nothing was added, so the table start that the caller wrote is dropped as well and the page
    // gets no empty table.
    if (state == 0) return {};
    // Buttons close their own cells; only the list and the position leave one open.
    if (state == 2) bar += "</td>\n";
    return bar + "</tr></table>\n";
}

void CWebGalleryGenerator::AppendHomeButton(std::string& bar, int& state,
                                            const NavigationBarSettings& nav)
{
    using N = NavigationBarSettings;
    // HomeLink's result is what gets tested and written, so an address it refuses leaves out the
    // button just as an empty one does.
    const std::string home = HomeLink(m_settings.homeUrl);
    if (!nav.flags[N::Home] || home.empty()) return;
    WriteNavButton(bar, nav.labels[N::HomeLabel], nav.images[0], home, false);
    state = 1;
}

// Position counts from 0. At position 0 of 3, First and Prev are not available, Next leads to 1
// and Last to 2. With slide on, the links carry the slideshow state.
void CWebGalleryGenerator::AppendSteps(std::string& bar, int& state,
                                       const NavigationBarSettings& nav, int position, int count,
                                       const std::function<std::string(int)>& address, bool slide)
{
    using N = NavigationBarSettings;
    // The image numbers are fixed places in the settings' picture list: 0 is Home, 1 the
    // slideshow, 2 the index and 3 to 6 these steps. At an end of the list a target can be out of
    // range (Prev at position 0 gives -1), so it may be used only when available is true.
    const struct
    {
        int flag, label, image;
        bool available;
        int target;
    } steps[] = {
        {N::First, N::FirstLabel, 3, position > 0, 0},
        {N::Prev, N::PrevLabel, 4, position > 0, position - 1},
        {N::Next, N::NextLabel, 5, position < count - 1, position + 1},
        {N::Last, N::LastLabel, 6, position < count - 1, count - 1},
    };
    for (const auto& step : steps) {
        if (!nav.flags[step.flag]) continue;
        if (step.available)
            WriteNavButton(bar, nav.labels[step.label], nav.images[step.image],
                           UrlPath(address(step.target)), slide);
        else if (nav.placeholder)
            WriteSpacerCell(bar, nav.images[step.image]);
        // Set even when an unavailable step left no cell, so the list and position go to the
        // second row on the first and last page as on those between.
        state = 1;
    }
}

// The list comes first, then the position, both in one cell when both are on. The options also
// supply the total, so callers must fill them even if the list is switched off. Position 2 of 10
// options is written as 3, the label, 10.
void CWebGalleryGenerator::AppendListAndPosition(
    std::string& bar, int& state, const NavigationBarSettings& nav, const std::string& listName,
    const std::vector<std::pair<std::string, std::string>>& options, int position) const
{
    using N = NavigationBarSettings;
    if (nav.flags[N::List]) {
        bar += BarCellStart(state);
        bar += SelectList(listName, options, position);
    }
    if (nav.flags[N::Pos]) {
        bar += BarCellStart(state);
        bar += std::to_string(position + 1) + " " + HtmlText(nav.labels[N::PosLabel]) + " " +
               std::to_string(options.size());
    }
}

// Index pages count from 1 but the steps from 0, so page - 1 goes in and the address function adds
// the 1 again. On page 2 of 3 the position is 1: Prev leads to target 0, which is page 1, and Next
// to target 2, which is page 3.
std::string CWebGalleryGenerator::IndexBar(int page, int pageCount)
{
    const NavigationBarSettings& nav = m_settings.indexNavigation;
    std::string bar = "<table border=\"0\"><tr>\n";
    int state = 0;
    AppendHomeButton(bar, state, nav);
    // With one index page the bar holds at most Home.
    if (pageCount > 1) {
        const auto address = [this](int n) { return GetIndexPagePath(n + 1, true); };
        AppendSteps(bar, state, nav, page - 1, pageCount, address, false);
        std::vector<std::pair<std::string, std::string>> options;
        for (int n = 0; n < pageCount; ++n)
            options.emplace_back(address(n), "Index " + std::to_string(n + 1));
        AppendListAndPosition(bar, state, nav, "indexlist1", options, page - 1);
    }
    return FinishBar(bar, state);
}

// The order of the calls is the order of the cells: Home, slideshow, index, the steps, then the
// list and position. The option list is built anew for each page, so the work of a run grows with
// the square of the number of pictures.
std::string CWebGalleryGenerator::PictureBar(int picture)
{
    const NavigationBarSettings& nav = m_settings.pageNavigation;
    using N = NavigationBarSettings;
    const int count = static_cast<int>(m_files.size());
    std::string bar = "<table border=\"0\"><tr>\n";
    int state = 0;
    AppendHomeButton(bar, state, nav);
    if (nav.flags[N::Slide] && IsSlideshowPicture(picture)) {
        WriteSlideshowButton(bar, nav.labels[N::SlideLabel], nav.images[1]);
        state = 1;
    }
    // Index type 0 leaves out links to index pages. Otherwise the number of pages needed for the
    // pictures up to and including this one is the number of the page it is on: with 4 to a page,
    // picture 4 is the fifth and leads to page 2.
    if (nav.flags[N::Index] && m_settings.indexType != 0) {
        WriteNavButton(bar, nav.labels[N::IndexLabel], nav.images[2],
                       UrlPath(GetIndexPagePath(GetPageCount(picture + 1), true)), false);
        state = 1;
    }
    const auto address = [this](int p) { return GetPicturePagePath(p, true); };
    AppendSteps(bar, state, nav, picture, count, address, true);
    std::vector<std::pair<std::string, std::string>> options;
    for (int i = 0; i < count; ++i) options.emplace_back(address(i), GetFileName(m_files[i]));
    AppendListAndPosition(bar, state, nav, "imagelist1", options, picture);
    return FinishBar(bar, state);
}

// Only the first placeholder counts, and it has to stand on one line in exactly this case.
// "<td><lumbraImage></td>" puts "<td>" into first and "</td>" into second. Without a placeholder
// the whole template ends up in first, and the gallery's part follows after it.
void CWebGalleryGenerator::ApplyHtmlTemplate(const std::string& path,
                                             const std::string& placeholder, std::string& first,
                                             std::string& second) const
{
    // Cleared before the read, so a template that cannot be read yields two empty parts and no
    // remains of earlier text.
    first.clear();
    second.clear();
    const std::optional<std::string> contents =
        platform::ReadFileContents(path, static_cast<uint64_t>(kMaxTemplateBytes));
    if (!contents) return;
    const std::string& text = *contents;
    bool found = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // For a last line without a line end this goes one past the text, which ends the loop.
        start = end + 1;
        const size_t at = found ? std::string::npos : line.find(placeholder);
        if (at != std::string::npos) {
            found = true;
            first += line.substr(0, at);
            second += line.substr(at + placeholder.size()) + "\n";
        } else {
            (found ? second : first) += line + "\n";
        }
    }
    // Done after the split, so a gallery title that happens to contain the placeholder cannot move
    // the split. The character set name is replaced wherever it occurs, in any case.
    for (std::string* part : {&first, &second}) {
        ReplaceAllNoCase(*part, "<lumbraTitle>", HtmlText(m_settings.title));
        ReplaceAllNoCase(*part, "iso-8859-1", HtmlAttribute(m_charset));
    }
}

// Writes one of two sets of functions with the same names: a running countdown when there is a
// next page, or stand-still versions when there is none. The button and the start call therefore
// work on both kinds of page. User texts go into single-quoted script strings and must pass
// through JsString.
void CWebGalleryGenerator::WriteSlideshowScript(std::string& out, const std::string& nextPage) const
{
    const std::string stopped = JsString(m_settings.stoppedText);
    out += kScriptStart;
    // Lets the show start on load without replacing a load handler the page already has, as a
    // template may. An existing handler moves to slot 0 of a list and SafeOnload then runs the
    // list in order.
    out +=
        "var gSafeOnload = new Array();\n"
        "function SafeAddOnload(f) {\n"
        "var isMac = (navigator.appVersion.indexOf(\"Mac\")!=-1) ? true : false;\n"
        "var IEmac = ((document.all)&&(isMac)) ? true : false;\n"
        "var IE4 = ((document.all)&&(navigator.appVersion.indexOf(\"MSIE 4.\")!=-1)) ? true : "
        "false;\n"
        "if (IEmac && IE4) { window.onload = SafeOnload;\tgSafeOnload[gSafeOnload.length] = f; "
        "}\n"
        "else if (window.onload)\t{ if (window.onload != SafeOnload) { gSafeOnload[0] = "
        "window.onload; window.onload = SafeOnload; } gSafeOnload[gSafeOnload.length] = f; }\n"
        "else window.onload = f; }\n"
        "function SafeOnload() {\tfor (var i=0;i<gSafeOnload.length;i++) gSafeOnload[i](); }\n";
    // With the status line off the function still has to exist, because the rest of the script
    // calls it without asking.
    if (m_settings.statusLine)
        out +=
            "var qv_prevStatus = '';\n"
            "function qv_setstatus(text) { if (qv_prevStatus == '') window.status = text; else "
            "qv_prevStatus = text; }\n";
    else
        out += "function qv_setstatus(text) { }\n";
    if (!nextPage.empty()) {
        // Only an address with "slide=off" starts the page stopped; one without the parameter,
        // such as a link from an index page, starts the show.
        out += "var qv_isRunning = (location.href.indexOf(\"slide=off\") == -1) ? true : false;\n";
        // Counted down once a second while the show runs. A delay of 5 goes through 4, 3, 2 and 1
        // and changes page at 0, five seconds after the start; while stopped, the remaining time
        // is kept.
        out += "var qv_timeLeft = " + std::to_string(m_settings.delay) + ";\n";
        // Rewrites the ending of each link that has one; 7 is the length of "?slide=". Links
        // without it, such as Home and the index, stay as they are.
        out +=
            "function qv_enableslide(onoff) { for (var i=0; i < document.links.length; ++i) { "
            "var link = document.links[i].href; var pos = link.indexOf(\"?slide=\"); if (pos "
            "!= -1) { link = link.substr(0, pos+7).concat(onoff?\"on\":\"off\"); "
            "document.links[i].href = link; } } }\n";
        out +=
            "function qv_onstartstop() { qv_isRunning = !qv_isRunning; "
            "qv_enableslide(qv_isRunning); if (!qv_isRunning) { qv_setstatus('" +
            stopped + "'); } }\n";
        // The first "%%" marks where the seconds go: "Next in %% s" becomes 'Next in ' + left + '
        // s'. An empty part before or after is left out together with its plus sign, and a text
        // without the mark is shown unchanged.
        const std::string& countdown = m_settings.countdownText;
        const size_t mark = countdown.find("%%");
        if (mark == std::string::npos) {
            out += "function qv_countdown(left) { qv_setstatus('" + JsString(countdown) + "'); }\n";
        } else {
            const std::string before = countdown.substr(0, mark);
            const std::string after = countdown.substr(mark + 2);
            out += "function qv_countdown(left) { qv_setstatus(" +
                   (before.empty() ? std::string() : "'" + JsString(before) + "' + ") + "left" +
                   (after.empty() ? std::string() : " + '" + JsString(after) + "'") + "); }\n";
        }
        // The timer sets itself again even while the show is stopped; otherwise pressing the
        // button a second time could not resume it.
        out +=
            "function qv_ontimer() { if (qv_isRunning) { if (--qv_timeLeft<=0) "
            "document.location = '" +
            JsString(UrlPath(nextPage)) +
            "'; else qv_countdown(qv_timeLeft); } setTimeout('qv_ontimer()',1000); }\n";
        // The links are matched to the state first, so a page opened with "slide=off" passes that
        // on from the beginning.
        out +=
            "function qv_start() { qv_enableslide(qv_isRunning); "
            "setTimeout('qv_ontimer()',1000); qv_updatestatus(); }\n";
    } else {
        // qv_timeLeft is not defined here. That works because qv_isRunning starts false and
        // nothing in this set turns it on, so the status update does not reach the countdown.
        out +=
            "var qv_isRunning = false;\n"
            "function qv_onstartstop() { }\n"
            "function qv_countdown(left) { }\n"
            "function qv_start() { qv_updatestatus(); }\n";
    }
    // Repeats every tenth of a second, so the text comes back soon after the browser has shown
    // something else in the status line.
    out += "function qv_updatestatus() { { if (!qv_isRunning) qv_setstatus('" + stopped +
           "'); else qv_countdown(qv_timeLeft); } setTimeout('qv_updatestatus()', 100); }\n";
    out += kScriptEnd;
}

// The size and dimensions are those of the picture written to the gallery, while the name and the
// EXIF details come from the source. The pictures must therefore be written before the pages. A
// type outside 1 to 6 adds nothing.
void CWebGalleryGenerator::WriteCaption(std::string& out, int picture, bool /*indexMode*/,
                                        const CaptionSettings& caption)
{
    if (caption.type <= 0 || caption.type > 6) return;
    const std::string& source = m_files[picture];
    const std::string name = HtmlText(GetFileName(source));
    const std::string written = GetImagePath(picture, false);
    std::string sizeText;
    struct stat info
    {
    };
    // If the output file is not there the size stays empty, and the captions below leave it out
    // with its line break.
    if (::stat(written.c_str(), &info) == 0) {
        char text[32];
        // Rounds to one decimal: 123456 bytes are 120.5625 KB and give "120.6 KB", while 2048
        // bytes give "2 KB", as the format drops trailing zeros.
        std::snprintf(text, sizeof text, "%g KB",
                      std::round(static_cast<double>(info.st_size) / 1024.0 * 10.0) / 10.0);
        sizeText = text;
    }
    std::string dimensions;
    if (!IsVideoFile(source)) {
        const CqvImageHeader header = WrittenHeader(written);
        if (header.width > 0 && header.height > 0)
            dimensions = std::to_string(header.width) + "x" + std::to_string(header.height);
    }
    CExifInfo exif;
    // Only types 4 to 6 use EXIF details, so the source is not opened for the others.
    const bool hasExif = caption.type >= 4 && exif.Load(source);
    const std::string comment = hasExif ? exif.ExifFile().GetUserComment() : std::string();

    std::string text;
    switch (caption.type) {
        case 1:
            text = name;
            break;
        case 2:
            text = name + (sizeText.empty() ? "" : "<br>" + sizeText);
            break;
        case 3:
            text = name + (dimensions.empty() ? "" : "<br>" + dimensions);
            break;
        case 4:
            text = name + (comment.empty() ? "" : "<br>" + CommentHtml(comment));
            break;
        case 5:
            // The comment replaces the name here; the name is the fallback that keeps the caption
            // from being empty.
            text = comment.empty() ? name : CommentHtml(comment);
            break;
        case 6: {
            using C = CaptionSettings;
            // Covers both a source without EXIF data and a single missing detail; each gives an
            // empty text, which the loop below skips.
            const auto value = [&](const ExifTagInfo* line) {
                return hasExif && line ? HtmlText(line->value) : std::string();
            };
            // The order must match that of caption.items, as one index serves both. Each value is
            // already HTML here, so the loop must not escape it again; a new entry has to be
            // escaped where it is added.
            const std::pair<uint32_t, std::string> items[C::ItemCount] = {
                {IDS_RESIZE_FILE_COLUMN, name},
                {IDS_RESIZE_FILE_SIZE_COLUMN, sizeText},
                {IDS_RESIZE_DIMENSIONS_COLUMN, dimensions},
                {IDS_DETAILS_CREATED, value(exif.DateTimeOriginal())},
                {IDS_OSD_COMMENT, comment.empty() ? std::string() : CommentHtml(comment)},
                {IDS_TIP_FOCAL_LENGTH, value(exif.FocalLength())},
                {IDS_TIP_EXPOSURE_TIME, value(exif.ExposureTime())},
                {IDS_TIP_EXPOSURE_BIAS, value(exif.ExposureBias())},
                {IDS_TIP_APERTURE, value(exif.FNumber())},
                {IDS_TIP_WHITE_BALANCE, value(exif.LightSource())},
                {IDS_TIP_FLASH, value(exif.Flash())},
                {IDS_TIP_ISO, value(exif.IsoSpeed())},
            };
            for (int i = 0; i < C::ItemCount; ++i) {
                if (!caption.items[i] || items[i].second.empty()) continue;
                // The break goes in only once something has been written, so skipped entries leave
                // no blank lines.
                if (!text.empty()) text += "<br>\n\t";
                text += HtmlText(LoadResString(items[i].first)) + ": " + items[i].second;
            }
            break;
        }
        default:
            break;
    }
    out += caption.small ? "<small>" + text + "</small>" : text;
}

// Positions 0 and 1 put the caption above and below the picture, 2 and 3 to its left and right.
// The side positions need a table of one row with two cells, the others a paragraph. The opening,
// middle and closing pieces all depend on the table flag and must stay in step.
void CWebGalleryGenerator::WritePictureCell(std::string& out, int picture, bool indexMode)
{
    const CaptionSettings& caption = indexMode ? m_settings.indexCaption : m_settings.pageCaption;
    const bool captioned = caption.type != 0;
    const bool table = captioned && (caption.position == 2 || caption.position == 3);
    const std::string separator = indexMode ? "<br>" : "</p><p>";
    const std::string thumb = GetThumbnailPath(picture, true, false);
    const std::string inactive = GetThumbnailPath(picture, true, true);
    // With the rollover on, an index page starts with the inactive thumbnail, and the mouse
    // handlers below swap in the other one.
    const std::string src = !indexMode                 ? GetImagePath(picture, true)
                            : m_settings.rollover != 0 ? inactive
                                                       : thumb;
    const std::string id = GetThumbnailId(picture);
    const int count = static_cast<int>(m_files.size());

    out += table ? std::string("<table border=\"0\"><tr><td") +
                       (caption.position == 2 ? " align=\"right\"" : "") + ">"
                 : "<p>";
    if (captioned && (caption.position == 0 || caption.position == 2)) {
        WriteCaption(out, picture, indexMode, caption);
        out += table ? "</td><td>" : separator;
    }
    bool link = false;
    if (indexMode) {
        out += "<a href=\"" + Href(GetPicturePagePath(picture, true)) + "\"";
        // With an index type other than 1 the picture page opens in the frame of this name and the
        // index stays visible.
        if (m_settings.indexType != 1) out += " target=\"frmimg\"";
        // The path passes three layers, innermost first: address, script string, attribute. The id
        // is also written as the img tag's name below, which is how the handlers reach the
        // picture.
        if (m_settings.rollover != 0)
            out += " onMouseOver=\"" + id + ".src='" + HtmlAttribute(JsString(UrlPath(thumb))) +
                   "';\" onMouseOut=\"" + id + ".src='" +
                   HtmlAttribute(JsString(UrlPath(inactive))) + "';\"";
        out += ">";
        link = true;
    } else if (m_settings.pictureLink == 1) {
        // The remainder leads from the last picture back to the first: picture 4 of 5 gives 5 % 5
        // = 0. The page's script turns the ending to off when the show is stopped.
        out +=
            "<a href=\"" + Href(GetPicturePagePath((picture + 1) % count, true)) + "?slide=on\">";
        link = true;
    } else if (m_settings.pictureLink == 2 && m_settings.indexType != 0) {
        out += "<a href=\"" + Href(GetIndexPagePath(GetPageCount(picture + 1), true)) + "\">";
        link = true;
    } else if (m_settings.pictureLink == 3 && !HomeLink(m_settings.homeUrl).empty()) {
        // Reached only for an address that HomeLink accepts; otherwise the picture is written
        // without a link.
        out += "<a href=\"" + HtmlAttribute(HomeLink(m_settings.homeUrl)) + "\">";
        link = true;
    }

    const std::string& source = m_files[picture];
    // Players are for picture pages only. On an index page a movie goes to the else branch and is
    // shown by its thumbnail, like a picture.
    if (!indexMode && IsVideoFile(source)) {
        int w = 0, h = 0;
        (void)GetVideoSize(source, w, h);
        const std::string address = Href(GetImagePath(picture, true));
        if (GetFileExtLower(source) == ".mov") {
            // The player is 16 higher than the movie, so a height of 240 gives 256. The object and
            // the embed tag inside it must get the same size.
            const std::string height = std::to_string(h + 16);
            // The embed tag is nested for browsers that do not know the object's class and fall
            // back to what it contains, so the address and options are given twice.
            out += "<object classid=\"clsid:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B\" width=\"" +
                   std::to_string(w) + "\" height=\"" + height + "\"\n";
            out += "codebase=\"https://www.apple.com/qtactivex/qtplugin.cab\">\n";
            out += "<param name=\"src\" value=\"" + address + "\"/>\n";
            out += "<param name=\"autoplay\" value=\"true\"/>\n";
            out += "<param name=\"controller\" value=\"true\"/>\n";
            out += "<embed src=\"" + address + "\" width=\"" + std::to_string(w) + "\" height=\"" +
                   height +
                   "\" autoplay=\"true\" controller=\"true\" "
                   "pluginspace=\"https://www.apple.com/quicktime/\">\n";
            out += "</object>\n";
        } else {
            const std::string file = Href(GetOutputName(picture));
            const std::string width = std::to_string(w), height = std::to_string(h + 69);
            out += "<object id=\"MediaPlayer\" width=" + width + " height=" + height + "\n";
            out += "classid=\"CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95\"\n";
            out += "standby=\"Loading Microsoft&reg; Windows&reg; Media Player components...\"\n";
            out += "type=\"application/x-oleobject\"\n";
            out +=
                "codebase=\"https://activex.microsoft.com/activex/controls/mplayer/en/"
                "nsmp2inf.cab#Version=6,4,7,1112\">\n";
            out += "<PARAM NAME=\"filename\" VALUE=\"" + file + "\">\n";
            out +=
                "<PARAM NAME=\"autoStart\" VALUE=\"true\"> <PARAM NAME=\"showControls\" "
                "VALUE=\"true\">\n";
            out +=
                "<param name=\"ShowStatusBar\" value=\"true\"> <PARAM NAME=\"Autorewind\" "
                "VALUE=\"true\">\n";
            out += "<PARAM NAME=\"ShowDisplay\" VALUE=\"false\">\n";
            out += "<EMBED SRC=\"" + file + "\" WIDTH=" + width + " HEIGHT=" + height +
                   " type=\"application/x-mplayer2\" name=MediaPlayer autostart=1 showcontrols=1 "
                   "showstatusbar=1 autorewind=1 showdisplay=0>\n";
            out += "</EMBED></OBJECT>\n";
        }
    } else {
        // The size is read through the file path while the tag gets the relative address. On an
        // index page it is the normal thumbnail's size even when the inactive one is shown, so the
        // two must be equally large or the swap would distort one.
        const CqvImageHeader header = WrittenHeader(
            indexMode ? GetThumbnailPath(picture, false, false) : GetImagePath(picture, false));
        out += "<img src=\"" + Href(src) + "\"";
        // An unknown size leaves out the attributes, and the browser then uses the picture's own
        // size.
        if (header.width > 0 && header.height > 0)
            out += " width=\"" + std::to_string(header.width) + "\" height=\"" +
                   std::to_string(header.height) + "\"";
        out += " alt=\"" + HtmlAttribute(GetFileName(source)) + "\"";
        if (indexMode) out += " name=\"" + id + "\"";
        out += " border=\"0\">";
    }
    // One flag covers all the link kinds above; a branch that opens a link without setting it
    // would leave the anchor open for the rest of the page.
    if (link) out += "</a>";
    out += table ? "</td>" : separator;
    if (captioned && caption.position == 3) out += "<td align=\"left\">";
    if (captioned && (caption.position == 1 || caption.position == 3)) {
        WriteCaption(out, picture, indexMode, caption);
        if (table) out += "</td>";
    }
    out += table ? "</tr></table>" : "</p>";
}

// Cells is the number in a row still open, 0 when the last row is complete. A short row is filled
// up only below a full one: with 4 columns, 2 full rows and 1 cell, three blanks are added, while
// a single short row stays short.
void CWebGalleryGenerator::CloseThumbnailTable(std::string& out, int cells, int rows) const
{
    if (cells > 0) {
        if (rows > 0)
            for (int j = cells; j < m_settings.columns; ++j) out += "<td>&nbsp;</td>";
        out += "</tr>\n";
    }
    out += "</table>\n";
}

// Fills the pages in one pass over the pictures: a page opens when a picture needs one, closes
// when its rows are full, and the last is closed after the loop. An empty list writes no page and
// counts as success.
bool CWebGalleryGenerator::WriteIndexPages()
{
    m_prompts.SetProgressText(LoadResString(IDS_GALLERY_WRITING_INDEX_PAGES));
    const std::string spacer = MakeSpacer(10, 10);
    std::string first, second;
    if (m_indexTemplateOn)
        ApplyHtmlTemplate(m_settings.indexTemplate, "<lumbraIndex>", first, second);
    const int count = static_cast<int>(m_files.size());
    const int pageCount = GetPageCount(count);
    // Columns and rows of at least 1 keep the tests below reachable; with 0, the counter would
    // pass the limit without meeting it.
    const int columns = std::max(1, m_settings.columns);
    const int rows = std::max(1, m_settings.rows);
    const NavigationBarSettings& nav = m_settings.indexNavigation;
    using N = NavigationBarSettings;

    int page = 0, column = 0, rowCount = 0;
    bool open = false;
    bool writable = false;
    std::string path, out, bar;
    // Ends the page in out: table, lower bar, template rest or page end, then the write. False
    // ends the run, after a failed write or on Cancel. Cancel is asked last, so a page that was
    // already built is still written.
    const auto endPage = [&](bool listEnds) {
        CloseThumbnailTable(out, column, rowCount);
        if (nav.flags[N::Bottom]) {
            std::string bottom = bar;
            // The list's script finds its control by name, and two controls of one name would make
            // that name ambiguous, so the lower copy gets another.
            ReplaceAll(bottom, "indexlist1", "indexlist2");
            out += spacer + "\n" + bottom;
            if (listEnds) out += "\n";
        }
        if (m_indexTemplateOn)
            out += second;
        else
            WritePageEnd(out);
        // Tells the loop that the next picture has to open a new page.
        open = false;
        if (writable && !WriteTextFile(path, out)) return false;
        m_prompts.AdvanceProgress();
        return !m_prompts.IsCancelled();
    };
    for (int i = 0; i < count; ++i) {
        if (Failed()) return false;
        if (!open) {
            ++page;
            path = GetIndexPagePath(page, false);
            if (!ConfirmOverwrite(path)) {
                if (Failed()) return false;
                continue;
            }
            writable = true;
            open = true;
            column = 0;
            rowCount = 0;
            out.clear();
            if (m_indexTemplateOn)
                out += first;
            else
                WritePageHeader(out, m_settings.title, true, false, {});
            // Loads the thumbnails for the mouse-over ahead of time, so the first swap does not
            // have to wait for them.
            if (m_settings.rollover != 0) {
                out += kScriptStart;
                for (int f = 0; f < count; ++f) {
                    // Picks out the pictures on this page by the same page calculation that the
                    // links back to the index use.
                    if (GetPageCount(f + 1) != page) continue;
                    const std::string id = GetThumbnailId(f);
                    out += id + " = new Image();\n";
                    out += id + ".src = \"" + JsString(UrlPath(GetThumbnailPath(f, true, false))) +
                           "\";\n";
                }
                out += kScriptEnd;
            }
            // Built even if the upper bar is off, because endPage takes the lower one from it.
            bar = IndexBar(page, pageCount);
            if (nav.flags[N::Top]) out += bar + spacer + "<br>\n";
            out += "<table border=\"" + std::to_string(m_settings.border) + "\" cellspacing=\"" +
                   std::to_string(m_settings.spacing) + "\" cellpadding=\"" +
                   std::to_string(m_settings.padding) + "\">\n";
        }
        if (column == 0) out += "<tr>\n";
        out += "<td align=\"center\" valign=\"middle\">";
        WritePictureCell(out, i, true);
        out += "</td>\n";
        if (++column == columns) {
            out += "</tr>\n";
            ++rowCount;
            column = 0;
            // With 4 columns and 3 rows the page ends after the twelfth picture. A single-page
            // gallery skips this and keeps adding rows until the loop is over.
            if (!m_settings.singlePage && rowCount == rows && !endPage(i == count - 1))
                return false;
        }
    }
    // Closes a page that is only partly filled, or the one page of a single-page gallery. If the
    // last picture just filled its page, that page is closed already and no empty one follows.
    if (open && !endPage(true)) return false;
    return true;
}

// Writes one page per picture, each built completely in memory before its file is written. Cancel
// or a failure ends the run with false, and the pages written by then stay.
bool CWebGalleryGenerator::WriteImagePages()
{
    m_prompts.SetProgressText(LoadResString(IDS_GALLERY_WRITING_PICTURE_PAGES));
    std::string first, second;
    if (m_pageTemplateOn)
        ApplyHtmlTemplate(m_settings.pageTemplate, "<lumbraImage>", first, second);
    const int count = static_cast<int>(m_files.size());
    const NavigationBarSettings& nav = m_settings.pageNavigation;
    using N = NavigationBarSettings;
    for (int p = 0; p < count; ++p) {
        if (m_prompts.IsCancelled() || Failed()) return false;
        const std::string path = GetPicturePagePath(p, false);
        if (!ConfirmOverwrite(path)) {
            if (Failed()) return false;
            continue;
        }
        const bool slideshow = IsSlideshowPicture(p);
        // Where the show goes from here. Between pictures it is the following one; on the last,
        // end action 1 starts again at the first and 2 goes to the first index page, if there is
        // one and no frames are used. Left empty, the script gets its stand-still functions and
        // the show ends on this page.
        std::string next;
        if (slideshow) {
            if (p < count - 1)
                next = GetPicturePagePath(p + 1, true);
            else if (m_settings.endAction == 1)
                next = GetPicturePagePath(0, true);
            else if (m_settings.endAction == 2 && !m_settings.UsesFrames() &&
                     m_settings.indexType != 0)
                next = GetIndexPagePath(1, true);
        }
        std::string out;
        if (m_pageTemplateOn) {
            // A template has its own head, so the script goes in front of it; that way the
            // functions are defined before the start call after the template's end.
            if (slideshow) WriteSlideshowScript(out, next);
            out += first;
        } else {
            WritePageHeader(out, GetFileName(m_files[p]), false, slideshow, next);
        }
        const std::string bar = PictureBar(p);
        if (nav.flags[N::Top]) out += bar;
        // Only for captions at the side, types and positions as in WritePictureCell.
        if (m_settings.pageCaption.type != 0 &&
            (m_settings.pageCaption.position == 2 || m_settings.pageCaption.position == 3))
            out += MakeSpacer(10, 10) + "<br>\n";
        WritePictureCell(out, p, false);
        out += "\n";
        if (nav.flags[N::Bottom]) {
            // As on the index pages, the lower list needs a name of its own for its script to find
            // it.
            std::string bottom = bar;
            ReplaceAll(bottom, "imagelist1", "imagelist2");
            out += bottom;
        }
        // The call that starts the show goes inside the body of a generated page, where it
        // belongs; after a template's end, as the template has its own body.
        const std::string start =
            std::string(kScriptStart) + "SafeAddOnload(qv_start);\n" + kScriptEnd;
        if (m_pageTemplateOn) {
            out += second;
            if (slideshow) out += start;
        } else {
            // The same closing tags as in WritePageEnd, split so that the start call fits in
            // before the body ends; a change to the frame in WritePageHeader has to be made here
            // too.
            out += "</td></tr></table>\n";
            if (slideshow) out += start;
            out += "</body>\n</html>\n";
        }
        if (!WriteTextFile(path, out)) return false;
        m_prompts.AdvanceProgress();
        // The check at the top of the loop does not run after the last page, so without this one a
        // Cancel during that page would be reported as a completed run.
        if (m_prompts.IsCancelled()) return false;
    }
    return true;
}
