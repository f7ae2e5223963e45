/*
 * Binds the shared JPEG quality; Load binds before it loads, because the serializer fills bound
 * fields.
 */
#include "main/core/JpegOptions.h"

#include "framework/QvSerializer.h"

void JpegOptions::Bind(CqvSerializer& serializer)
{
    serializer.BindInt(kSection, kQualityKey, &quality, kDefaultQuality);
}

JpegOptions JpegOptions::Load()
{
    JpegOptions options;
    CqvSerializer settings;
    options.Bind(settings);
    settings.Load();
    return options;
}
