// Whether the session bus and the system bus answer, asked before Qt or GLib connect to them:
// both wait for a bus's first answers without a bound that a user would wait for (Qt's
// accessibility bridge does so on the window's thread while the splash shows, the mount watch
// when it starts), so a bus that takes the connection and says nothing would hold every window of
// the program.
#pragma once

#include <string>

namespace platform {

enum class BusAnswer
{
    NotSet,   // no session bus address, and no bus socket in the runtime folder
    Answers,  // the bus took this process's hello (or refused it in words)
    Refuses,  // nothing listens there, or the bus hung up: every client fails at once
    Silent,   // the bus took the connection and did not answer within a few seconds
    Unknown   // an address of a kind this check does not speak (left to the clients)
};

struct BusProbe
{
    BusAnswer answer = BusAnswer::NotSet;
    // The address asked, as DBUS_SESSION_BUS_ADDRESS holds it.
    std::string address;
};

// Asks the bus at address (a D-Bus address: "unix:path=...", "unix:abstract=...",
// "tcp:host=...,port=...", several separated by ';', tried in turn as the clients do) for the
// authentication and the hello every client begins with. Ends within a few seconds whatever
// the peer does.
BusAnswer AskBus(const std::string& address);

// The session bus the clients would connect to: DBUS_SESSION_BUS_ADDRESS, else the "bus" socket
// of XDG_RUNTIME_DIR when there is one; asked with AskBus.
BusProbe ProbeSessionBus();

// Points this process (and the programs it starts) at no session bus, so that every client
// fails at once instead of waiting for one that does not answer.
void SwitchOffSessionBus();

// The system bus the clients would connect to: DBUS_SYSTEM_BUS_ADDRESS, else the system's
// socket; asked with AskBus.
BusProbe ProbeSystemBus();

// Points this process (and the programs it starts) at no system bus (SwitchOffSessionBus).
void SwitchOffSystemBus();

}  // namespace platform
