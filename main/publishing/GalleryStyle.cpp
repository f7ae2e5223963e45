/*
 * Turns installed style files into GalleryStyle records and writes the chosen look into a
 * WebGallerySettings record. Load converts the bytes to UTF-8, parses the XML and sends every path
 * it finds through InsideStylesFolder; a StyleReading carries the first refusal through that run.
 * For an installed style, call ApplyInstalledGalleryStyle before ApplyGalleryChoices, because
 * loading the layout replaces the record and would undo the choices. CopyGalleryStyleFiles then
 * works from the paths Load has already checked and needs the generator of the gallery being made.
 */
#include "main/publishing/GalleryStyle.h"

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "resources/TextIds.h"

namespace fs = std::filesystem;
using tinyxml2::XMLElement;

namespace {

constexpr const char* kStyleRoot = "VozodedUviduva";
// Stands for the styles folder in a layout's navigation pictures; ApplyInstalledGalleryStyle
// replaces it.
constexpr const char* kInstallDirMark = "$INSTDIR";

// Reading one style file: whether it was refused and why (the text may be empty when no
// language library is loaded, so the flag decides).
struct StyleReading
{
    // Must end in '/', since InsideStylesFolder joins paths by plain concatenation.
    std::string folder;
    std::string fileName;
    bool refused = false;
    std::string refusal;

    // Callers test refused before they call this, so the reason kept is the first one found in the
    // file.
    void Refuse(std::string text)
    {
        refused = true;
        refusal = std::move(text);
    }
};

// A path of a style, relative to the styles folder, as a full path inside it; empty (and the
// refusal set) when it is empty, absolute, climbs with "..", or leads out through a link.
std::string InsideStylesFolder(StyleReading& reading, const char* written)
{
    // After a refusal further paths come back empty and unchecked, so Load can read on and test
    // the flag once per layout.
    if (reading.refused) return {};
    std::string relative = written ? written : "";
    // Styles written on Windows separate with backslashes.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path path(relative);
    // The colon test catches a drive such as "C:/pics" on systems where std::filesystem sees no
    // root name in it.
    bool bad = relative.empty() || path.is_absolute() || path.has_root_name() ||
               (relative.size() > 1 && relative[1] == ':');
    // Whole components are compared, so "a..b/x.gif" passes while "a/../x.gif" is refused, even
    // though that one would stay inside.
    for (const fs::path& part : path)
        if (part == "..") bad = true;
    const std::string full = reading.folder + relative;
    if (!bad) {
        // A link inside the folder must not lead elsewhere.
        std::error_code error;
        const fs::path base = fs::weakly_canonical(fs::path(reading.folder), error);
        // The weak form also accepts a path whose last parts don't exist, so a style may name a
        // file that is absent; CopyGalleryStyleFiles passes over such a source later.
        const fs::path resolved = fs::weakly_canonical(fs::path(full), error);
        if (error) {
            bad = true;
        } else {
            // Compares component by component: the path is inside only when all of base is
            // matched. With base "/data/webgal", "/data/webgal2/x" differs at the second component
            // and is refused, where a comparison of plain text prefixes would let it through.
            const auto mismatch =
                std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
            bad = mismatch.first != base.end();
        }
    }
    if (bad) {
        reading.Refuse(FormatResString(IDS_GALLERY_STYLE_BAD_PATH, reading.fileName,
                                       std::string(written ? written : "")));
        return {};
    }
    // The joined path is returned, not the resolved one, so links stay in it and its separators
    // are '/'.
    return full;
}

// The search begins with element itself, and a null element gives null. That lets the two helpers
// below pass on a missing child or sibling without a test of their own.
const XMLElement* NextChildNamed(const XMLElement* element, const char* name)
{
    for (; element; element = element->NextSiblingElement())
        if (EqualsNoCase(element->Name(), name)) return element;
    return nullptr;
}

const XMLElement* FirstChildNamed(const XMLElement* parent, const char* name)
{
    return NextChildNamed(parent->FirstChildElement(), name);
}

// Steps past element before searching; starting at element would find it again and the loops in
// Load would never end.
const XMLElement* NextSiblingNamed(const XMLElement* element, const char* name)
{
    return NextChildNamed(element->NextSiblingElement(), name);
}

// The file is read as UTF-8 only when its declaration says so, else as ISO-8859-1.
std::string AsUtf8(const std::string& bytes)
{
    const size_t end = bytes.find("?>");
    // The rfind at position 0 is a "starts with" test, and only the text before "?>" is searched,
    // so "utf-8" somewhere in the body doesn't count.
    if (bytes.rfind("<?xml", 0) == 0 && end != std::string::npos &&
        ContainsNoCase(std::string_view(bytes).substr(0, end), "utf-8"))
        return bytes;
    std::string out;
    // Each byte above 0x7F grows to two, so an eighth more is reserved for mostly plain text.
    out.reserve(bytes.size() + bytes.size() / 8);
    // In ISO-8859-1 the byte value is the code point: 0xE9 becomes the two bytes C3 A9. Without
    // the cast a signed char would pass such a byte on as a negative number.
    for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

}  // namespace

std::string GalleryStylesFolder() { return GetInstallFolder() + "webgal/"; }

int GalleryCopyTargetFolder(const std::string& target)
{
    // Load and CopyGalleryStyleFiles both test for a result below zero, so a folder type listed
    // here must not be negative.
    const std::pair<const char*, int> targets[] = {{"Root", GALLERY_TARGET},
                                                   {"Thumbs", GALLERY_THUMBS},
                                                   {"Images", GALLERY_IMAGES},
                                                   {"Pages", GALLERY_PAGES2},
                                                   {"Props", GALLERY_PROPS}};
    for (const auto& [name, type] : targets)
        if (EqualsNoCase(target, name)) return type;
    return -1;
}

// Fields are filled as the elements are met. With several Layout elements a later one overwrites
// the name, paths and colour flag it gives, while the file copies of all of them add up. Until the
// first Layout is read the style is still empty and a plain return will do; after that each
// failure must go through refuse, which clears what was filled so far.
bool GalleryStyle::Load(const std::string& path, const std::string& stylesFolder,
                        std::string* error)
{
    *this = GalleryStyle();
    if (error) error->clear();
    StyleReading reading{stylesFolder, GetFileName(path), false, {}};
    // Also serves files that are simply no style: refusal is then empty, and so is error.
    const auto refuse = [&] {
        if (error) *error = reading.refusal;
        *this = GalleryStyle();
        return false;
    };
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string bytes;
    try {
        file.seekg(0, std::ios::end);
        const std::streamoff length = file.tellg();
        file.seekg(0);
        // The length is checked before reading so that a huge file is never pulled into memory.
        if (length >= 0 && static_cast<uint64_t>(length) <= kMaxGalleryLayoutBytes)
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // The bytes are counted again after reading, because the file may have grown since its
        // length was taken.
        if (length < 0 || bytes.size() > kMaxGalleryLayoutBytes ||
            static_cast<uint64_t>(length) > kMaxGalleryLayoutBytes) {
            reading.Refuse(FormatResString(IDS_GALLERY_STYLE_TOO_LARGE, reading.fileName));
            return refuse();
        }
    } catch (...) {
        // Reading may throw, for example when memory runs out; the file is then passed over
        // without a reason.
        return false;
    }
    // Has to come before Parse, as TinyXML-2 treats its input as UTF-8.
    bytes = AsUtf8(bytes);

    // White space inside texts stands as written. TinyXML-2 knows no document type
    // definitions: it expands only the five XML entities and character references.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return false;
    const XMLElement* root = document.RootElement();
    if (!root || !EqualsNoCase(root->Name(), kStyleRoot)) return false;

    for (const XMLElement* layout = FirstChildNamed(root, "Layout"); layout;
         layout = NextSiblingNamed(layout, "Layout")) {
        if (const char* text = layout->Attribute("Name")) name = text;
        // A missing attribute leaves the field empty, but File="" is refused, because
        // InsideStylesFolder takes no empty path. The same holds for Preview, unlike the templates
        // below.
        if (const char* text = layout->Attribute("File"))
            layoutFile = InsideStylesFolder(reading, text);
        if (const char* text = layout->Attribute("CustomColors"))
            customColors = StringToInt(text) != 0;
        if (const char* text = layout->Attribute("Preview"))
            previewPicture = InsideStylesFolder(reading, text);
        if (const XMLElement* templates = FirstChildNamed(layout, "Templates")) {
            // An empty template name means none.
            const char* index = templates->Attribute("Index");
            if (index && *index) indexTemplate = InsideStylesFolder(reading, index);
            const char* page = templates->Attribute("Page");
            if (page && *page) pageTemplate = InsideStylesFolder(reading, page);
        }
        for (const XMLElement* copy = FirstChildNamed(layout, "Filecopy"); copy;
             copy = NextSiblingNamed(copy, "Filecopy")) {
            const tinyxml2::XMLNode* first = copy->FirstChild();
            const char* target = copy->Attribute("Target");
            // The entry needs text as its first child and a Target. The text is used as it stands,
            // so blanks around the path become part of the path.
            if (!first || !first->ToText() || !target) return refuse();
            const std::string source = InsideStylesFolder(reading, first->Value());
            // The target is only judged when the path was accepted, which keeps a path's refusal
            // from being replaced.
            if (!reading.refused && GalleryCopyTargetFolder(target) < 0)
                reading.Refuse(FormatResString(IDS_GALLERY_STYLE_BAD_TARGET, reading.fileName,
                                               std::string(target)));
            // Leaves only the inner loop; the test behind it ends the reading.
            if (reading.refused) break;
            fileCopies.emplace(source, target);
        }
        if (reading.refused) return refuse();
    }
    // A file without a name is no style.
    if (reading.refused || name.empty()) return refuse();
    return true;
}

// Each file is loaded by itself, so one bad file doesn't hide the others. Those that fail without
// a reason are dropped silently.
std::vector<GalleryStyle> ListGalleryStyles(const std::string& stylesFolder,
                                            std::vector<std::string>* refused)
{
    std::vector<std::string> files;
    (void)ListFiles(stylesFolder, files, false, "*.iwg");  // what could be read is listed
    std::vector<GalleryStyle> styles;
    for (const std::string& path : files) {
        GalleryStyle style;
        std::string error;
        if (style.Load(path, stylesFolder, &error))
            styles.push_back(std::move(style));
        else if (!error.empty() && refused)
            refused->push_back(std::move(error));
    }
    return styles;
}

// The leading "::" is needed: inside this method the plain name Bind would find only the member
// and hide the free functions.
void WebGalleryDlgOptions::Bind(CqvSerializer& s, std::string& title)
{
    ::Bind(s, kStyle, &style);
    ::Bind(s, kTargetFolder, &targetFolder);
    ::Bind(s, kSubfolder, &subfolder);
    ::Bind(s, kTitle, &title);
    ::Bind(s, kThumbnailSize, &thumbnailSize);
    ::Bind(s, kThumbnailQuality, &thumbnailQuality);
    ::Bind(s, kThumbnailCaption, &thumbnailCaption);
    ::Bind(s, kThumbnailRollover, &thumbnailRollover);
    ::Bind(s, kImageSize, &imageSize);
    ::Bind(s, kImageQuality, &imageQuality);
    ::Bind(s, kSlideshow, &slideshow);
    ::Bind(s, kSlideshowDelay, &slideshowDelay);
    ::Bind(s, kUpload, &upload);
    ::Bind(s, kHomeUrl, &homeUrl);
}

// All styles get the single page without the list. Style 0 then sets only the index type and
// returns, so title, border, caption and the other navigation bars keep their values; styles 1 and
// 2 share the rest and differ in index type, columns and alignment.
void ApplyBuiltInGalleryStyle(WebGallerySettings& settings, int style)
{
    using Nav = NavigationBarSettings;
    settings.singlePage = true;
    settings.pageNavigation.flags[Nav::List] = false;
    if (style == 0) {
        settings.indexType = 1;
        return;
    }
    settings.indexType = style == 1 ? 2 : 5;
    settings.columns = style == 1 ? 1 : 999;
    if (style == 2) settings.indexAlignment = 0;
    settings.showTitle = false;
    settings.indexCaption.type = 0;
    settings.border = 0;
    settings.indexNavigation.flags[Nav::Top] = false;
    settings.indexNavigation.flags[Nav::Bottom] = false;
    settings.pageNavigation.flags[Nav::Index] = false;
    settings.frameBorderType = 2;
}

bool ApplyInstalledGalleryStyle(WebGallerySettings& settings, const GalleryStyle& style,
                                const std::string& stylesFolder, std::string* error)
{
    // Loading overwrites these two with the layout's values, so they are saved first and put back
    // afterwards.
    const std::string title = settings.title;
    const std::string target = settings.targetFolder;
    if (!settings.Load(style.layoutFile, error)) return false;
    settings.title = title;
    settings.targetFolder = target;
    // Both flags are set either way, so a template named in the layout itself is switched off when
    // the style has none.
    settings.useIndexTemplate = !style.indexTemplate.empty();
    settings.indexTemplate = style.indexTemplate;
    settings.usePageTemplate = !style.pageTemplate.empty();
    settings.pageTemplate = style.pageTemplate;
    for (NavigationBarSettings* nav : {&settings.indexNavigation, &settings.pageNavigation})
        for (std::string& image : nav->images) {
            // Pictures without the mark are left entirely alone, backslashes included.
            if (!ContainsString(image, kInstallDirMark)) continue;
            ReplaceAll(image, kInstallDirMark, stylesFolder);
            // Layouts written on Windows separate with backslashes.
            std::replace(image.begin(), image.end(), '\\', '/');
        }
    return true;
}

// Run this after the style has been applied: styles also write fields set here, such as the
// caption type, and the later write wins.
void ApplyGalleryChoices(const WebGalleryDlgOptions& c, WebGallerySettings& s)
{
    s.homeUrl = c.homeUrl;
    // Uses the choice as an index into the listed values: thumbnail size 1 gives 100, while -1 or
    // 3 changes nothing.
    const auto pick = [](int choice, std::initializer_list<int> values, int& field) {
        if (choice >= 0 && choice < static_cast<int>(values.size()))
            field = *(values.begin() + choice);
    };
    pick(c.thumbnailSize, {66, 100, 150}, s.thumbnailSize);
    pick(c.thumbnailQuality, {40, 65, 85}, s.thumbnailQuality);
    pick(c.thumbnailCaption, {0, 1, 5}, s.indexCaption.type);
    pick(c.thumbnailRollover, {0, 1, 2, 3, 4}, s.rollover);
    // Choices 0 to 3 turn resizing on and pick a size, so 1 gives 640. Choice 4 turns it off and
    // leaves the size as it was; any other value touches neither field.
    if (c.imageSize >= 0 && c.imageSize <= 3) {
        s.resizePictures = true;
        pick(c.imageSize, {480, 640, 800, 1024}, s.pictureSize);
    } else if (c.imageSize == 4) {
        s.resizePictures = false;
    }
    pick(c.imageQuality, {40, 65, 85, 100}, s.pictureQuality);
    s.slideshow = c.slideshow;
    s.delay = c.slideshowDelay;
}

// Stops at the first copy that fails; copied then holds the number written before it, in the order
// of the source paths.
bool CopyGalleryStyleFiles(const GalleryStyle& style, CWebGalleryGenerator& generator, int* copied)
{
    if (copied) *copied = 0;
    for (const auto& [source, target] : style.fileCopies) {
        const int type = GalleryCopyTargetFolder(target);
        // Load refuses unknown targets, so a negative type can only come from a record filled in
        // some other way.
        if (type < 0 || !FileExists(source)) continue;
        if (!generator.CopyIntoGallery(source, type)) return false;
        if (copied) ++*copied;
    }
    return true;
}
