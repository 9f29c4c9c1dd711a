#include "Edit/RedEye.h"
#include "Edit/RedEyeRaster.h"

#include <cmath>
#include <limits>

namespace {

struct ChromaClass {
    int count;
    ChromaBound bounds[8];
};

const ChromaClass kChromaClasses[] = {
    {4,
     {{true, -0.92, 0.56},
      {false, 1.8636018957346048, -0.32812423706161353},
      {false, 0.9210316915900656, -0.005208168253531277},
      {false, -0.24, 0.45}}},
    {4,
     {{true, -0.9256256031986769, 0.5685873007979458},
      {false, 1.8636018957346048, -0.32812423706161353},
      {false, 0.9210316915900656, -0.005208168253531277},
      {false, -0.25806668609996053, 0.44171256443258455}}},
    {7,
     {{true, -1.19423, 0.618205},
      {false, 0.04348237584673087, 0.25582502860967243},
      {false, -0.06977349648528963, 0.3005101330382711},
      {false, -0.344823149056634, 0.4217085620466132},
      {false, -0.051940341907264646, 0.27444327913541766},
      {false, -0.5555716803151238, 0.5692438830724575},
      {false, -0.09868655250721102, 0.2797683193702812}}},
    {8,
     {{true, -0.35697441869184443, 0.3188798364304161},
      {true, -0.9603923814450129, 0.5776562331750753},
      {false, -0.04853902867597721, 0.2853260786642028},
      {false, -0.40908319905012197, 0.440718813374608},
      {false, -0.17910551672282635, 0.33075291477066954},
      {false, -0.5200208978616996, 0.5182485333432831},
      {false, 0.43999552205388415, -0.035463977237106856},
      {false, -0.2714304753442913, 0.3939328348645046}}},
};

} // namespace

int RedEyeChromaTest(const uint8_t* red, long, int, int cls) {
    if (cls < -1 || cls > 2) return 0;
    int s = red[0] + red[1] + red[2];
    if (s == 0) return 0;
    double r = float(red[0]) / float(s), g = float(red[1]) / float(s);
    const ChromaClass& c = kChromaClasses[cls + 1];
    return withinBounds(c.bounds, c.count, r, g);
}

bool withinBounds(const ChromaBound* bounds, int count, double r, double g) {
    for (int i = 0; i < count; ++i) {
        double line = bounds[i].a * r + bounds[i].b;
        if (bounds[i].above ? !(g > line) : !(g < line)) return false;
    }
    return true;
}

int RedEyeTrunc(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return v <= lo ? std::numeric_limits<int>::min() : v >= hi ? std::numeric_limits<int>::max() : int(v);
}
