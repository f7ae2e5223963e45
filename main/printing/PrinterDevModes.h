// The print wizard's per-printer settings cache.
#pragma once

// Frees the cached printer settings; called once at exit.
void FreePrinterDevModes();
