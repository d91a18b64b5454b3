// Sections while tracing starts and stops, for each kind of system trace:
// steps and the records the trace must hold afterwards (systrace switch on).
#pragma once

#include <string>
#include <vector>

#include "diagnostics/Timer.h"

namespace zwtest {

// Steps: "on" / "off" start or stop tracing, "B <name>" begins a section
// ("B" alone: a null name), "E" ends one. Records: "B <name>" and "E".
struct TraceBalanceCase {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> records;
};

inline const std::vector<TraceBalanceCase>& TraceBalanceCases() {
    static const std::vector<TraceBalanceCase> cases = {
        {"traced throughout", {"on", "B MotAlgoProcess", "E"}, {"B MotAlgoProcess", "E"}},
        {"nested, traced throughout",
         {"on", "B MotAlgoProcess", "B Update", "E", "E"},
         {"B MotAlgoProcess", "B Update", "E", "E"}},
        {"a null name is an empty one", {"on", "B", "E"}, {"B ", "E"}},
        {"not traced", {"B MotAlgoProcess", "E"}, {}},
        // The end of a section begun untraced would close one of the caller's.
        {"tracing starts inside a section", {"B MotAlgoProcess", "on", "E"}, {}},
        {"tracing starts between nested begins", {"B MotAlgoProcess", "on", "B Update", "E", "E"}, {"B Update", "E"}},
        // A section begun is ended, also when tracing has stopped.
        {"tracing stops inside a section", {"on", "B MotAlgoProcess", "off", "E"}, {"B MotAlgoProcess", "E"}},
        {"tracing stops between nested begins",
         {"on", "B MotAlgoProcess", "off", "B Update", "E", "E"},
         {"B MotAlgoProcess", "E"}},
        {"an end without any begin", {"on", "E", "B MotAlgoProcess", "E"}, {"B MotAlgoProcess", "E"}},
    };
    return cases;
}

// Runs the steps through QLX::TraceBegin and QLX::TraceEnd, tracing off at
// first; setTracing(bool) starts or stops tracing.
template <class SetTracing>
void RunTraceSteps(const std::vector<std::string>& steps, SetTracing setTracing) {
    setTracing(false);
    for (const std::string& step : steps) {
        if (step == "on") {
            setTracing(true);
        } else if (step == "off") {
            setTracing(false);
        } else if (step == "E") {
            QLX::TraceEnd();
        } else {
            QLX::TraceBegin(step.size() > 2 ? step.c_str() + 2 : nullptr);
        }
    }
}

}  // namespace zwtest
