#pragma once
// The benchmark programs' reporter and driver.
//
// With --benchmark_repetitions=N the selected benchmarks run in N rounds:
// each round runs every selected benchmark once, in the order they are
// declared, so the two sides of a comparison (declared one after the other)
// run next to each other in every round, under the same load. Google
// Benchmark's own repetitions would run every repetition of one side before
// the other's first, and a change of the machine's load between the two
// blocks would move the ratio.
//
// The reporter prints the console output as usual and keeps each
// benchmark's real time per iteration, round by round, for the summary
// against the goals: medians of each side, and the ratio of two sides
// taken round by round (the median of the ratios of the pairs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class Collector : public benchmark::ConsoleReporter
{
public:
    int round = 0; // the round under way, from 0
    int rounds = 1;
    // Seconds per iteration by benchmark (its function's name) and round.
    std::map<std::string, std::map<int, double>> times;

    bool ReportContext(const Context &context) override
    {
        if (round == 0)
            return ConsoleReporter::ReportContext(context);
        GetOutputStream() << "-- round " << round + 1 << " of " << rounds << " --\n";
        return true;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                times[r.run_name.function_name][round]
                    = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    static double MedianOf(std::vector<double> v)
    {
        if (v.empty())
            return -1;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // Seconds per iteration of `name`: the median of its rounds; -1 when it
    // did not run.
    double Median(const std::string &name) const { return MedianOf(Values(name)); }

    // `a` against `b` round by round, over the rounds where both ran: the
    // median of the ratios a/b of the pairs, the lowest and the highest.
    struct Pairs
    {
        double median = -1;
        double low = 0;
        double high = 0;
        size_t count = 0;
    };
    Pairs Paired(const std::string &a, const std::string &b) const
    {
        Pairs p;
        const auto ia = times.find(a);
        const auto ib = times.find(b);
        if (ia == times.end() || ib == times.end())
            return p;
        std::vector<double> ratios;
        for (const auto &[r, ta] : ia->second) {
            const auto tb = ib->second.find(r);
            if (tb != ib->second.end() && tb->second > 0)
                ratios.push_back(ta / tb->second);
        }
        if (ratios.empty())
            return p;
        p.count = ratios.size();
        p.low = *std::min_element(ratios.begin(), ratios.end());
        p.high = *std::max_element(ratios.begin(), ratios.end());
        p.median = MedianOf(ratios);
        return p;
    }

private:
    std::vector<double> Values(const std::string &name) const
    {
        std::vector<double> v;
        const auto it = times.find(name);
        if (it != times.end())
            for (const auto &[r, s] : it->second)
                v.push_back(s);
        return v;
    }
};

// Takes --benchmark_repetitions=N out of the arguments, before
// benchmark::Initialize sees them: the number of rounds (1 without it, or
// when only the list of benchmarks is asked).
inline int TakeRounds(int *argc, char **argv)
{
    static const char flag[] = "--benchmark_repetitions=";
    int rounds = 1;
    bool list = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + sizeof flag - 1));
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0
            && std::strcmp(argv[i], "--benchmark_list_tests=false") != 0)
            list = true;
        argv[kept++] = argv[i];
    }
    *argc = kept;
    argv[kept] = nullptr;
    return list ? 1 : rounds;
}

// Runs the selected benchmarks in `rounds` rounds, each reported to
// `collector`; `afterRound` puts back what a round changed (rows added).
inline void RunRounds(Collector &collector, int rounds, const std::function<void()> &afterRound = {})
{
    collector.rounds = rounds;
    for (int r = 0; r < rounds; ++r) {
        collector.round = r;
        if (benchmark::RunSpecifiedBenchmarks(&collector) == 0)
            break;
        if (afterRound)
            afterRound();
    }
}
