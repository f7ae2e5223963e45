// How long a test lets pass before it calls something that must come at once a fault.
#pragma once

namespace testsupport {

// A Cancel must end its run, and a window's thread must go on handling events, within about a
// second on a user's machine. What a test proves is the order of events: the Cancel cut the
// run short (what came after it was never done, a peer's ten-second wait did not run out) and
// the window's timers ran while the work went on. The clock only catches a Cancel that did not
// take or a thread that waited for the work: a sanitizer build on a machine with every core
// busy has been seen to take more than a second between two looks at a Cancel, which this
// ceiling leaves room for, while staying below every wait of ten seconds or more that a
// missing Cancel would run into.
inline constexpr int kAtOnceCeilingMs = 5000;

// A wait that the program bounds at about ten seconds (a peer that does not answer) must have
// ended, with its message, within this: the test proves what was said and in which order, and
// the ceiling only catches a wait that has no bound at all. A sanitizer build on a busy machine
// starts a program in several seconds, which this leaves room for.
inline constexpr int kBoundedWaitCeilingMs = 90000;

// A program's start that must end by itself, or get past a peer, where the display or the
// session bus takes the connection and never answers: the program asks each for at most five
// seconds, and a sanitizer build starts slowly on a machine with every core busy. A start that
// waits for such a peer without a bound never ends at all.
inline constexpr int kStartCeilingMs = 60000;

}  // namespace testsupport
