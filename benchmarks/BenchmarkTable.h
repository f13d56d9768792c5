#pragma once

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

/** Registers a benchmark for every peer plug-in installed on this machine. */
void registerPeers();
} // namespace BenchmarkTable
