// Pieces the picture export dialogs (the browser viewer gallery, the Zenphoto upload) build
// alike: bold section headings, the OK and Cancel row, and the picture fields (longest side,
// JPEG quality, sharpening) with their checks.
#pragma once

#include <cstdint>

class CDataExchange;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QWidget;
struct JpegOptions;

// A bold heading over the grid's full width at row, which moves on.
void AddExportHeading(QWidget* dialog, QGridLayout* grid, int& row, int id);
// OK (id 1, the default button) and Cancel (id 2) at the right, wired to accept and reject.
QHBoxLayout* MakeExportButtons(QDialog* dialog);

struct ExportPictureFields
{
    int sizeId;
    int qualityId;
    int sharpenId;
};
// The picture fields into the controls and back, sizes and qualities checked on the way back.
void ExchangeExportPictureFields(CDataExchange& dx, const ExportPictureFields& ids, int32_t& size,
                                 JpegOptions& jpeg, bool& sharpen);
