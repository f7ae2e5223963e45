// Drawing the print wizard's pages into pictures: the one-picture-per-page layout and the grid
// layouts of the contact-sheet renderer (free grid, label sheet, contact sheet). A request holds
// everything by value, so that a worker renders it while the wizard's controls change or close;
// the pages come out as QImages the renderer owns until it hands them over.
//
// Threads: any; nothing here touches a widget or the printer.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "main/printing/ContactSheet.h"

struct PrintPagesRequest
{
    enum class Kind
    {
        SinglePicture,  // one picture per page, all in the same rectangle
        Grid,           // the contact-sheet renderer: free grid, label sheet or contact sheet
    };
    Kind kind = Kind::SinglePicture;
    std::vector<std::string> files;
    // The size of each page picture: the physical page for a preview, the printable area when
    // printing (whose corner is the printer's origin).
    QSize canvas;
    // The page to draw (from 1), or -1 for every page.
    int page = -1;
    // Printer dots per page-picture pixel (1 when printing).
    double zoom = 1;
    bool Preview() const { return page != -1; }

    // One picture per page: its rectangle and how it fills it (DrawImageMode, turn, frame).
    QRect pictureRect;
    // The same size the other way round, for a picture that is not turned to the rectangle
    // (rotate off) and lies the other way: a "10 x 15" print of a landscape picture is 15 x 10.
    // Empty when the size is the printable area or does not fit the paper turned.
    QRect turnedPictureRect;
    int fitting = 2;
    bool rotate = true;
    bool frame = false;

    // The grid kinds: the renderer's options and its job (paths and page size are filled in
    // from the fields above).
    CContactSheetOptions options;
    ContactSheetJob job;

    // Text drawn instead of any picture (a label sheet that does not fit the paper), at the
    // top left of the page in the program's font; the preview shows it, nothing else.
    std::string notice;
};

// Receives each finished page (pageNumber from 1); false stops the rendering as cancelled.
using PrintPageReceiver = std::function<bool(QImage&& page, int pageNumber)>;

// What a rendering found out while it read the files: the pages they make and the files that
// could not be read, in list order.
struct PrintRenderReport
{
    int pages = 0;
    std::vector<std::string> leftOut;
};

// Renders the request's pages in order and hands each to receive. True when every page (or the
// one asked for) was rendered and taken; false when receive cancelled, or nothing could be
// drawn (an empty rectangle or grid). A file that cannot be read makes no page (one picture per
// page) or no cell (the grid kinds) and is reported as left out.
// stop, when given, is asked after each picture, and for the grid kinds also after each file
// is first read (so twice per picture): true ends the rendering as cancelled.
// report, when given, receives the page count and the files left out.
bool RenderPrintPages(const PrintPagesRequest& request, const PrintPageReceiver& receive,
                      const std::function<bool()>& stop = {}, PrintRenderReport* report = nullptr);

// The width to ask a reduced decode for, so that the picture of size (width, height) drawn
// into cell with mode and turn keeps at least one pixel per device pixel.
int DecodeWidthFor(int width, int height, const QRect& cell, int mode, bool turn, double zoom);
