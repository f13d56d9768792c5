#include "dsp/VariableDelayLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int length = 64;

/** The sum of the four storage entries from index on, each weighted 1: not
    zero when any of them holds a written (positive) sample. Index 0 covers the
    copy of the last cell, index length - 1 the copies of the first two.
*/
float sumOfFourFrom (const VariableDelayLine& line, int index)
{
    return line.read ({ index, 1.0, 1.0, 1.0, 1.0 });
}

void expectSilent (const VariableDelayLine& line, const std::string& context)
{
    VariableDelayLine silent;
    silent.setLength (length);
    silent.clear();
    EXPECT_TRUE (line.sameCells (silent, 0, length)) << context;
    for (int index = 0; index < length; ++index)
        EXPECT_EQ (sumOfFourFrom (line, index), 0.0f) << context << ", from storage index " << index;
}

struct Writes
{
    const char* name;
    std::function<void (VariableDelayLine&)> apply;
};
} // namespace

// Clearing touches only the cells written since the last clear: whatever the
// writes, every cell and every copy at the ends is silent afterwards.
TEST (VariableDelayLine, ClearSilencesEveryCellWrittenSinceTheLastClear)
{
    const std::vector<float> ones (length, 1.0f), zeros (length, 0.0f);
    VariableDelayLine source;
    source.setLength (length);
    source.clear();
    source.writePass (0, length, ones.data(), zeros.data(), zeros.data());

    const Writes cases[] = {
        { "one cell in the middle", [] (VariableDelayLine& line) { line.write (20, 1.0f); } },
        { "the last cell", [] (VariableDelayLine& line) { line.write (length - 1, 1.0f); } },
        { "the first two cells", [] (VariableDelayLine& line) { line.write (0, 1.0f), line.write (1, 1.0f); } },
        { "a pass from the start",
          [&] (VariableDelayLine& line) { line.writePass (0, 10, ones.data(), zeros.data(), zeros.data()); } },
        { "a pass that wraps",
          [&] (VariableDelayLine& line) { line.writePass (length - 5, 10, ones.data(), zeros.data(), zeros.data()); } },
        { "passes one after another",
          [&] (VariableDelayLine& line)
          {
              for (int first = 0; first < 3 * length; first += 24)
                  line.writePass (first % length, 24, ones.data(), zeros.data(), zeros.data());
          } },
        { "copied cells that wrap", [&] (VariableDelayLine& line) { line.copyCells (source, length - 3, 6); } },
        { "copied cells at the end", [&] (VariableDelayLine& line) { line.copyCells (source, length - 8, 8); } },
    };

    for (const auto& writes : cases)
    {
        VariableDelayLine line;
        line.setLength (length);
        line.clear();
        writes.apply (line);
        line.clear();
        expectSilent (line, writes.name);

        // Cleared twice in a row, and after writes again.
        line.clear();
        writes.apply (line);
        line.clear();
        expectSilent (line, std::string (writes.name) + ", the second time");
    }
}

// A new length leaves no sample of the old buffer behind, and the same length
// keeps what the line holds until it is cleared.
TEST (VariableDelayLine, ANewLengthIsSilentOnceCleared)
{
    const std::vector<float> ones (2 * length, 1.0f), zeros (2 * length, 0.0f);
    VariableDelayLine line;
    line.setLength (2 * length);
    line.clear();
    line.writePass (0, 2 * length, ones.data(), zeros.data(), zeros.data());

    line.setLength (length);
    line.clear();
    expectSilent (line, "after shrinking");

    line.writePass (0, length, ones.data(), zeros.data(), zeros.data());
    line.setLength (length);
    EXPECT_GT (sumOfFourFrom (line, 10), 0.0f) << "the same length keeps the cells";
    line.clear();
    expectSilent (line, "after the same length");
}
