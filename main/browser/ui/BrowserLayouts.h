// Saved arrangements of the browser's bars (BrowserLayoutOptions names where each is kept). A
// layout is one binary value: the names of the bars it was saved with, then the main window's own
// state (QMainWindow::saveState), so that a layout can be checked against the bars a frame has
// before it is applied.
#pragma once

#include <QByteArray>
#include <QStringList>

#include "framework/Option.h"

class QMainWindow;

// A stored layout: the bar names and the window state.
[[nodiscard]] QByteArray EncodeBarLayout(const QStringList& bars, const QByteArray& state);
// False for bytes that are no stored layout (unknown version, cut short, damaged).
[[nodiscard]] bool DecodeBarLayout(const QByteArray& bytes, QStringList& bars, QByteArray& state);

// The object names of the window's dock widgets and toolbars.
QStringList BarNamesOf(const QMainWindow* window);
// Whether that layout is stored.
bool HasBarLayout(const BinaryOption& layout);
// Stores the window's arrangement as that layout; false when the settings cannot be written.
[[nodiscard]] bool SaveBarLayout(QMainWindow* window, const BinaryOption& layout);
// A stored layout that decodes and names only bars the window has.
bool IsBarLayoutUsable(const QMainWindow* window, const BinaryOption& layout);
// Applies the stored layout when it is usable; false otherwise (nothing changes then).
bool RestoreBarLayout(QMainWindow* window, const BinaryOption& layout);
