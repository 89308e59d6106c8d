#pragma once
// The benchmark programs' reporter: the console output as usual, and each
// benchmark's real time per iteration kept for the summary against the
// goals. With --benchmark_repetitions the summary takes the median of the
// repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, std::vector<double>> samples; // seconds per iteration
    std::map<std::string, double> seconds; // median of the samples
    std::map<std::string, double> fastest; // least of the samples

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred || r.iterations <= 0)
                continue;
            const double s = r.real_accumulated_time / double(r.iterations);
            if (r.run_type == Run::RT_Iteration) {
                std::vector<double> &v = samples[r.benchmark_name()];
                v.push_back(s);
                std::vector<double> sorted = v;
                std::sort(sorted.begin(), sorted.end());
                const size_t n = sorted.size();
                seconds[r.benchmark_name()]
                    = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
                fastest[r.benchmark_name()] = sorted.front();
            } else if (r.aggregate_name == "median") {
                // Only the aggregates were reported (report_aggregates_only).
                std::string name = r.benchmark_name();
                const std::string tail = "_median";
                if (name.size() > tail.size()
                    && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                    name.resize(name.size() - tail.size());
                if (samples.find(name) == samples.end())
                    seconds[name] = s;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
