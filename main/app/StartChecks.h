// What start-up settles before the application object exists: whose home the process works in,
// which display it opens, and whether the program's own folders in the home are usable.
#pragma once

// The start mode the command line asks for (StartMode), before any normalisation.
int CommandLineStartMode(int argc, char** argv);

// The modes that open no window: installing, uninstalling, quitting the running instance.
bool IsWindowlessMode(int mode);

// A process of root with another user's home takes root's own and says so on the error output
// (platform::LeaveAnotherUsersHome).
void LeaveAnotherUsersHomeAndSay();

// Chooses Qt's platform before Qt starts, asking the display of the platform Qt will use. The
// windowless modes run offscreen where no display answers (a package's script, ssh, a root
// shell, a display variable of a stale session or of a server that hangs); the other modes
// cannot start there and say why on the error output. False when the process must end.
bool ChooseDisplayPlatform(int mode, int argc, char** argv);

// A session bus or a system bus that takes the connection and does not answer is switched off
// for this process before Qt starts, and the error output says so (framework/SessionChecks.h).
void LeaveSilentBusesAndSay();

// Whether the program's folders and files in the user's home belong to this user. When some
// belong to another, says which (on the error output, and in a box where there is a display)
// and answers false: the process ends rather than splitting into instances that cannot find
// one another or losing its settings unseen.
bool OwnFilesUsable();
