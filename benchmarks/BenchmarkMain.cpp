#include "BenchmarkTable.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace
{
/** The console output, and then the pairs the benchmarks name as table rows:
    each row's nanoseconds per frame and its ratio to the row it is compared with.
*/
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // With repetitions the median stands for a benchmark; without, its single run.
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("per_frame");
            if (counter == run.counters.end())
                continue;

            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && medians.count (name) == 0))
                nanosecondsPerFrame[name] = counter->second.value * 1.0e9;
            if (median)
                medians.insert (name);
        }
    }

    void printTable() const
    {
        const auto& rows = BenchmarkTable::rows();
        if (rows.empty())
            return;

        std::printf (
            "\n%-44s %14s %-40s %14s %8s\n", "benchmark", "ns per frame", "compared with", "ns per frame", "ratio");
        for (const auto& row : rows)
        {
            const auto measured = find (row.name);
            const auto baseline = find (row.comparedWith);
            if (measured <= 0.0 || baseline <= 0.0)
                continue;
            std::printf ("%-44s %14.2f %-40s %14.2f %8.3f\n",
                         row.name.c_str(),
                         measured,
                         row.comparedWith.c_str(),
                         baseline,
                         measured / baseline);
        }
    }

private:
    double find (const std::string& name) const
    {
        const auto found = nanosecondsPerFrame.find (name);
        return found != nanosecondsPerFrame.end() ? found->second : 0.0;
    }

    std::map<std::string, double> nanosecondsPerFrame;
    std::set<std::string> medians;
};
} // namespace

int main (int argc, char** argv)
{
    // Hosting plug-ins and the parameter state need the framework's message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);
    BenchmarkTable::registerPeers();

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
