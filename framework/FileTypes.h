// File-type tests by name that every layer needs: pictures, movies and their companions.
// Extension tests take a lower-case extension with its point; path tests compare the
// extension without regard to case and never open the file.
#pragma once

#include <string>

bool IsJpegExtension(const std::string& lowerExt);
bool IsTiffExtension(const std::string& lowerExt);
// JPEG, TIFF, ".bmp", ".png", ".gif".
bool IsCommonImageFile(const std::string& path);
bool IsJpegOrTiffFile(const std::string& path);
// A movie the program shows and takes frames from.
bool IsVideoFile(const std::string& path);
// A sound note a camera records beside a picture (".wav").
bool IsSoundFile(const std::string& path);
