#include "Album/SmartAlbumSuggestions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

struct SmartAlbumSuggestions::ListSpec {
    std::function<double(const SuggestionPhoto &)> value;
    double roundScale;  // 0: no rounding
    int thresholdPercentTimes;  // 2 for 2 % (1 for shutter speeds)
    size_t atMost;
    size_t withoutThreshold;
    bool descending;
    bool oneValuePerCount;  // ISO: only the highest value of a count is ranked
    std::function<Ref<NSString>(double)> text;
};

namespace {

constexpr NSStringCompareOptions kModelOrder = NSCaseInsensitiveSearch | NSNumericSearch;

Ref<NSString> firstWord(const Ref<NSString> &text) {
    NSRange blank = text->rangeOfString(" "_ns);
    return blank.location == NSNotFound ? text : text->substringToIndex(blank.location);
}

bool containsIgnoringCase(const Ref<NSString> &text, const Ref<NSString> &part) {
    return part && part->length() > 0 && text->rangeOfString(part, NSCaseInsensitiveSearch).location != NSNotFound;
}

}  // namespace

SmartAlbumSuggestions::SmartAlbumSuggestions(PhotoWalk walk) : mWalk(std::move(walk)) {
    formatShutterSpeed = [](double v) {
        return v < 1 ? NSString::stringWithFormat("1/%d", int(std::lround(1 / v))) : NSString::stringWithFormat("%g", v);
    };
    formatAperture = [](double v) { return NSString::stringWithFormat("f/%.1f", v); };
    formatFocalLength = [](double v) { return NSString::stringWithFormat("%g mm", v); };
}

Ref<NSArray> SmartAlbumSuggestions::frequencyList(const ListSpec &spec) {
    std::map<double, int> counts;
    long n = 0;
    if (mWalk)
        mWalk([&](const SuggestionPhoto &p) {
            ++n;
            double v = spec.value(p);
            if (spec.roundScale > 0) v = std::floor(v * spec.roundScale + 0.5) / spec.roundScale;
            if (v > 0) ++counts[v];
        });
    const long threshold = (spec.thresholdPercentTimes * n + 99) / 100;
    std::vector<std::pair<double, int>> ranking(counts.begin(), counts.end());
    if (spec.oneValuePerCount) {
        std::map<int, double> highest;
        for (auto [v, c] : ranking) highest[c] = std::max(highest[c], v);
        ranking.clear();
        for (auto [c, v] : highest) ranking.emplace_back(v, c);
    }
    std::stable_sort(ranking.begin(), ranking.end(), [](auto a, auto b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::vector<double> selected;
    for (auto [v, c] : ranking) {
        if (selected.size() >= spec.atMost) break;
        if (selected.size() >= spec.withoutThreshold && c <= threshold) break;
        selected.push_back(v);
    }
    std::sort(selected.begin(), selected.end());
    if (spec.descending) std::reverse(selected.begin(), selected.end());
    auto out = NSMutableArray::array();
    for (double v : selected) out->addObject(spec.text(v));
    return out;
}

Ref<NSArray> SmartAlbumSuggestions::commonISOs() {
    if (!mCommonISOs)
        mCommonISOs = frequencyList({[](auto &p) { return double(p.iso); }, 0, 2, 10, 5, false, true,
                                     [](double v) { return NSString::stringWithFormat("%d", int(v)); }});
    return mCommonISOs;
}

Ref<NSArray> SmartAlbumSuggestions::commonShutterSpeeds() {
    if (!mCommonShutterSpeeds)
        mCommonShutterSpeeds =
            frequencyList({[](auto &p) { return p.exposureTime; }, 0, 1, 30, 5, true, false, formatShutterSpeed});
    return mCommonShutterSpeeds;
}

Ref<NSArray> SmartAlbumSuggestions::commonApertures() {
    if (!mCommonApertures)
        mCommonApertures = frequencyList({[](auto &p) { return p.fNumber; }, 10, 2, 15, 5, false, false, formatAperture});
    return mCommonApertures;
}

Ref<NSArray> SmartAlbumSuggestions::commonFocalLengths() {
    if (!mCommonFocalLengths)
        mCommonFocalLengths =
            frequencyList({[](auto &p) { return p.focalLength; }, 100, 2, 30, 15, false, false, formatFocalLength});
    return mCommonFocalLengths;
}

Ref<NSString> SmartAlbumSuggestions::displayName(const Ref<NSString> &model, const Ref<NSString> &make) {
    Ref<NSString> m = make ? make : ""_ns;
    if (containsIgnoringCase(model, "Kodak"_ns)) return model;
    if (!containsIgnoringCase(m, "Kodak"_ns)) m = firstWord(m);
    if (containsIgnoringCase(model, m)) return model;
    return NSString::stringWithFormat("%@ %@", m, model);
}

void SmartAlbumSuggestions::initCameraModels() {
    if (mCameraModels) return;
    std::vector<std::pair<Ref<NSString>, Ref<NSString>>> pairs;  // display name, model
    if (mWalk)
        mWalk([&](const SuggestionPhoto &p) {
            if (!p.cameraModel || p.cameraModel->length() == 0) return;
            for (const auto &[shown, model] : pairs)
                if (model->compare(p.cameraModel, kModelOrder) == NSOrderedSame) return;
            pairs.emplace_back(displayName(p.cameraModel, p.make), p.cameraModel);
        });
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](auto &a, auto &b) { return a.first->compare(b.first, kModelOrder) == NSOrderedAscending; });
    auto models = NSMutableArray::array(), shown = NSMutableArray::array();
    for (const auto &[name, model] : pairs) {
        if (shown->count() && kr_cast<NSString>(shown->lastObject())->compare(name, kModelOrder) == NSOrderedSame) continue;
        shown->addObject(name);
        models->addObject(model);
    }
    mCameraModels = models;
    mCameraModelsWithMakes = shown;
}

Ref<NSArray> SmartAlbumSuggestions::cameraModels() {
    initCameraModels();
    return mCameraModels;
}

Ref<NSArray> SmartAlbumSuggestions::cameraModelsWithMakes() {
    initCameraModels();
    return mCameraModelsWithMakes;
}

namespace {
// The entry of `to` at the index of the text in `from`; the text itself when it is not there.
Ref<NSString> translate(const Ref<NSString> &text, const Ref<NSArray> &from, const Ref<NSArray> &to) {
    for (NSUInteger i = 0; i < from->count(); ++i)
        if (kr_cast<NSString>(from->objectAtIndex(i))->isEqualToString(text)) return kr_cast<NSString>(to->objectAtIndex(i));
    return text;
}
}  // namespace

Ref<NSString> SmartAlbumSuggestions::cameraModelFromModelWithMake(const Ref<NSString> &text) {
    initCameraModels();
    return translate(text, mCameraModelsWithMakes, mCameraModels);
}

Ref<NSString> SmartAlbumSuggestions::cameraModelWithMakeFromCameraModel(const Ref<NSString> &text) {
    initCameraModels();
    return translate(text, mCameraModels, mCameraModelsWithMakes);
}

void SmartAlbumSuggestions::clearCachedLists() {
    mCommonShutterSpeeds = mCommonISOs = mCommonApertures = mCommonFocalLengths = nullptr;
    mCameraModels = mCameraModelsWithMakes = nullptr;
}
