#include "dsp/OscillatorShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** How a pass starts relative to where the last one ended. */
enum class Start
{
    following,   ///< where the last pass's steps lead
    slightlyOff, ///< 1e-10 beyond, as a rate changed by a hair would leave it
    wrapped,     ///< a whole phase wrap away, where only the sine repeats
    elsewhere,   ///< anywhere
    stepChanged, ///< following, with a new step
};
} // namespace

TEST (OscillatorShapes, RotatedShapesStayWithTheLibrarysOverPassesHoweverTheyStart)
{
    // The delay is recomputed with the library where shapes could round it
    // otherwise; that holds while shapes stay far within 2e-13 of the library's.
    struct Case
    {
        int count;
        Start start;
    };
    const Case cases[] = {
        { 32, Start::elsewhere }, { 32, Start::following },    { 32, Start::following }, { 128, Start::following },
        { 1, Start::following },  { 3, Start::following },     { 4, Start::following },  { 37, Start::slightlyOff },
        { 32, Start::following }, { 64, Start::wrapped },      { 16, Start::following }, { 32, Start::stepChanged },
        { 32, Start::following }, { 128, Start::slightlyOff }, { 5, Start::elsewhere },  { 32, Start::following },
    };

    for (int waveshape : { 0, 2 })
        for (float phaseProportion : { 0.0f, 0.33f })
        {
            SCOPED_TRACE (testing::Message() << "shape " << waveshape << ", phase proportion " << phaseProportion);
            StepRotations rotations;
            NextPassStart next;
            double step = 2.0e-3;
            double phase = 1.0;
            double worst = 0.0;

            for (const auto& c : cases)
            {
                switch (c.start)
                {
                    case Start::following:
                        break;
                    case Start::slightlyOff:
                        phase += 1.0e-10;
                        break;
                    case Start::wrapped:
                        phase += OscillatorShapes::phaseWrap;
                        break;
                    case Start::elsewhere:
                        phase = 7.5;
                        break;
                    case Start::stepChanged:
                        step *= 1.37;
                        break;
                }

                double phases[128], shapes[128];
                float proportions[128];
                for (int i = 0; i < c.count; ++i)
                {
                    phases[i] = phase + (double) i * step;
                    proportions[i] = phaseProportion;
                }
                OscillatorShapes::shapeValues (phases, step, proportions, c.count, waveshape, rotations, next, shapes);

                for (int i = 0; i < c.count; ++i)
                    worst = std::max (
                        worst,
                        std::abs (shapes[i] - OscillatorShapes::libraryShape (phases[i], phaseProportion, waveshape)));
                phase += (double) c.count * step;
            }
            EXPECT_LT (worst, 2.0e-14);
        }
}
