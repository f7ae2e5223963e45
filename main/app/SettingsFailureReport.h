// Tells the user, once in the life of the program, that a change of the settings could not be
// saved and why: a preference that went unsaved without a word comes back changed at the next
// start.
#pragma once

// From now on a failed write of the user's settings is told on the window's thread.
void InstallSettingsFailureReport();
// Shows the failure that was not told yet (one met while the windows closed at the end): in a
// message where there is a display, on the error output elsewhere.
void ShowPendingSettingsFailure();
