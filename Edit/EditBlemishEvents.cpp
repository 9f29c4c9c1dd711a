// Red-eye, retouch and whitening events: the edit list keeps them under
// "blemish" as 44-byte records; every change of that list is one undoable
// step, and the events are replayed in order onto the retouch rasters
// through the bitmap filter.
#include "Edit/Edit.h"

#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>

#include <cstring>

namespace {
// The fields of one stored event that the replay reads.
struct BlemishEvent {
    float x, y, p2, p3, radius, opacity;
    int32_t algorithm, aggressiveness, key, type, flag;
};

bool readEvent(const id &object, BlemishEvent &e) {
    auto data = kr_cast<NSData>(object);
    if (!data || data->length() < 44) return false;
    const uint8_t *b = data->bytes();
    auto f = [b](size_t at) {
        float v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    auto i = [b](size_t at) {
        int32_t v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    e = {f(0), f(4), f(8), f(12), f(16), f(20), i(24), i(28), i(32), i(36), i(40)};
    return true;
}
}  // namespace

void Edit::replayBlemishEvent(const id &object) {
    BlemishEvent e{};
    if (!mBlemishFilter || !readEvent(object, e)) return;
    bool onFull = mEditLayer && mEditLayer->imageProviderHasFullSizeImage();
    if (e.type == 1) {
        RasterGeometry s = rasterGeometry(false), l = rasterGeometry(true);
        float *p = mToolParam;
        p[0] = e.radius, p[1] = e.opacity, p[2] = float(e.flag), p[3] = float(e.key);
        p[10] = float(s.width), p[11] = float(s.height), p[12] = float(l.width), p[13] = float(l.height);
        p[14] = float(s.radius), p[15] = float(l.radius), p[16] = float(e.aggressiveness), p[17] = float(e.algorithm);
        p[18] = e.p2, p[19] = e.p3;
        mBlemishFilter->redEyeWithX(e.x, e.y, onFull, mToolParam);
    } else if (e.type == 2) {
        mBlemishFilter->addEventWithX(e.x, e.y, (e.key & 0xff) != 0, e.opacity, onFull, e.radius, e.p2, e.p3,
                                      (e.flag & 0xff) != 0);
    } else if (e.type == 3) {
        mBlemishFilter->addWhitenBrushEventWithX(e.x, e.y, (e.key & 0xff) != 0, e.opacity, onFull, e.radius);
    }
}

// The bitmap filter over the rasters as they are now.
void Edit::ensureBlemishFilter() {
    if (mBlemishFilter) return;
    mBlemishFilter = BitmapFilter::blemishFilter();
    RasterGeometry s = rasterGeometry(false), l = rasterGeometry(true);
    mBlemishFilter->initializeWithBytesPerPixel(
        4, mCachedImageData1 ? mCachedImageData1->mutableBytes() : nullptr, s.rowBytes, s.width, s.height, s.radius,
        mCachedImageData2 ? mCachedImageData2->mutableBytes() : nullptr, l.rowBytes, l.width, l.height, l.radius, 0,
        wideRasters());
    if (auto f = mBlemishFilter->filter()) f->setValue(NSNumber::numberWithFloat(1.0f), "inputIntensity"_ns);
}

void Edit::storeBlemishList(const Ref<NSMutableArray> &list) {
    auto old = sub("blemish");
    auto d = old ? NSMutableDictionary::dictionaryWithDictionary(old) : NSMutableDictionary::dictionary();
    if (!old) d->setObject(NSNumber::numberWithFloat(1.0f), "version"_ns);
    d->setObject(list, "blemish"_ns);
    mEditList->mutableData()->setObject(d, "blemish"_ns);
}

void Edit::performAddBlemishEvents(const Ref<NSArray> &events, const Ref<NSArray> &replacement, int32_t type,
                                   bool storeUndo, bool) {
    auto dict = sub("blemish");
    if (!events && (!replacement || replacement->count() == 0) && !dict && !storeUndo) return;
    if (!mCachedImageData1 && !mCachedImageData2) {
        initializeRetouchRasters();
        resetRetouchRasters();
    }
    ensureBlemishFilter();
    tellBitmapFilterRasters();
    auto stored = dict ? kr_cast<NSArray>(dict->objectForKey("blemish"_ns)) : nullptr;
    auto list = stored ? NSMutableArray::arrayWithArray(stored) : NSMutableArray::array();
    if (storeUndo) {
        auto before = NSMutableArray::arrayWithArray(list);
        registerUndo([this, before, type] { performAddBlemishEvents(nullptr, before, type, true, true); });
    }
    if (events) {
        for (NSUInteger i = 0; i < events->count(); ++i) {
            list->addObject(events->objectAtIndex(i));
            replayBlemishEvent(events->objectAtIndex(i));
        }
        if (events->count()) storeBlemishList(list);
        activate(mBlemishFilter, events->count() != 0);
    } else {
        resetRetouchRasters();
        NSUInteger n = replacement ? replacement->count() : 0;
        for (NSUInteger i = 0; i < n; ++i) replayBlemishEvent(replacement->objectAtIndex(i));
        if (n == 0) removeKey("blemish");
        else storeBlemishList(NSMutableArray::arrayWithArray(replacement));
        activate(mBlemishFilter, n != 0);
    }
    recreateCache1FromCache2();
    recreateCIImagesForBlemishFilter();
    chainFilters();
    displayImage();
}

void Edit::initializeEditWithBlemishList(const Ref<NSArray> &list) {
    if (list) performAddBlemishEvents(nullptr, list, 0, false, true);
}

void Edit::onApplyAutoRedeye() {
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    if (!photo || !mEditMgr) return;
    std::vector<EditDetectedFace> faces = mEditMgr->detectedFaces(photo);
    auto widthOf = [](const EditDetectedFace &f) { return std::fabs(float(f.topRight.x - f.topLeft.x)); };
    float largest = 0;
    for (const EditDetectedFace &f : faces) largest = std::max(largest, widthOf(f));
    auto key = int32_t(photo->key());
    for (const EditDetectedFace &f : faces) {
        if (!f.hasFaceData || f.features.size() < 2) continue;
        const NSPoint a = f.features[0], b = f.features[1];
        float eyes = float(std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y)));
        float radius = eyes * 0.32f;
        letRedeyeHandleEvent(nullptr, a, 8, radius, largest, widthOf(f), eyes, 2, f.faceIndex, key);
        letRedeyeHandleEvent(nullptr, b, 9, radius, largest, widthOf(f), eyes, 2, f.faceIndex, key);
    }
}
