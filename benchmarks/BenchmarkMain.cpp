#include "BenchmarkTable.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

        // With repetitions the fastest stands for a benchmark, or the median
        // where the fastest is not computed; without, its single run.
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("per_frame");
            if (counter == run.counters.end())
                continue;

            const auto name = run.run_name.function_name;
            const int rank = run.run_type != Run::RT_Aggregate ? 1
                             : run.aggregate_name == "median"  ? 2
                             : run.aggregate_name == "min"     ? 3
                                                               : 0;
            if (rank > 0 && rank >= ranks[name])
            {
                nanosecondsPerFrame[name] = counter->second.value * 1.0e9;
                ranks[name] = rank;
            }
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

    /** The rows whose names end in a block size ("peer/NAME/32"), one line per
        pair with the ratio at each block size, and one per benchmark with its
        cost per frame at each.
    */
    void printBlockSizeTable() const
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::map<std::pair<std::string, std::string>, std::map<int, double>> ratios;
        std::vector<std::string> benchmarks;
        std::map<std::string, std::map<int, double>> costs;
        std::set<int> sizes;

        for (const auto& row : BenchmarkTable::rows())
        {
            const auto [name, size] = splitSize (row.name);
            const auto [comparedWith, comparedSize] = splitSize (row.comparedWith);
            const auto measured = find (row.name);
            const auto baseline = find (row.comparedWith);
            if (size == 0 || size != comparedSize || name == comparedWith || measured <= 0.0 || baseline <= 0.0)
                continue;

            sizes.insert (size);
            const auto pair = std::make_pair (name, comparedWith);
            if (ratios.count (pair) == 0)
                pairs.push_back (pair);
            ratios[pair][size] = measured / baseline;

            for (const auto& [benchmark, cost] :
                 { std::make_pair (name, measured), std::make_pair (comparedWith, baseline) })
            {
                if (costs.count (benchmark) == 0)
                    benchmarks.push_back (benchmark);
                costs[benchmark][size] = cost;
            }
        }

        if (pairs.empty())
            return;

        auto printHeader = [&sizes] (const char* title)
        {
            std::printf ("\n%-72s", title);
            for (const int size : sizes)
                std::printf (" %8d", size);
            std::printf ("\n");
        };

        printHeader ("ns per frame at block size");
        for (const auto& benchmark : benchmarks)
        {
            std::printf ("%-72s", benchmark.c_str());
            for (const int size : sizes)
                printCell (costs.at (benchmark), size, "%9.2f");
            std::printf ("\n");
        }

        printHeader ("ratio at block size");
        for (const auto& pair : pairs)
        {
            std::printf ("%-72s", (pair.first + " / " + pair.second).c_str());
            for (const int size : sizes)
                printCell (ratios.at (pair), size, "%9.3f");
            std::printf ("\n");
        }

        // A block of n frames costs about perBlock + n * perFrame: two block
        // sizes give both, the host's share of each block included.
        constexpr int shortBlock = 32, longBlock = 512;
        std::printf ("\n%-72s %12s %12s\n", "from blocks of 32 and 512 frames", "ns per block", "ns per frame");
        for (const auto& benchmark : benchmarks)
        {
            const auto& cost = costs.at (benchmark);
            if (cost.count (shortBlock) == 0 || cost.count (longBlock) == 0)
                continue;
            const auto perBlock = (cost.at (shortBlock) - cost.at (longBlock)) / (1.0 / shortBlock - 1.0 / longBlock);
            std::printf (
                "%-72s %12.0f %12.2f\n", benchmark.c_str(), perBlock, cost.at (longBlock) - perBlock / longBlock);
        }
    }

private:
    static void printCell (const std::map<int, double>& values, int size, const char* format)
    {
        const auto found = values.find (size);
        if (found == values.end())
            std::printf ("%9s", "");
        else
            std::printf (format, found->second);
    }

    /** A name ending in "/NUMBER" as the rest and the number; else the name and 0. */
    static std::pair<std::string, int> splitSize (const std::string& name)
    {
        const auto slash = name.find_last_of ('/');
        if (slash == std::string::npos || slash + 1 == name.size() ||
            name.find_first_not_of ("0123456789", slash + 1) != std::string::npos)
            return { name, 0 };
        return { name.substr (0, slash), std::stoi (name.substr (slash + 1)) };
    }

    double find (const std::string& name) const
    {
        const auto found = nanosecondsPerFrame.find (name);
        return found != nanosecondsPerFrame.end() ? found->second : 0.0;
    }

    std::map<std::string, double> nanosecondsPerFrame;
    /** What stands for each benchmark so far: 1 a single run, 2 the median, 3 the fastest. */
    std::map<std::string, int> ranks;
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
    reporter.printBlockSizeTable();
    benchmark::Shutdown();
    return 0;
}
