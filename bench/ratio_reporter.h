#pragma once
// A console reporter that keeps each benchmark's time per iteration (the median where
// there are repetitions) and, after the table, prints the ratios the program asks for.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // Called after the table; it prints with Ratio and Seconds.
    explicit CRatioReporter(std::function<void(const CRatioReporter&)> finish) : m_finish(std::move(finish)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            else if (run.run_type == Run::RT_Iteration && !m_seconds.count(name))
                m_seconds[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\nRatios (same run):\n");
        m_finish(*this);
    }

    double Seconds(const std::string& name) const {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0 : it->second;
    }
    // measured / reference, per iteration, each scaled by its items per iteration.
    void Ratio(const std::string& measured, double measuredItems, const std::string& reference,
               double referenceItems, const char* what) const {
        const double a = Seconds(measured) / measuredItems;
        const double b = Seconds(reference) / referenceItems;
        if (a > 0 && b > 0) printf("  %-66s %8.2f\n", what, a / b);
    }

private:
    std::function<void(const CRatioReporter&)> m_finish;
    std::map<std::string, double> m_seconds;
};

// Runs the benchmarks with the reporter: medians of five runs unless the command line
// asks for other repetitions (the machine may be busy). With `interleave`, the runs of
// all cases take turns in random order, unless the command line says otherwise, so that
// a change in the machine's load meets a case and its reference alike.
inline int RunWithRatios(int argc, char** argv, benchmark::BenchmarkReporter& reporter, bool interleave = false) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    const auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]).rfind(flag, 0) == 0) return true;
        return false;
    };
    if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
    if (interleave && !given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
