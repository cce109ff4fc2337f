#pragma once
// Collects each benchmark's CPU time per iteration as the median of its repetitions, so the
// ratio tables printed after a run hold with or without --benchmark_repetitions and with
// --benchmark_report_aggregates_only (when only the median aggregate reaches the reporter).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumivo::bench {

class MedianCollector : public benchmark::ConsoleReporter {
public:
    struct Sample {
        double cpuNs = 0; // per iteration
        std::map<std::string, double> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            Sample s;
            // Adjusted times are in the run's unit; GetTimeUnitMultiplier gives units per second.
            s.cpuNs = r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& [name, counter] : r.counters)
                s.counters[name] = counter.value;
            Entry& e = entries_[key(r)];
            (median ? e.median : e.repetitions).push_back(s);
        }
    }

    bool has(const std::string& name) const { return entries_.count(name) != 0; }

    // Median over the repetitions of value(sample) for benchmark `name` ("BM_Effect/5"); when only
    // the median aggregate was reported, value of that. 0 for a benchmark that did not run.
    double median(const std::string& name,
                  const std::function<double(const Sample&)>& value = cpuNs) const {
        const auto it = entries_.find(name);
        if (it == entries_.end()) return 0;
        const std::vector<Sample>& samples =
            it->second.repetitions.empty() ? it->second.median : it->second.repetitions;
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(value(s));
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, e] : entries_)
            out.push_back(name);
        return out;
    }

    static double cpuNs(const Sample& s) { return s.cpuNs; }

private:
    struct Entry {
        std::vector<Sample> repetitions, median;
    };
    // The name without the aggregate's suffix or the repetition count.
    static std::string key(const Run& r) {
        return r.run_name.args.empty() ? r.run_name.function_name
                                       : r.run_name.function_name + "/" + r.run_name.args;
    }
    std::map<std::string, Entry> entries_;
};

} // namespace lumivo::bench
