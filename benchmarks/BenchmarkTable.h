#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

/** Rows of the table printed after the benchmarks: a benchmark, the one it is
    compared with and, from the run, the ratio of their costs per frame.
*/
namespace BenchmarkTable
{
struct Row
{
    std::string name;
    std::string comparedWith;
};

inline std::vector<Row>& rows()
{
    static std::vector<Row> table;
    return table;
}

/** Adds a row; returns a value so that it can run at static initialisation. */
inline bool addRow (std::string name, std::string comparedWith)
{
    rows().push_back ({ std::move (name), std::move (comparedWith) });
    return true;
}

/** Adds the fastest of a benchmark's repetitions, "min", which the table
    takes where it is there. A shared machine's slow spells only ever add
    time, and on the development machines they come and go for seconds at a
    time, so one benchmark's median may fall in one and its peer's not.
*/
inline benchmark::internal::Benchmark* withFastest (benchmark::internal::Benchmark* registered)
{
    return registered->ComputeStatistics (
        "min", [] (const std::vector<double>& values) { return *std::min_element (values.begin(), values.end()); });
}

/** Registers a benchmark for every peer plug-in installed on this machine. */
void registerPeers();
} // namespace BenchmarkTable
