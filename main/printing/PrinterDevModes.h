// The print wizard's per-printer settings: paper, orientation and print quality chosen for each
// printer, kept for the rest of the session so that a later wizard opens with them, and never
// stored. Every device the wizard prints or previews on is set up from these.
//
// Threads: the UI thread only.
#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <string>

struct PrinterDevMode
{
    QPageSize pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The printer's unprintable edges, in millimetres, as its driver reports them.
    QMarginsF margins;
    // -4 high, -3 medium, -2 low, -1 draft (the quality list's entries 0 to 3).
    int quality = kMediumQuality;
    // Dots per inch of each quality.
    int Resolution() const;

    static constexpr int kHighQuality = -4;
    static constexpr int kMediumQuality = -3;
    static constexpr int kLowQuality = -2;
    static constexpr int kDraftQuality = -1;
};

// The settings of that printer, or null before the wizard has seen it.
PrinterDevMode* FindPrinterDevMode(const std::string& printer);
// Keeps the settings for that printer (replacing what was kept) and returns them.
PrinterDevMode& SetPrinterDevMode(const std::string& printer, const PrinterDevMode& mode);

// Frees the cached printer settings; called once at exit.
void FreePrinterDevModes();
