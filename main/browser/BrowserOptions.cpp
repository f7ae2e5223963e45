/*
 * Pairs each settings field with its option constant and hands both to the caller's serializer,
 * one call a field.
 */
#include "main/browser/BrowserOptions.h"

#include "framework/QvSerializer.h"

// The leading :: is needed: inside a member named Bind, a plain call would find only this
// one-argument member.
void BrowserOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kShowFileNames, &showFileNames);
    ::Bind(s, kUseExifThumbnail, &useExifThumbnail);
    ::Bind(s, kCacheThumbnails, &cacheThumbnails);
    ::Bind(s, kAutomaticPreview, &automaticPreview);
    ::Bind(s, kAutomaticAlbum, &automaticAlbum);
    ::Bind(s, kShowWhat, &showWhat);
    ::Bind(s, kShowTooltips, &showTooltips);
    ::Bind(s, kEnlargeSmall, &enlargeSmall);
    ::Bind(s, kStartFolder, &startFolder);
    ::Bind(s, kStartFolderName, &startFolderName);
    ::Bind(s, kFramedThumbnails, &framedThumbnails);
    ::Bind(s, kYellowBackground, &yellowBackground);
}

// The list's column layout, kListColumns, has no field and is not bound here, so this call leaves
// it untouched.
void BrowserViewOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kDisplaySize, &displaySize);
    ::Bind(s, kThumbnailSize, &thumbnailSize);
    ::Bind(s, kProportionalThumb, &proportionalThumb);
    ::Bind(s, kSortOrder, &sortOrder);
    ::Bind(s, kSortColumn, &sortColumn);
}
