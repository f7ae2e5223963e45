// Marks of the program's start, for measuring where its time goes: with LUMBRA_STARTUP_TIMES
// set in the environment each mark prints the milliseconds since the process started and its
// name on stderr ("lumbra: start 123.4 ms: <name>"); without it a mark costs one test of a flag.
#pragma once

// Prints a mark when the start-up times were asked for.
void StartupMark(const char* what);

// When the start-up times were asked for, marks "first window" when the first window of the
// process appears on the screen (the hidden main window never does).
void MarkFirstWindow();
