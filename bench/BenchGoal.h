// A benchmark's own goals: each figure is checked against its goal, a missed one is named, and
// the program exits non-zero when any was missed, so that scripts/bench fails with it.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace bench {

class Goals
{
public:
    // Records one figure against its goal; whether it met it.
    bool Check(bool met, const std::string& what)
    {
        if (!met) {
            std::fprintf(stderr, "missed its goal: %s\n", what.c_str());
            m_missed = true;
        }
        return met;
    }
    // For a figure that a google-benchmark function measures again on each of its runs (the
    // library runs it first to find the number of iterations): only the last one counts.
    void Latest(const std::string& what, bool met) { m_latest[what] = met; }
    // The program's exit status: 1 when a goal was missed.
    int ExitStatus()
    {
        for (const auto& [what, met] : m_latest) Check(met, what);
        m_latest.clear();
        return m_missed ? 1 : 0;
    }

private:
    bool m_missed = false;
    std::map<std::string, bool> m_latest;
};

}  // namespace bench
