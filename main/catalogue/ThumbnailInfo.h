// The properties of a picture that the catalogue keeps beside its thumbnail.
#pragma once

#include <string>

#include "framework/OleDate.h"

struct CThumbnailInfo
{
    bool valid = false;  // the fields below were read from the picture
    std::string format;  // file type text
    OleDate creation;
    OleDate modification;
    int width = 0;
    int height = 0;
    bool thumbnail = false;  // the EXIF block holds an embedded thumbnail
    OleDate capture;
    std::string comment;
    std::string focal;
    std::string expotime;
    std::string expobias;
    std::string fnumber;
    std::string aperture;
    std::string wb;
    std::string iso;
    std::string flash;
};
