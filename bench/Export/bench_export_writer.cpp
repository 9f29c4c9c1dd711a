// The export image writer on 4000 x 3000 JPEG photos written at 1600 pixels,
// quality 0.75, in sRGB, against the image library's shrink-on-load
// thumbnail to 1600 pixels saved as JPEG at quality 75 from the same files,
// in the same run. Prints, per batch size (20 and 200 photos by default, or
// the sizes given as arguments), the median seconds per photo of each side
// and their ratio (goal: at most 1.3), then how far the per-photo time of
// the last batch is from the first one's (goal: within 10 %), beside the
// same figure of the baseline. The batches run in rounds, every size in
// each round, so that a shared machine's changing load does not fall on
// one batch size alone.
#include "Export/ExportMgr.h"
#include "bench/BenchTiming.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSData.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A 12-megapixel picture: gradients, hard edges and noise, as a JPEG at quality 90.
std::vector<uint8_t> makePhoto(int index, int w, int h) {
    std::mt19937 random(uint32_t(index) + 1);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            int edge = ((x / 250 + y / 250 + index) & 1) * 60;
            int noise = int(random() % 24);
            p[0] = uint8_t(std::clamp(255 * x / w + noise - 12, 0, 255));
            p[1] = uint8_t(std::clamp(255 * y / h + edge / 2 + noise - 12, 0, 255));
            p[2] = uint8_t(std::clamp(90 + edge + noise, 0, 255));
        }
    std::vector<uint8_t> jpeg;
    KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 90, {}, jpeg);
    return jpeg;
}

bool vipsCopy(const std::string &source, const std::string &dest) {
    VipsImage *thumbnail = nullptr;
    if (vips_thumbnail(source.c_str(), &thumbnail, 1600, "height", 1600, nullptr) != 0) return false;
    const int result = vips_jpegsave(thumbnail, dest.c_str(), "Q", 75, nullptr);
    g_object_unref(thumbnail);
    return result == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    vips_cache_set_max(0);
    std::vector<int> batches;
    for (int i = 1; i < argc; ++i) batches.push_back(std::max(1, std::atoi(argv[i])));
    if (batches.empty()) batches = {20, 200};
    const int most = *std::max_element(batches.begin(), batches.end());
    const std::string root = fixtures::makeTempFolder("krbench-export");
    auto store = makeRef<fixtures::FakeLibraryStore>(root);
    std::vector<KRPhotoInfo *> photos;
    constexpr int kDistinct = 4;  // distinct pictures, shared by the photos in turn
    for (int i = 0; i < kDistinct; ++i) {
        const std::string rel = "photo" + std::to_string(i) + ".jpg";
        NSData::dataWithVector(makePhoto(i, 4000, 3000))->writeToFile(NSSTR(root + "/" + rel), false);
    }
    store->beginWriteTransaction();
    for (int i = 0; i < most; ++i) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        p->setKey(uint32_t(i + 1), false);
        const std::string rel = "photo" + std::to_string(i % kDistinct) + ".jpg";
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(store->root(), NSSTR(rel), 'JPEG')), false, false);
        store->adoptPhoto(p);
        photos.push_back(p);
    }
    store->endTransaction();
    auto ours = [&](int count) {
        for (int i = 0; i < count; ++i)
            ExportMgr::exportImage(photos[size_t(i)], NSSTR(root + "/ours.jpg"), 'JPEG', 0.75f, 0, 1600, 1600,
                                   kExportMetadataSRGB);
    };
    auto baseline = [&](int count) {
        for (int i = 0; i < count; ++i)
            vipsCopy(root + "/photo" + std::to_string(i % kDistinct) + ".jpg", root + "/vips.jpg");
    };
    // Rounds of every batch, each batch size on both sides in turn (the side
    // that starts alternating), so that a change of the machine's load
    // between batches reaches the figures of every batch size alike.
    constexpr int kRounds = 5;
    std::vector<std::vector<double>> ourRuns(batches.size()), baselineRuns(batches.size());
    ours(batches.front());
    baseline(batches.front());
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < batches.size(); ++k) {
            const int count = batches[k];
            auto time = [&](auto &side) { return bench::Seconds([&] { side(count); }) / count; };
            if ((round + int(k)) % 2 == 0) {
                ourRuns[k].push_back(time(ours));
                baselineRuns[k].push_back(time(baseline));
            } else {
                baselineRuns[k].push_back(time(baseline));
                ourRuns[k].push_back(time(ours));
            }
        }
    std::vector<double> ourPerPhoto, baselinePerPhoto;
    for (size_t k = 0; k < batches.size(); ++k) {
        const double a = bench::Median(ourRuns[k]), b = bench::Median(baselineRuns[k]);
        ourPerPhoto.push_back(a);
        baselinePerPhoto.push_back(b);
        std::printf("export_writer photos=%d ours_s_per_photo=%.4f baseline=vips_thumbnail_jpegsave "
                    "baseline_s_per_photo=%.4f ratio=%.2f\n",
                    batches[k], a, b, b > 0 ? a / b : 0.0);
    }
    auto spread = [](const std::vector<double> &v) { return 100.0 * std::fabs(v.back() - v.front()) / v.front(); };
    if (ourPerPhoto.size() > 1)
        std::printf("export_writer per_photo_spread=%.1f%% baseline_per_photo_spread=%.1f%%\n", spread(ourPerPhoto),
                    spread(baselinePerPhoto));
    store = nullptr;
    fixtures::removeTree(root);
    return 0;
}
