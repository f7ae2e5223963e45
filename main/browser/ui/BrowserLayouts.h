// Saved arrangements of the browser's bars. A layout is a key of its own in the settings root
// holding one binary value: the names of the bars it was saved with, then the main window's own
// state (QMainWindow::saveState), so that a layout can be checked against the bars a frame has
// before it is applied.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <string>

class QMainWindow;

// The value names of the three layouts.
inline constexpr const char* kBarStateCurrent = "BarState";
inline constexpr const char* kBarStateDefault = "BarState-Default";
inline constexpr const char* kBarStateCustom = "BarState-Custom";
// The value of a layout's key that holds it.
inline constexpr const char* kBarLayoutValue = "Layout";

// A stored layout: the bar names and the window state.
[[nodiscard]] QByteArray EncodeBarLayout(const QStringList& bars, const QByteArray& state);
// False for bytes that are no stored layout (unknown version, cut short, damaged).
[[nodiscard]] bool DecodeBarLayout(const QByteArray& bytes, QStringList& bars, QByteArray& state);

// The object names of the window's dock widgets and toolbars.
QStringList BarNamesOf(const QMainWindow* window);
// Whether a layout of that name is stored.
bool HasBarLayout(const std::string& name);
// Stores the window's arrangement under the name; false when the settings cannot be written.
[[nodiscard]] bool SaveBarLayout(QMainWindow* window, const std::string& name);
// A stored layout that decodes and names only bars the window has.
bool IsBarLayoutUsable(const QMainWindow* window, const std::string& name);
// Applies the stored layout when it is usable; false otherwise (nothing changes then).
bool RestoreBarLayout(QMainWindow* window, const std::string& name);
