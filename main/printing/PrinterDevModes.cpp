#include "main/printing/PrinterDevModes.h"

void FreePrinterDevModes() {}
