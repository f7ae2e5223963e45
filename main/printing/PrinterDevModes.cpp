/*
 * Keeps one settings record per printer name in a map that lasts until it is cleared, and turns a
 * record's quality into dots per inch.
 */
#include "main/printing/PrinterDevModes.h"

#include <map>

namespace {

std::map<std::string, PrinterDevMode>& DevModes()
{
    static std::map<std::string, PrinterDevMode> modes;
    return modes;
}

}  // namespace

int PrinterDevMode::Resolution() const
{
    switch (quality) {
        case kHighQuality:
            return 600;
        case kLowQuality:
            return 150;
        case kDraftQuality:
            return 100;
        default:
            return 300;
    }
}

PrinterDevMode* FindPrinterDevMode(const std::string& printer)
{
    auto found = DevModes().find(printer);
    return found == DevModes().end() ? nullptr : &found->second;
}

PrinterDevMode& SetPrinterDevMode(const std::string& printer, const PrinterDevMode& mode)
{
    // Adding further printers leaves references and pointers to earlier entries valid;
    // FreePrinterDevModes ends them all.
    return DevModes()[printer] = mode;
}

void FreePrinterDevModes() { DevModes().clear(); }
