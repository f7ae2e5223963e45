#include "main/printing/ContactSheet.h"

#include "framework/SystemUtils.h"
#include "resources/TextIds.h"

const std::array<uint32_t, kCaptionFieldCount> kCaptionFieldLabels = {
    IDS_RESIZE_FILE_COLUMN,  IDS_RESIZE_FILE_SIZE_COLUMN, IDS_RESIZE_DIMENSIONS_COLUMN,
    IDS_DETAILS_CREATED,     IDS_OSD_COMMENT,             IDS_TIP_FOCAL_LENGTH,
    IDS_TIP_EXPOSURE_TIME,   IDS_TIP_EXPOSURE_BIAS,       IDS_TIP_APERTURE,
    IDS_TIP_WHITE_BALANCE,   IDS_TIP_FLASH,               IDS_TIP_ISO,
};

std::unique_ptr<CqvImage> IContactSheetPageSink::LoadCellImage(const std::string& /*path*/)
{
    return nullptr;
}

void CContactSheetOptions::BindSettings(CqvSerializer& /*settings*/, const std::string& /*section*/) {}
bool CContactSheetOptions::HasHeader() const { return false; }
bool CContactSheetOptions::HasFooter() const { return false; }
int CContactSheetOptions::CaptionLineCount() const { return 0; }
int CContactSheetOptions::PageCount(int pathCount, int rows, int columns)
{
    const int perPage = rows * columns;
    return perPage > 0 ? (pathCount + perPage - 1) / perPage : 0;
}
int CContactSheetOptions::MeasureLineHeight(const ContactSheetJob& /*job*/, QFont& /*font*/) const
{
    return 0;
}
std::string CContactSheetOptions::ExpandHeaderFooter(Slot /*slot*/, const std::string& /*folder*/,
                                                     int /*page*/, int /*total*/) const
{
    return {};
}
std::string CContactSheetOptions::BuildCaption(const std::string& /*path*/) const { return {}; }
ContactSheetGeometry CContactSheetOptions::ComputeGeometry(const ContactSheetJob& /*job*/,
                                                           int /*lineHeight*/) const
{
    return {};
}
bool CContactSheetOptions::RenderPages(const ContactSheetJob& /*job*/,
                                       IContactSheetPageSink& /*sink*/) const
{
    return true;
}
std::string ContactSheetSizeText(uint64_t /*bytes*/) { return {}; }
int RandomInRange(int low, int high)
{
    return low + int(int64_t(RandomNumber()) * (high - low + 1) / 32768);
}
