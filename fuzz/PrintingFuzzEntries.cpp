#include "fuzz/PrintingFuzzEntries.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "main/printing/LabelSheet.h"

int FuzzLabelSheets(const uint8_t* data, size_t size)
{
    const std::string folder = "/icons/";
    const auto groups =
        ParseLabelSheets(std::string(reinterpret_cast<const char*>(data), size), folder);
    for (const LabelSheetGroup& group : groups) {
        if (!group.iconPath.empty() &&
            (group.iconPath.compare(0, folder.size(), folder) != 0 ||
             group.iconPath.find('/', folder.size()) != std::string::npos))
            std::abort();
        for (const LabelSheet& sheet : group.sheets) {
            if (sheet.columns < 1 || sheet.rows < 1 || sheet.columns > kMaxLabelsPerSide ||
                sheet.rows > kMaxLabelsPerSide)
                std::abort();
            for (float length :
                 {sheet.pageWidth, sheet.pageHeight, sheet.labelWidth, sheet.labelHeight,
                  sheet.topMargin, sheet.leftMargin, sheet.horizontalGap, sheet.verticalGap})
                if (!std::isfinite(length) || length < 0) std::abort();
            if (sheet.pageWidth <= 0 || sheet.labelWidth <= 0 || sheet.labelHeight <= 0)
                std::abort();
        }
    }
    return 0;
}
