// The browser's command table: for a command number of its menus, toolbar and keys, what runs
// it, whether it is enabled now and whether its item carries a check mark. The parts of the
// browser that own commands register them here, each with its own rules; the browser asks the
// table first and its remaining rules afterwards. The rules only read state, so the menus and
// buttons can ask them whenever they are shown.
#pragma once

#include <functional>
#include <vector>

class CBrowserCommandTable
{
public:
    struct Entry
    {
        std::function<void(int command)> run;
        // Empty: always enabled.
        std::function<bool(int command)> enabled;
        // -1: no check mark; empty: none.
        std::function<int(int command)> checked;
    };

    // Registers the commands first to last (one command: first == last); a command registered
    // again takes the later entry.
    void Add(int first, int last, Entry entry);
    void Add(int command, Entry entry) { Add(command, command, std::move(entry)); }

    // Whether the command is registered.
    bool Has(int command) const { return Find(command) != nullptr; }
    // Runs a registered command that is enabled now; false for any other.
    bool Run(int command) const;
    // A registered command's enable rule (true for one without a rule, false when not registered).
    bool IsEnabled(int command) const;
    // A registered command's check mark: 1 checked, 0 not, -1 it carries none (also when not
    // registered).
    int Check(int command) const;

private:
    struct Range
    {
        int first;
        int last;
        Entry entry;
    };
    const Entry* Find(int command) const;

    std::vector<Range> m_ranges;
};
