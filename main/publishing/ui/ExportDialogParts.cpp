/*
 * Shared pieces for export dialogs: a bold heading row, the button row, and the exchange of
 * picture size, quality and sharpening between controls and variables.
 */
#include "main/publishing/ui/ExportDialogParts.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "framework/DialogHelpers.h"
#include "main/core/JpegOptions.h"
#include "main/core/ui/PageControls.h"

// Spans four grid columns and moves row on by one, so the caller can continue with the next line.
void AddExportHeading(QWidget* dialog, QGridLayout* grid, int& row, int id)
{
    auto* label = MakeLabel(dialog, id);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    grid->addWidget(label, row++, 0, 1, 4);
}

QHBoxLayout* MakeExportButtons(QDialog* dialog)
{
    auto* ok = MakeControl<QPushButton>(dialog, 1);
    ok->setDefault(true);
    auto* cancel = MakeButton(dialog, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The layout has no parent yet; the caller must add it to the dialog's layout, which then owns
    // it.
    return buttons;
}

void ExchangeExportPictureFields(CDataExchange& dx, const ExportPictureFields& ids, int32_t& size,
                                 JpegOptions& jpeg, bool& sharpen)
{
    DDX_TextInt(dx, ids.sizeId, size);
    // The range check follows its transfer so that it judges the value just exchanged.
    DDV_RangeInt(dx, size, 16, 10000);
    DDX_TextInt(dx, ids.qualityId, jpeg.quality);
    DDV_RangeInt(dx, jpeg.quality, JpegOptions::kMinQuality, JpegOptions::kMaxQuality);
    DDX_CheckBool(dx, ids.sharpenId, sharpen);
}
