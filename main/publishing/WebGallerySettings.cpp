/*
 * Holds the settings of an HTML picture gallery and converts them to and from an XML layout file.
 * ToXml builds the element tree through the Write helpers and recodes the printed text to
 * ISO-8859-1; Save writes that text and remembers the path. Load goes the other way: it turns the
 * bytes into UTF-8, parses them and fills a separate object through the Read helpers, which
 * replaces the current settings only once parsing has succeeded. Both directions share the name
 * tables at the top, so the position of a name in its table is the number held in memory. A new
 * setting has to be handled in SetDefaults, SameLayout, ToXml and Load alike.
 */
#include "main/publishing/WebGallerySettings.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/StringUtils.h"
#include "framework/XmlAttributes.h"
#include "main/core/FileHelpers.h"
#include "main/publishing/WebGalleryEscape.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"

namespace {

using tinyxml2::XMLElement;

// Names of the enumerated values, by value; an empty name stands for a value outside.
const std::vector<const char*> kRolloverNames = {"None", "B&W", "Sepia", "Darken", "Blur"};
// 4 is stored as "FrameBottom" and 5 as "FrameTop", as layout files always had them.
const std::vector<const char*> kIndexTypeNames = {"None",       "Standalone",  "FrameLeft",
                                                  "FrameRight", "FrameBottom", "FrameTop"};
const std::vector<const char*> kFrameBorderNames = {"None", "Standard", "Resizable"};
const std::vector<const char*> kAlignmentNames = {"Left", "Center", "Right"};
const std::vector<const char*> kCaptionTypeNames = {
    "None", "Filename", "FilenameSize", "FilenameDimension", "FilenameComment", "CommentFilename",
    "Exif"};
const std::vector<const char*> kCaptionPositionNames = {"Above", "Below", "Left", "Right"};
const std::vector<const char*> kPictureLinkNames = {"None", "Next", "Index", "Home"};
const std::vector<const char*> kEndActionNames = {"Stop", "Restart", "Index"};

// Indexed like CaptionSettings::items. The strings are the attribute names both written and looked
// up, so their spelling, "Apperture" included, must stay as it is for saved layouts to keep their
// values.
const char* const kCaptionItemNames[CaptionSettings::ItemCount] = {
    "Filename", "Size",     "Dimension", "Date", "Comment", "Focal",
    "ExpoTime", "ExpoBias", "Apperture", "WB",   "Flash",   "ISO"};
// The order is that of the flag lists in SetDefaults; moving a name here without moving the values
// there would give a default to the wrong button.
const char* const kNavFlagNames[NavigationBarSettings::FlagCount] = {
    "Top", "Bottom", "Home", "Slide", "Index", "First", "Prev", "Next", "Last", "List", "Pos"};
// Only eight of the eleven flags have a label: Top, Bottom and List have none. The order must
// match labelIds in the NavigationBarSettings constructor.
const char* const kNavLabelNames[NavigationBarSettings::LabelCount] = {
    "HomeLabel", "SlideLabel", "IndexLabel", "FirstLabel",
    "PrevLabel", "NextLabel",  "LastLabel",  "PosLabel"};
// The same order as the labels, but without a picture for Pos, which is shown by its label alone
// in these tables. The file names in the constructor follow this order too.
const char* const kNavImageNames[NavigationBarSettings::kImageCount] = {
    "HomeImage", "SlideImage", "IndexImage", "FirstImage", "PrevImage", "NextImage", "LastImage"};

// Gives the table entry for a value, so 4 in kRolloverNames is "Blur", while 5 or -1 gives the
// empty name. ReadEnum finds no match for an empty name, so such a value is not restored on
// loading.
const char* EnumName(const std::vector<const char*>& names, int value)
{
    return value >= 0 && value < static_cast<int>(names.size()) ? names[value] : "";
}

// Looks the attribute up in the table without regard to case and stores its position, so "sepia"
// gives 2 for a rollover. A missing attribute or an unknown name leaves the value as it was, which
// is how defaults survive an incomplete file.
void ReadEnum(const XMLElement* element, const char* name, const std::vector<const char*>& names,
              int& value)
{
    const char* text = element->Attribute(name);
    if (!text) return;
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsNoCase(text, names[i])) value = static_cast<int>(i);
}

// This and the next two wrappers drop the helper's result on purpose: a layout that lacks an
// attribute is still a valid layout, and Load goes on with the next one.
void ReadInt(const XMLElement* e, const char* name, int& value)
{
    (void)GetXmlIntAttribute(e, name, value);
}
void ReadBool(const XMLElement* e, const char* name, bool& value)
{
    (void)GetXmlBoolAttribute(e, name, value);
}
void ReadString(const XMLElement* e, const char* name, std::string& value)
{
    (void)GetXmlStringAttribute(e, name, value);
}

// Searches the direct children in document order and returns the first match, so a repeated
// element further down is ignored. Returns null when there is none, which callers test before
// reading.
const XMLElement* ChildNoCase(const XMLElement* parent, const char* name)
{
    for (const XMLElement* child = parent->FirstChildElement(); child;
         child = child->NextSiblingElement())
        if (EqualsNoCase(child->Name(), name)) return child;
    return nullptr;
}

// The first child element, when it has that name.
const XMLElement* FirstChildIfNamed(const XMLElement* parent, const char* name)
{
    // Only the first child element is looked at. A matching element that comes second is not
    // found, unlike with ChildNoCase, so ToXml has to keep Colors and Borders in front if their
    // parents ever get more children.
    const XMLElement* first = parent->FirstChildElement();
    return first && EqualsNoCase(first->Name(), name) ? first : nullptr;
}

// Colours hold red in the lowest byte, then green, then blue. For 0x00C08040, shift 0 gives 0x40,
// shift 8 gives 0x80 and shift 16 gives 0xC0; the cast drops the higher bits.
uint8_t Component(uint32_t color, int shift) { return static_cast<uint8_t>(color >> shift); }

// A null transparency means that this border has none, and the Trans attribute is then left out.
// ReadBorder takes its pointer in the same sense, so both sides must agree on which borders pass
// one.
void WriteBorder(XMLElement* parent, const char* name, bool active, int size, uint32_t color,
                 const int* transparency)
{
    XMLElement* e = parent->InsertNewChildElement(name);
    e->SetAttribute("Active", active ? 1 : 0);
    e->SetAttribute("Size", size);
    if (transparency) e->SetAttribute("Trans", *transparency);
    // The uint8_t results promote to int when the SetAttribute overload is chosen, so the channels
    // are stored as decimal numbers and not as characters.
    e->SetAttribute("Red", Component(color, 0));
    e->SetAttribute("Green", Component(color, 8));
    e->SetAttribute("Blue", Component(color, 16));
}

void WriteBorders(XMLElement* parent, const BorderOptions& b)
{
    XMLElement* e = parent->InsertNewChildElement("Borders");
    // A unit other than 0 or 1 is written as an empty text, which ReadBorders matches with neither
    // name and so leaves its own unit alone.
    e->SetAttribute("Unit", b.unit == 0 ? "Pixels" : b.unit == 1 ? "Percent" : "");
    WriteBorder(e, "Inner", b.innerBorder, b.innerSize, b.innerColor, &b.innerTransparency);
    WriteBorder(e, "Outer1", b.outer1Border, b.outer1Size, b.outer1Color, nullptr);
    WriteBorder(e, "Outer2", b.outer2Border, b.outer2Size, b.outer2Color, nullptr);
    WriteBorder(e, "DropShadow", b.dropShadow, b.shadowSize, b.shadowColor, nullptr);
}

// Updates only what the file mentions: without the element nothing changes, and each colour
// channel is merged on its own.
void ReadBorder(const XMLElement* parent, const char* name, bool& active, int& size,
                uint32_t& color, int* transparency)
{
    const XMLElement* e = ChildNoCase(parent, name);
    if (!e) return;
    ReadBool(e, "Active", active);
    ReadInt(e, "Size", size);
    if (transparency) ReadInt(e, "Trans", *transparency);
    const char* names[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        int component = 0;
        if (!GetXmlIntAttribute(e, names[i], component)) continue;
        const int shift = 8 * i;
        // Clears one byte of the colour and puts the new channel there. With color 0x00112233 and
        // Green="128", shift is 8 and the result is 0x00118033. The mask keeps an oversized number
        // from spilling into the next channel: 300 becomes 44.
        color = (color & ~(0xFFu << shift)) | (static_cast<uint32_t>(component & 0xFF) << shift);
    }
}

void ReadBorders(const XMLElement* e, BorderOptions& b)
{
    // Unit names are compared exactly, with case, whereas the names that go through ReadEnum are
    // not. Any other text keeps the unit already set.
    if (const char* unit = e->Attribute("Unit")) {
        if (std::string(unit) == "Pixels") b.unit = 0;
        if (std::string(unit) == "Percent") b.unit = 1;
    }
    ReadBorder(e, "Inner", b.innerBorder, b.innerSize, b.innerColor, &b.innerTransparency);
    ReadBorder(e, "Outer1", b.outer1Border, b.outer1Size, b.outer1Color, nullptr);
    ReadBorder(e, "Outer2", b.outer2Border, b.outer2Size, b.outer2Color, nullptr);
    ReadBorder(e, "DropShadow", b.dropShadow, b.shadowSize, b.shadowColor, nullptr);
}

// Stores the type and position by name and each item as 0 or 1. The small flag is not part of the
// file, so a saved layout says nothing about it.
void WriteCaption(XMLElement* parent, const CaptionSettings& c)
{
    XMLElement* e = parent->InsertNewChildElement("Caption");
    e->SetAttribute("Type", EnumName(kCaptionTypeNames, c.type));
    e->SetAttribute("Position", EnumName(kCaptionPositionNames, c.position));
    for (int i = 0; i < CaptionSettings::ItemCount; ++i)
        e->SetAttribute(kCaptionItemNames[i], c.items[i] ? 1 : 0);
}

void ReadCaption(const XMLElement* e, CaptionSettings& c)
{
    ReadEnum(e, "Type", kCaptionTypeNames, c.type);
    ReadEnum(e, "Position", kCaptionPositionNames, c.position);
    for (int i = 0; i < CaptionSettings::ItemCount; ++i) {
        // Starting from the current value means that an item keeps its setting if the helper does
        // not touch the local variable.
        bool value = c.items[i];
        ReadBool(e, kCaptionItemNames[i], value);
        c.items[i] = value;
    }
}

void WriteNavigation(XMLElement* parent, const NavigationBarSettings& n)
{
    XMLElement* e = parent->InsertNewChildElement("Navigation");
    for (int i = 0; i < NavigationBarSettings::FlagCount; ++i)
        e->SetAttribute(kNavFlagNames[i], n.flags[i] ? 1 : 0);
    // Labels go into the file as plain text, not as resource numbers. A layout saved under one
    // program language therefore brings its labels along when it is loaded under another.
    for (int i = 0; i < NavigationBarSettings::LabelCount; ++i)
        e->SetAttribute(kNavLabelNames[i], n.labels[i].c_str());
    for (int i = 0; i < NavigationBarSettings::kImageCount; ++i)
        e->SetAttribute(kNavImageNames[i], n.images[i].c_str());
}

void ReadNavigation(const XMLElement* e, NavigationBarSettings& n)
{
    for (int i = 0; i < NavigationBarSettings::FlagCount; ++i) {
        bool value = n.flags[i];
        ReadBool(e, kNavFlagNames[i], value);
        n.flags[i] = value;
    }
    // Reads straight into the existing strings, which the constructor has filled with the
    // localized labels and the installed pictures.
    for (int i = 0; i < NavigationBarSettings::LabelCount; ++i)
        ReadString(e, kNavLabelNames[i], n.labels[i]);
    for (int i = 0; i < NavigationBarSettings::kImageCount; ++i)
        ReadString(e, kNavImageNames[i], n.images[i]);
}

// Unlike the other readers this one resets its outputs: a missing or empty attribute clears the
// path and switches the template off. The use flag has no attribute of its own, it follows from
// the path, and ToXml writes the attribute to match.
void ReadTemplate(const XMLElement* e, bool& use, std::string& path)
{
    const char* text = e->Attribute("Template");
    path = text ? text : "";
    use = !path.empty();
}

// The file declares ISO-8859-1 while the program's strings are UTF-8: characters up to U+00FF
// become one byte, others numeric references. Line breaks and tabs inside quoted values become
// references too, since readers turn them into blanks. Bytes that are no UTF-8 stay as they are.
std::string Utf8ToLatin1Document(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Tracks whether the position is inside an attribute value by flipping at each double quote.
    // This holds because the printer puts values in double quotes and escapes quotes within them
    // as entities, and because ToXml writes no text nodes, where a lone quote would upset the
    // state.
    bool quoted = false;
    for (size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            if (lead == '"') quoted = !quoted;
            // Inside a value a line feed becomes "&#10;" and a tab "&#9;". Outside, they are the
            // layout of the document itself and must stay, as a reference between tags would not
            // be well-formed.
            if (quoted && (lead == '\t' || lead == '\n' || lead == '\r'))
                out += "&#" + std::to_string(lead) + ";";
            else
                out += static_cast<char>(lead);
            ++pos;
            continue;
        }
        // Utf8CharAt reports through length how many bytes the character takes. Since ASCII was
        // handled above, a length still at 1 here can only mean a byte that starts no valid
        // sequence.
        size_t length = 1;
        const char32_t code = Utf8CharAt(text, pos, length);
        // A byte that starts no valid sequence stays as it is.
        if (length == 1) {
            out += static_cast<char>(lead);
            ++pos;
            continue;
        }
        // "é" arrives as the bytes C3 A9, is U+00E9 and leaves as the single byte E9. The euro
        // sign, U+20AC, does not fit into one byte and leaves as "&#8364;".
        if (code <= 0xFF)
            out += static_cast<char>(code);
        else
            out += "&#" + std::to_string(static_cast<uint32_t>(code)) + ";";
        pos += length;
    }
    return out;
}

// Works byte by byte, as each ISO-8859-1 byte equals its code point: E9 becomes C3 A9. Characters
// above U+00FF are still numeric references at this stage and are expanded later by the parser.
std::string Latin1ToUtf8Text(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // The cast matters where char is signed: without it a byte such as E9 would be passed on as a
    // negative number instead of 233.
    for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// The file is read as UTF-8 only when its declaration says so.
bool DeclaresUtf8(const std::string& bytes)
{
    // The search for the encoding name is confined to the text before the first "?>", so "utf-8"
    // in a gallery title does not count. If there is no "?>", the head is empty and the answer is
    // false.
    const size_t end = bytes.find("?>");
    const std::string head = bytes.substr(0, end == std::string::npos ? 0 : end);
    return bytes.rfind("<?xml", 0) == 0 && ContainsNoCase(head, "utf-8");
}

// Returns false in every case so that Load can report and leave in one statement. The caller may
// pass a null pointer if it does not want the message.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

// Fills labels and pictures with usable values from the start. SetDefaults relies on this when it
// assigns a new NavigationBarSettings and then sets nothing but the flags.
NavigationBarSettings::NavigationBarSettings()
{
    const uint32_t labelIds[LabelCount] = {IDS_GALLERY_NAV_HOME,     IDS_GALLERY_NAV_SLIDESHOW,
                                           IDS_GALLERY_NAV_INDEX,    IDS_GALLERY_NAV_FIRST,
                                           IDS_GALLERY_NAV_PREVIOUS, IDS_GALLERY_NAV_NEXT,
                                           IDS_GALLERY_NAV_LAST,     IDS_GALLERY_NAV_OF};
    for (int i = 0; i < LabelCount; ++i) labels[i] = LoadResString(labelIds[i]);
    const char* const pictures[kImageCount] = {
        "home.gif", "slideshow.gif", "index.gif", "first.gif", "prev.gif", "next.gif", "last.gif"};
    // The folder name is appended directly, so GetInstallFolder has to return its path with a
    // trailing separator.
    const std::string folder = GetInstallFolder() + "webgal/";
    for (int i = 0; i < kImageCount; ++i) images[i] = folder + pictures[i];
}

void WebGallerySettings::SetDefaults()
{
    // Everything but the empty-folders flag, which the caller decides; emptying stays off until
    // the user asks for it.
    const bool keepEmpty = emptyFolders;
    // With no path left, Save called with an empty argument returns false until the layout is
    // saved under a name or loaded.
    layoutPath.clear();
    title = "lumbra Image Gallery";
    startPage = "index.html";
    homeUrl = kProductWebPage;
    backgroundColor = "LightYellow";
    textColor = "Black";
    linkColor = "Blue";
    activeLinkColor = "Red";
    visitedLinkColor = "Purple";
    targetFolder = GetDesktopFolder();
    pagesFolder = "pages";
    thumbsFolder = "thumbs";
    imagesFolder = "images";
    propsFolder = "props";
    emptyFolders = keepEmpty;
    overwrite = true;
    thumbnailSize = 100;
    thumbnailQuality = 75;
    sharpen = true;
    thumbnailPrefix = "tn_";
    // Assigning a new object resets the border fields together, so that nothing set earlier
    // lingers.
    thumbnailBorders = BorderOptions();
    rollover = 0;
    resizePictures = true;
    pictureSize = 640;
    pictureQuality = 85;
    pictureBorders = BorderOptions();
    // The plain numbers for the enumerated settings are positions in the name tables: here 1 is
    // "Standalone", and the alignment 1 below is "Center".
    indexType = 1;
    indexAlignment = 1;
    singlePage = false;
    showTitle = true;
    rows = 4;
    columns = 4;
    spacing = 1;
    padding = 5;
    border = 1;
    indexCaption = CaptionSettings();
    // Type 1 is "Filename" and position 1 is "Below".
    indexCaption.type = 1;
    indexCaption.position = 1;
    indexCaption.small = true;
    frameBorderType = 1;
    indexNavigation = NavigationBarSettings();
    //                         Top Bottom Home Slide Index First Prev Next Last List Pos
    indexNavigation.flags = {true, false, true,  false, false, false,
                             true, true,  false, false, false};
    useIndexTemplate = false;
    indexTemplate.clear();
    pageAlignment = 1;
    pageNavigation = NavigationBarSettings();
    // Same order as in the index flags above: everything is on except Bottom and Pos.
    pageNavigation.flags = {true, false, true, true, true, true, true, true, true, true, false};
    pageCaption = CaptionSettings();
    // 5 is "CommentFilename" and 1 is "Below"; the picture link 1 further down is "Next".
    pageCaption.type = 5;
    pageCaption.position = 1;
    pictureLink = 1;
    usePageTemplate = false;
    pageTemplate.clear();
    slideshow = false;
    delay = 5;
    statusLine = true;
    countdownText = LoadResString(IDS_GALLERY_SLIDE_COUNTDOWN);
    stoppedText = LoadResString(IDS_GALLERY_SLIDE_STOPPED);
    // 2 is "Index" in kEndActionNames.
    endAction = 2;
}

// Takes over everything from the other object except the file it belongs to. The own path is moved
// aside first, because the assignment overwrites it along with the rest.
void WebGallerySettings::CopyFrom(const WebGallerySettings& other)
{
    std::string path = std::move(layoutPath);
    *this = other;
    layoutPath = std::move(path);
}

namespace {

// Compares field by field, so a field added to BorderOptions must be added here too, or a change
// to it would go unnoticed by SameLayout.
bool SameBorders(const BorderOptions& a, const BorderOptions& b)
{
    return a.unit == b.unit && a.innerBorder == b.innerBorder && a.innerColor == b.innerColor &&
           a.innerSize == b.innerSize && a.innerTransparency == b.innerTransparency &&
           a.outer1Border == b.outer1Border && a.outer1Color == b.outer1Color &&
           a.outer1Size == b.outer1Size && a.outer2Border == b.outer2Border &&
           a.outer2Color == b.outer2Color && a.outer2Size == b.outer2Size &&
           a.dropShadow == b.dropShadow && a.shadowColor == b.shadowColor &&
           a.shadowSize == b.shadowSize;
}

}  // namespace

// Tells whether two objects describe the same gallery. layoutPath is left out, so a layout saved
// under two names still compares as equal, whereas emptyFolders does count.
bool WebGallerySettings::SameLayout(const WebGallerySettings& o) const
{
    return title == o.title && startPage == o.startPage && homeUrl == o.homeUrl &&
           backgroundColor == o.backgroundColor && textColor == o.textColor &&
           linkColor == o.linkColor && activeLinkColor == o.activeLinkColor &&
           visitedLinkColor == o.visitedLinkColor && targetFolder == o.targetFolder &&
           pagesFolder == o.pagesFolder && thumbsFolder == o.thumbsFolder &&
           imagesFolder == o.imagesFolder && propsFolder == o.propsFolder &&
           emptyFolders == o.emptyFolders && overwrite == o.overwrite &&
           thumbnailSize == o.thumbnailSize && thumbnailQuality == o.thumbnailQuality &&
           sharpen == o.sharpen && thumbnailPrefix == o.thumbnailPrefix &&
           SameBorders(thumbnailBorders, o.thumbnailBorders) && rollover == o.rollover &&
           resizePictures == o.resizePictures && pictureSize == o.pictureSize &&
           pictureQuality == o.pictureQuality && SameBorders(pictureBorders, o.pictureBorders) &&
           indexType == o.indexType && indexAlignment == o.indexAlignment &&
           singlePage == o.singlePage && showTitle == o.showTitle && rows == o.rows &&
           columns == o.columns && spacing == o.spacing && padding == o.padding &&
           border == o.border && indexCaption == o.indexCaption &&
           frameBorderType == o.frameBorderType && indexNavigation == o.indexNavigation &&
           useIndexTemplate == o.useIndexTemplate && indexTemplate == o.indexTemplate &&
           pageAlignment == o.pageAlignment && pageNavigation == o.pageNavigation &&
           pageCaption == o.pageCaption && pictureLink == o.pictureLink &&
           usePageTemplate == o.usePageTemplate && pageTemplate == o.pageTemplate &&
           slideshow == o.slideshow && delay == o.delay && statusLine == o.statusLine &&
           countdownText == o.countdownText && stoppedText == o.stoppedText &&
           endAction == o.endAction;
}

// Returns the complete file content as ISO-8859-1 bytes, not as UTF-8 like the program's other
// strings. The elements belong to the document, so the raw pointers here need no release but must
// not outlive it.
std::string WebGallerySettings::ToXml() const
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The encoding named here is what Utf8ToLatin1Document produces and what DeclaresUtf8 tests on
    // loading; the three have to be changed together.
    document.InsertEndChild(
        document.NewDeclaration("xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\""));
    XMLElement* root = document.NewElement("WebGalleryLayout");
    document.InsertEndChild(root);
    // The numbers start at zero because the result of GetAppVersion is not checked.
    uint16_t major = 0, minor = 0, build = 0;
    (void)GetAppVersion(major, minor, build);
    char app[64];
    std::snprintf(app, sizeof app, "lumbra %u.%u.%u", major, minor, build);
    // Both attributes are only written: Load does not look at them when it decides whether to
    // accept a file.
    root->SetAttribute("v", "1.0");
    root->SetAttribute("app", app);

    XMLElement* general = root->InsertNewChildElement("General");
    general->SetAttribute("Title", title.c_str());
    general->SetAttribute("HomeUrl", homeUrl.c_str());
    XMLElement* colors = general->InsertNewChildElement("Colors");
    colors->SetAttribute("Background", backgroundColor.c_str());
    colors->SetAttribute("Text", textColor.c_str());
    colors->SetAttribute("Link", linkColor.c_str());
    colors->SetAttribute("ALink", activeLinkColor.c_str());
    colors->SetAttribute("VLink", visitedLinkColor.c_str());

    XMLElement* folders = root->InsertNewChildElement("Folders");
    folders->SetAttribute("Target", targetFolder.c_str());
    folders->SetAttribute("HomePage", startPage.c_str());
    folders->SetAttribute("Pages", pagesFolder.c_str());
    folders->SetAttribute("Thumbs", thumbsFolder.c_str());
    folders->SetAttribute("Images", imagesFolder.c_str());
    folders->SetAttribute("Props", propsFolder.c_str());
    folders->SetAttribute("Overwrite", overwrite ? 1 : 0);
    folders->SetAttribute("Empty", emptyFolders ? 1 : 0);

    XMLElement* thumbs = root->InsertNewChildElement("Thumbnails");
    thumbs->SetAttribute("Size", thumbnailSize);
    thumbs->SetAttribute("Quality", thumbnailQuality);
    thumbs->SetAttribute("Sharpen", sharpen ? 1 : 0);
    thumbs->SetAttribute("Prefix", thumbnailPrefix.c_str());
    thumbs->SetAttribute("Rollover", EnumName(kRolloverNames, rollover));
    // Borders has to be the first child of its parent, since Load fetches it with
    // FirstChildIfNamed.
    WriteBorders(thumbs, thumbnailBorders);

    XMLElement* images = root->InsertNewChildElement("Images");
    images->SetAttribute("Resize", resizePictures ? 1 : 0);
    images->SetAttribute("Size", pictureSize);
    images->SetAttribute("Quality", pictureQuality);
    WriteBorders(images, pictureBorders);

    XMLElement* index = root->InsertNewChildElement("Index");
    index->SetAttribute("Type", EnumName(kIndexTypeNames, indexType));
    index->SetAttribute("Title", showTitle ? 1 : 0);
    index->SetAttribute("Rows", rows);
    index->SetAttribute("Cols", columns);
    index->SetAttribute("Single", singlePage ? 1 : 0);
    index->SetAttribute("Spacing", spacing);
    index->SetAttribute("Padding", padding);
    index->SetAttribute("Border", border);
    index->SetAttribute("FrameBorderType", EnumName(kFrameBorderNames, frameBorderType));
    // Writing the attribute only for a template in use is what stores the use flag. A path that is
    // filled in but switched off is therefore not saved and is empty after loading.
    if (useIndexTemplate && !indexTemplate.empty())
        index->SetAttribute("Template", indexTemplate.c_str());
    index->SetAttribute("Alignment", EnumName(kAlignmentNames, indexAlignment));
    WriteCaption(index, indexCaption);
    WriteNavigation(index, indexNavigation);

    XMLElement* pages = root->InsertNewChildElement("Pages");
    pages->SetAttribute("Link", EnumName(kPictureLinkNames, pictureLink));
    if (usePageTemplate && !pageTemplate.empty())
        pages->SetAttribute("Template", pageTemplate.c_str());
    pages->SetAttribute("Alignment", EnumName(kAlignmentNames, pageAlignment));
    WriteCaption(pages, pageCaption);
    WriteNavigation(pages, pageNavigation);

    XMLElement* show = root->InsertNewChildElement("Slideshow");
    show->SetAttribute("Enabled", slideshow ? 1 : 0);
    show->SetAttribute("Delay", delay);
    show->SetAttribute("EndAction", EnumName(kEndActionNames, endAction));
    XMLElement* status = show->InsertNewChildElement("Status");
    status->SetAttribute("Enabled", statusLine ? 1 : 0);
    status->SetAttribute("Countdown", countdownText.c_str());
    status->SetAttribute("Stopped", stoppedText.c_str());

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the file. The test for zero
    // keeps the subtraction from producing a negative length.
    const size_t size = printer.CStrSize() > 0 ? static_cast<size_t>(printer.CStrSize() - 1) : 0;
    return Utf8ToLatin1Document(std::string(printer.CStr(), size));
}

// An empty path means saving to the file last loaded or saved. Returns false if there is no such
// file, if writing fails or if an exception is thrown, and layoutPath is then unchanged.
bool WebGallerySettings::Save(const std::string& path)
{
    const std::string target = path.empty() ? layoutPath : path;
    if (target.empty()) return false;
    try {
        // LinksForOutput needs the previous layoutPath next to the new target, so the member may
        // be updated only after this call.
        if (!platform::WriteFileAtomically(target, ToXml(),
                                           platform::LinksForOutput(layoutPath, target)))
            return false;
    } catch (...) {
        return false;
    }
    layoutPath = target;
    return true;
}

// Replaces the settings by those in the file, or returns false with a message and leaves the
// object as it was. Settings that the file does not mention are taken from a newly constructed
// object, not from the current one.
bool WebGallerySettings::Load(const std::string& path, std::string* error)
{
    const std::string name = GetFileName(path);
    // Binary mode hands over the bytes unchanged, as the encoding is worked out below.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail(error, FormatResString(IDS_GALLERY_LAYOUT_UNREADABLE, name,
                                           std::string(std::strerror(errno))));
    std::string bytes;
    try {
        // The size is taken from the end position before any content is read, so an oversized file
        // is turned down without being loaded into memory.
        file.seekg(0, std::ios::end);
        const std::streamoff length = file.tellg();
        if (length < 0 || static_cast<uint64_t>(length) > kMaxGalleryLayoutBytes)
            return Fail(error, FormatResString(IDS_GALLERY_LAYOUT_TOO_LARGE, name));
        file.seekg(0);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // Checked again on what was really read, since the file may have grown after its size was
        // taken.
        if (bytes.size() > kMaxGalleryLayoutBytes)
            return Fail(error, FormatResString(IDS_GALLERY_LAYOUT_TOO_LARGE, name));
    } catch (...) {
        return Fail(error, FormatResString(IDS_GALLERY_LAYOUT_UNREADABLE, name, std::string()));
    }
    // TinyXML-2 works in UTF-8 and does not convert by the declared encoding, so the conversion
    // has to come before parsing.
    if (!DeclaresUtf8(bytes)) bytes = Latin1ToUtf8Text(bytes);

    // TinyXML-2 knows no document type definitions: it skips a DOCTYPE and expands only the
    // five XML entities and character references, so no outside entity is ever fetched.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // An empty file ends here as well, because the parser reports an empty document as an error.
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
        const char* reason = document.ErrorStr();
        return Fail(error, FormatResString(IDS_GALLERY_LAYOUT_MALFORMED, name,
                                           std::string(reason ? reason : "")));
    }
    const XMLElement* root = document.RootElement();
    if (!root || !EqualsNoCase(root->Name(), "WebGalleryLayout"))
        return Fail(error, FormatResString(IDS_GALLERY_LAYOUT_MALFORMED, name,
                                           std::string(root ? root->Name() : "")));

    // Reading into a separate object keeps a half-read layout out of the current settings. The
    // current emptyFolders is carried over, so only an Empty attribute in the file can change that
    // choice.
    WebGallerySettings fresh;
    fresh.emptyFolders = emptyFolders;
    // Groups may come in any order and unknown ones are skipped. If a group occurs twice, both are
    // read into the same fields, and the later values replace the earlier ones.
    for (const XMLElement* group = root->FirstChildElement(); group;
         group = group->NextSiblingElement()) {
        const char* groupName = group->Name();
        if (EqualsNoCase(groupName, "General")) {
            ReadString(group, "Title", fresh.title);
            ReadString(group, "HomeUrl", fresh.homeUrl);
            if (const XMLElement* c = FirstChildIfNamed(group, "Colors")) {
                ReadString(c, "Background", fresh.backgroundColor);
                ReadString(c, "Text", fresh.textColor);
                ReadString(c, "Link", fresh.linkColor);
                ReadString(c, "ALink", fresh.activeLinkColor);
                ReadString(c, "VLink", fresh.visitedLinkColor);
            }
        } else if (EqualsNoCase(groupName, "Folders")) {
            ReadString(group, "Target", fresh.targetFolder);
            ReadString(group, "HomePage", fresh.startPage);
            ReadString(group, "Pages", fresh.pagesFolder);
            ReadString(group, "Thumbs", fresh.thumbsFolder);
            ReadString(group, "Images", fresh.imagesFolder);
            ReadString(group, "Props", fresh.propsFolder);
            ReadBool(group, "Overwrite", fresh.overwrite);
            ReadBool(group, "Empty", fresh.emptyFolders);
        } else if (EqualsNoCase(groupName, "Thumbnails")) {
            ReadInt(group, "Size", fresh.thumbnailSize);
            ReadInt(group, "Quality", fresh.thumbnailQuality);
            ReadBool(group, "Sharpen", fresh.sharpen);
            ReadString(group, "Prefix", fresh.thumbnailPrefix);
            ReadEnum(group, "Rollover", kRolloverNames, fresh.rollover);
            if (const XMLElement* b = FirstChildIfNamed(group, "Borders"))
                ReadBorders(b, fresh.thumbnailBorders);
        } else if (EqualsNoCase(groupName, "Images")) {
            ReadBool(group, "Resize", fresh.resizePictures);
            ReadInt(group, "Size", fresh.pictureSize);
            ReadInt(group, "Quality", fresh.pictureQuality);
            if (const XMLElement* b = FirstChildIfNamed(group, "Borders"))
                ReadBorders(b, fresh.pictureBorders);
        } else if (EqualsNoCase(groupName, "Index")) {
            ReadEnum(group, "Type", kIndexTypeNames, fresh.indexType);
            ReadBool(group, "Title", fresh.showTitle);
            ReadInt(group, "Rows", fresh.rows);
            ReadInt(group, "Cols", fresh.columns);
            ReadBool(group, "Single", fresh.singlePage);
            ReadInt(group, "Spacing", fresh.spacing);
            ReadInt(group, "Padding", fresh.padding);
            ReadInt(group, "Border", fresh.border);
            ReadEnum(group, "FrameBorderType", kFrameBorderNames, fresh.frameBorderType);
            ReadTemplate(group, fresh.useIndexTemplate, fresh.indexTemplate);
            ReadEnum(group, "Alignment", kAlignmentNames, fresh.indexAlignment);
            // Caption and Navigation are siblings, so they are searched by name; the first-child
            // lookup could find only one of them.
            if (const XMLElement* c = ChildNoCase(group, "Caption"))
                ReadCaption(c, fresh.indexCaption);
            if (const XMLElement* n = ChildNoCase(group, "Navigation"))
                ReadNavigation(n, fresh.indexNavigation);
        } else if (EqualsNoCase(groupName, "Pages")) {
            ReadEnum(group, "Link", kPictureLinkNames, fresh.pictureLink);
            ReadTemplate(group, fresh.usePageTemplate, fresh.pageTemplate);
            ReadEnum(group, "Alignment", kAlignmentNames, fresh.pageAlignment);
            if (const XMLElement* c = ChildNoCase(group, "Caption"))
                ReadCaption(c, fresh.pageCaption);
            if (const XMLElement* n = ChildNoCase(group, "Navigation"))
                ReadNavigation(n, fresh.pageNavigation);
        } else if (EqualsNoCase(groupName, "Slideshow")) {
            ReadBool(group, "Enabled", fresh.slideshow);
            ReadInt(group, "Delay", fresh.delay);
            ReadEnum(group, "EndAction", kEndActionNames, fresh.endAction);
            // Status has its own Enabled attribute, which is read from this child and is separate
            // from the Enabled of the slideshow.
            if (const XMLElement* s = ChildNoCase(group, "Status")) {
                ReadBool(s, "Enabled", fresh.statusLine);
                ReadString(s, "Countdown", fresh.countdownText);
                ReadString(s, "Stopped", fresh.stoppedText);
            }
        }
    }
    // CopyFrom keeps the old path, so the new one is set after it. From here on, Save without a
    // path writes back to this file.
    CopyFrom(fresh);
    layoutPath = path;
    return true;
}
