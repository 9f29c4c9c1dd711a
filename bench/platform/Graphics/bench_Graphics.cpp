// Costs of the drawing layer on page-sized bitmaps and of text measuring.
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/KRText.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A small fill on a 300 dpi letter page (3300 x 2550): in cairo's own layout
// and in the platform's big-endian ARGB, which is converted where the fill reaches.
void BM_SmallFillOnPage(benchmark::State& state) {
    const size_t w = 3300, h = 2550;
    std::vector<uint8_t> pixels(w * h * 4);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGBitmapInfo info = state.range(0) ? CGBitmapInfo(kCGImageAlphaPremultipliedFirst)
                                       : CGBitmapInfo(kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGContextRef c = CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, rgb, info);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    for (auto _ : state) CGContextFillRect(c, CGRectMake(100, 100, 200, 50));
    CGContextRelease(c);
    CGColorSpaceRelease(rgb);
}
BENCHMARK(BM_SmallFillOnPage)->Arg(0)->Arg(1);

// The thumbnail cache's step: a 640 x 480 picture into a 64 x 64 square.
void BM_Thumbnail64(benchmark::State& state) {
    std::vector<uint8_t> src(640 * 480 * 4, 200);
    CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(src.data(), src.size());
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGImageRef img = CGImageCreate(640, 480, 8, 32, 2560, generic, kCGImageAlphaNoneSkipLast, p, nullptr, true,
                                   kCGRenderingIntentDefault);
    std::vector<uint8_t> thumb(16384);
    for (auto _ : state) {
        CGContextRef c = CGBitmapContextCreate(thumb.data(), 64, 64, 8, 256, generic, kCGImageAlphaPremultipliedFirst);
        CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
        CGContextDrawImage(c, CGRectMake(0, 0, 64, 64), img);
        CGContextRelease(c);
    }
    CGImageRelease(img);
    CGColorSpaceRelease(generic);
    CGDataProviderRelease(p);
}
BENCHMARK(BM_Thumbnail64);

void BM_MeasureText(benchmark::State& state) {
    KRTextRun run;
    run.text = "Summer holidays in the mountains, 2009";
    for (auto _ : state) benchmark::DoNotOptimize(KRMeasureTextWidth(run));
}
BENCHMARK(BM_MeasureText);

void BM_FloorRect(benchmark::State& state) {
    NSRect r = NSMakeRect(1.5f, -2.25f, 100.75f, 33.3f);
    for (auto _ : state) {
        r = KRFloorRect(r);
        benchmark::DoNotOptimize(r);
        r.origin.x += 0.5f;
    }
}
BENCHMARK(BM_FloorRect);

}  // namespace

BENCHMARK_MAIN();
