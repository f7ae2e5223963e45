// One run of the screensaver installer as the user meets it: one copy at a time (by its title),
// the question, the installation and its report; or, with "--uninstall <name>", the removal of
// an installed screensaver.
#pragma once

#include <string>
#include <vector>

namespace installer {

// The switch that answers the question with Yes and reports on standard output rather than in
// a message box: for tests and scripted installs.
inline constexpr const char* kAnswerYesSwitch = "--yes";

// Before the application object: the installer's own texts become the current ones, the
// display Qt will open is asked and a session bus that does not answer is left
// (framework/SessionChecks.h). The modes that open no window (--yes, --uninstall) run on Qt's
// offscreen platform where no display answers; the others cannot, and false comes back with the
// reason said on the error output: the program ends with status 1.
bool ReadyToStart(const std::string& selfPath, int argc, char** argv);

// Runs the installer whose program file is selfPath with the arguments after the program name;
// the exit code: 0 after an installation, a No or a second copy, 1 after a failure.
int RunInstaller(const std::string& selfPath, const std::vector<std::string>& arguments);

}  // namespace installer
