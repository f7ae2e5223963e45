// Gallery styles: a ready-made look for the one-dialog web gallery. Three styles are built in;
// further ones are installed as ".iwg" files (XML) in the styles folder, each naming a layout
// file (".wgl"), a preview picture, optional page templates and extra files copied into every
// gallery made with it. Also the dialog's own settings (section "Web Gallery") and how they
// turn into a WebGallerySettings record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/Option.h"
#include "main/publishing/WebGallerySettings.h"

class CqvSerializer;
class CWebGalleryGenerator;

// The built-in styles hold the first positions of the style list; installed ones follow.
inline constexpr int kBuiltInGalleryStyles = 3;

// The installed styles' folder: "webgal/" in the installed data, with a trailing '/'.
std::string GalleryStylesFolder();

struct GalleryStyle
{
    std::string name;
    // Full paths, inside the styles folder; empty when the style names none.
    std::string layoutFile;
    std::string previewPicture;
    std::string indexTemplate;
    std::string pageTemplate;
    // The user may change the colours when this style is chosen.
    bool customColors = false;
    // Full source path -> target folder name ("Root", "Thumbs", "Images", "Pages", "Props"):
    // a source is copied once, to the first target named for it.
    std::map<std::string, std::string> fileCopies;

    // Reads one style file of stylesFolder (which ends in '/'). False, the style left empty,
    // when it is no usable style. error (when given) is set only when the file is refused for
    // a reason the user should hear: too large, a path that is empty, absolute, climbs with
    // ".." or leads out of the styles folder, or a copy target that is no folder of the
    // gallery. Files that are simply no style (other root, no name, a broken copy entry, not
    // XML) leave it empty.
    [[nodiscard]] bool Load(const std::string& path, const std::string& stylesFolder,
                            std::string* error = nullptr);
};

// The installed styles of stylesFolder in name order; refusals (file name: reason) go to
// refused when given.
std::vector<GalleryStyle> ListGalleryStyles(const std::string& stylesFolder,
                                            std::vector<std::string>* refused = nullptr);

// The folder type (GalleryFolder) a copy target names, letter case ignored; -1 for none.
int GalleryCopyTargetFolder(const std::string& target);

// What the dialog remembers between uses.
struct WebGalleryDlgOptions
{
    static constexpr const char* kSection = "Web Gallery";
    static constexpr IntOption kStyle{kSection, "Style", 0, 0, 1 << 20};
    static constexpr StringOption kTargetFolder{kSection, "Target Folder", ""};
    static constexpr StringOption kSubfolder{kSection, "Subfolder", ""};
    static constexpr StringOption kTitle{kSection, "Title", ""};
    static constexpr IntOption kThumbnailSize{kSection, "Thumbnail Size", 1, 0, 2};
    static constexpr IntOption kThumbnailQuality{kSection, "Thumbnail Quality", 1, 0, 2};
    static constexpr IntOption kThumbnailCaption{kSection, "Thumbnail Caption", 0, 0, 2};
    static constexpr IntOption kThumbnailRollover{kSection, "Thumbnail Rollover", 0, 0, 4};
    static constexpr IntOption kImageSize{kSection, "Image Size", 1, 0, 4};
    static constexpr IntOption kImageQuality{kSection, "Image Quality", 2, 0, 3};
    static constexpr BoolOption kSlideshow{kSection, "Slideshow", false};
    static constexpr IntOption kSlideshowDelay{kSection, "Slideshow Delay", 5, 1, 3600};
    // Shared with the other gallery export, which uploads the same way.
    static constexpr BoolOption kUpload{kSection, "Upload", false};
    static constexpr StringOption kHomeUrl{kSection, "Home URL", ""};

    int style = kStyle.defaultValue;
    std::string targetFolder;
    std::string subfolder;
    int thumbnailSize = kThumbnailSize.defaultValue;
    int thumbnailQuality = kThumbnailQuality.defaultValue;
    int thumbnailCaption = kThumbnailCaption.defaultValue;
    int thumbnailRollover = kThumbnailRollover.defaultValue;
    int imageSize = kImageSize.defaultValue;
    int imageQuality = kImageQuality.defaultValue;
    bool slideshow = kSlideshow.defaultValue;
    int slideshowDelay = kSlideshowDelay.defaultValue;
    bool upload = kUpload.defaultValue;
    std::string homeUrl;

    // Binds every value, the title straight into the gallery record's title.
    void Bind(CqvSerializer& s, std::string& title);
};

// Sets the fields a built-in style (0 to 2) decides; the others keep their values.
void ApplyBuiltInGalleryStyle(WebGallerySettings& settings, int style);
// Loads an installed style's layout into settings, keeping the title and the output folder;
// its templates replace the record's, and "$INSTDIR" in the navigation pictures becomes the
// styles folder. A layout that cannot be read leaves the record as it was and gives false, with
// the reason in error: the gallery is then not made in some other style than the one chosen.
[[nodiscard]] bool ApplyInstalledGalleryStyle(WebGallerySettings& settings,
                                              const GalleryStyle& style,
                                              const std::string& stylesFolder,
                                              std::string* error = nullptr);
// The dialog's simple choices over the record (also over a loaded layout's values); a choice
// outside its range leaves its field alone.
void ApplyGalleryChoices(const WebGalleryDlgOptions& choices, WebGallerySettings& settings);

// Copies the style's extra files into the generated gallery as files of the gallery, over
// existing files; a file the style names but does not have is passed over. False when a copy
// could not be written (the generator's Error() says which and why); copied receives the
// number copied.
[[nodiscard]] bool CopyGalleryStyleFiles(const GalleryStyle& style, CWebGalleryGenerator& generator,
                                         int* copied = nullptr);
