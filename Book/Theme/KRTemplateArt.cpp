// A theme's art: image resources loaded at the pixel size a drawing needs,
// ready page backgrounds (stretched or tiled) and tiled texture layers, all
// kept in process-wide caches shared by every template and released when a
// project unloads its cached objects.
//
// The art cache maps a resource key to size keys ("{w, h}" of the integral
// pixel size) to holders: type 1 a decoded image file, type 2 a ready image.
// The cache holds a reference to what it keeps; callers get their own.
#include "Book/Theme/KRTemplate.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "Utils/KRInvoker.h"
#include "images/QTUtils.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Graphics/KRPixelBuffer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

enum HolderType : int32_t { kImageObject = 1, kReadyImage = 2 };

std::recursive_mutex &artLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::mutex &backgroundLock() {
    static std::mutex lock;
    return lock;
}
std::mutex &layerLock() {
    static std::mutex lock;
    return lock;
}

// The caches live as long as the process: a preload thread may still fill
// them while the process exits.
Ref<NSMutableDictionary> &artCacheSlot() {
    static auto &cache = *new Ref<NSMutableDictionary>(NSMutableDictionary::dictionary());
    return cache;
}
Ref<NSMutableDictionary> &layerCacheSlot() {
    static auto &cache = *new Ref<NSMutableDictionary>(NSMutableDictionary::dictionary());
    return cache;
}

// A pixel count of a side: its floor, 0 for a negative or non-finite side.
CGFloat whole(CGFloat v) { return std::isfinite(v) && v > 0 ? std::floor(v) : 0; }
Ref<NSString> sizeKey(CGFloat w, CGFloat h) { return NSStringFromSize({whole(w), whole(h)}); }

// Frees what a holder keeps.
void releaseHolder(const id &object) {
    auto holder = kr_cast<CPlusObjectHolder>(object);
    if (!holder || !holder->object()) return;
    if (holder->type() == kImageObject) {
        auto *image = static_cast<KRImage *>(holder->object());
        image->unlockPixels(true, true);
        image->release();
    } else if (holder->type() == kReadyImage) {
        CGImageRelease(static_cast<CGImageRef>(holder->object()));
    }
}

CPlusObjectHolder *cachedHolder(const Ref<NSString> &key, const Ref<NSString> &size) {
    auto sizes = kr_cast<NSMutableDictionary>(artCacheSlot()->objectForKey(key));
    return sizes ? kr_cast<CPlusObjectHolder>(sizes->objectForKey(size)).get() : nullptr;
}

void store(const Ref<NSString> &key, const Ref<NSString> &size, void *object, int32_t type) {
    auto sizes = kr_cast<NSMutableDictionary>(artCacheSlot()->objectForKey(key));
    if (!sizes) {
        sizes = NSMutableDictionary::dictionary();
        artCacheSlot()->setObject(sizes, key);
    }
    releaseHolder(sizes->objectForKey(size));
    sizes->setObject(CPlusObjectHolder::hold(object, type), size);
}

void removeEntry(const Ref<NSString> &key, const Ref<NSString> &size) {
    auto sizes = kr_cast<NSMutableDictionary>(artCacheSlot()->objectForKey(key));
    if (!sizes) return;
    releaseHolder(sizes->objectForKey(size));
    sizes->removeObjectForKey(size);
}

// "frame.png" -> "frame_screen.png".
Ref<NSString> screenVariant(const Ref<NSString> &name) {
    Ref<NSString> extension = name->pathExtension();
    Ref<NSString> base = name->stringByDeletingPathExtension()->stringByAppendingString("_screen"_ns);
    return extension->length() > 0 ? base->stringByAppendingPathExtension(extension) : base;
}

// Tiles the image from the origin upward and rightward, each tile of the size.
void tileImage(CGContextRef c, CGImageRef image, CGSize area, CGSize tile) {
    if (!(tile.width > 0 && tile.height > 0)) return;
    const double rows = std::ceil(area.height / tile.height), columns = std::ceil(area.width / tile.width);
    if (!(rows * columns <= 1e6)) return;  // a tile too small for the area draws nothing
    for (double r = 0; r < rows; ++r)
        for (double col = 0; col < columns; ++col)
            CGContextDrawImage(c, CGRectMake(col * tile.width, r * tile.height, tile.width, tile.height), image);
}

// The pattern cell of a tiled background: the image stretched over one tile.
// Its information is {Image: holder of the image, TileWidth, TileHeight}.
void drawPatternCell(void *info, CGContextRef c) {
    auto *d = static_cast<NSDictionary *>(info);
    auto holder = kr_cast<CPlusObjectHolder>(d->objectForKey("Image"_ns));
    auto w = kr_cast<NSNumber>(d->objectForKey("TileWidth"_ns)), h = kr_cast<NSNumber>(d->objectForKey("TileHeight"_ns));
    if (!holder || !w || !h) return;
    CGContextDrawImage(c, CGRectMake(0, 0, w->doubleValue(), h->doubleValue()), static_cast<CGImageRef>(holder->object()));
}

// Bumped each time the caches are emptied: a preload started before stops.
std::atomic<uint64_t> gArtGeneration{0};
std::atomic<NSUInteger> gRunningPreloads{0};

// At exit the preload threads are told to stop and given a few seconds to
// end, before the caches and locks they use are destroyed.
void stopPreloadsAtExit() {
    static std::once_flag once;
    std::call_once(once, [] {
        artLock();
        backgroundLock();
        artCacheSlot();
        std::atexit([] {
            gArtGeneration.fetch_add(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (gRunningPreloads.load() > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
}

bool usable(NSSize s) { return std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0; }

}  // namespace

Ref<NSMutableDictionary> KRTemplate::artCache() {
    std::lock_guard<std::recursive_mutex> hold(artLock());
    return artCacheSlot();
}

KRImage *KRTemplate::imageResourceNamed(const Ref<NSString> &name, NSSize size, bool useLowRes) {
    if (!name || name->length() == 0 || !usable(size)) return nullptr;
    const CGFloat w = whole(size.width), h = whole(size.height);
    Ref<NSString> key = sizeKey(w, h);
    std::lock_guard<std::recursive_mutex> hold(artLock());
    if (CPlusObjectHolder *cached = cachedHolder(name, key)) {
        auto *image = static_cast<KRImage *>(cached->object());
        image->retain();
        return image;
    }
    Ref<NSString> path = useLowRes ? pathForThemeResource(screenVariant(name)) : nullptr;
    if (!path) path = pathForThemeResource(name);
    if (!path) return nullptr;
    auto *image = new KRFileImage(KRFileInfo(nullptr, path, QTUtils::getImageFormatForExtension(path->pathExtension())));
    image->retain();  // the caller's reference
    image->loadImage(CGSize{w, h}, false, false, false, true);
    if (!image->isAvailable()) {
        image->release();
        return nullptr;
    }
    image->lockPixels();
    if (!mArtCachingDisabled) {
        image->retain();
        store(name, key, image, kImageObject);
    }
    return image;
}

CGImageRef KRTemplate::copyImageResourceNamed(const Ref<NSString> &name, NSSize size, bool useLowRes) {
    std::lock_guard<std::recursive_mutex> hold(artLock());
    KRImage *image = imageResourceNamed(name, size, useLowRes);
    if (!image) return nullptr;
    CGImageRef cg = CGImageRetain(image->cgImage());
    image->release();
    return cg;
}

KRTemplate::BackgroundInputs KRTemplate::backgroundInputsOfPage(KRPage *page) {
    BackgroundInputs in;
    if (!page) return in;
    in.name = page->backgroundImageName();
    in.method = page->backgroundImageMethod();
    in.tileSize = page->backgroundTileSize();
    in.rotation = page->backgroundTileRotation();
    in.pageSize = page->pageSize();
    if (KRBook *book = page->parent()) {
        in.bleed = book->bleedAllowance();
        in.cutSheet = book->isCutSheetProduct();
    }
    return in;
}

Ref<NSString> KRTemplate::backgroundKey(const BackgroundInputs &page) {
    return NSString::stringWithFormat("%@_%i%@%f"_ns, page.name, page.method, NSStringFromSize(page.tileSize),
                                      double(page.rotation));
}

NSSize KRTemplate::backgroundTileSizeForPage(KRPage *page, NSSize full, NSSize image) {
    return backgroundTileSize(backgroundInputsOfPage(page), full, image);
}

NSSize KRTemplate::backgroundTileSize(const BackgroundInputs &page, NSSize full, NSSize image) {
    NSSize t = page.tileSize;
    if (t.width != 0 && t.height != 0) return t;
    switch (page.method) {
    case 0:
        return {0, 0};
    case 1:
        return image.width > 0 ? NSSize{full.width, full.width / image.width * image.height} : NSSize{0, 0};
    case 2:
        return image.height > 0 ? NSSize{image.width * full.height / image.height, full.height} : NSSize{0, 0};
    default:
        return t;
    }
}

CGImageRef KRTemplate::backgroundImageResourceForPage(KRPage *page, NSSize size, bool useLowRes) {
    return page ? backgroundImage(backgroundInputsOfPage(page), size, useLowRes) : nullptr;
}

CGImageRef KRTemplate::backgroundImage(const BackgroundInputs &page, NSSize size, bool useLowRes) {
    if (!page.name || !usable(size)) return nullptr;
    const NSSize full{page.pageSize.width + 2 * page.bleed, page.pageSize.height + 2 * page.bleed};
    const CGFloat W = whole(size.width), H = whole(size.height);
    Ref<NSString> key = backgroundKey(page), sizeText = sizeKey(W, H);
    std::lock_guard<std::mutex> making(backgroundLock());
    {
        std::lock_guard<std::recursive_mutex> hold(artLock());
        if (CPlusObjectHolder *cached = cachedHolder(key, sizeText))
            return CGImageRetain(static_cast<CGImageRef>(cached->object()));
    }
    CGImageRef result = nullptr;
    if (page.method == 3) {
        result = copyImageResourceNamed(page.name, {W, H}, useLowRes);
    } else {
        CGImageRef image = copyImageResourceNamed(page.name, {0, 0}, false);
        if (!image) return nullptr;
        const NSSize imageSize{CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))};
        result = renderTiledBackground(page, image, imageSize, full, W, H);
        CGImageRelease(image);
    }
    if (result && !mArtCachingDisabled) {
        std::lock_guard<std::recursive_mutex> hold(artLock());
        store(key, sizeText, CGImageRetain(result), kReadyImage);
    }
    return result;
}

CGImageRef KRTemplate::renderTiledBackground(const BackgroundInputs &page, CGImageRef image, NSSize imageSize,
                                             NSSize full, CGFloat W, CGFloat H) {
    // A page without a usable size, or a background too large for a buffer, cannot be made.
    if (!(full.width > 0) || !std::isfinite(full.width)) return nullptr;
    CGContextRef c = KRCreateCheckedDrawingContext(W, H);  // kept for drawing only: one copy of its pixels
    if (!c) return nullptr;
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    const NSSize T = backgroundTileSize(page, full, imageSize);
    const CGFloat S = W / full.width;
    const bool precise = page.cutSheet || usePreciseTiling();
    if (precise) {
        if (CGLayerRef layer = layerForBackgroundTextureNamed(page.name, {W, H}, S, T, c, false)) {
            CGContextDrawLayerInRect(c, CGRectMake(0, 0, W, H), layer);
            CGLayerRelease(layer);
        }
    } else if (T.width > 0 && T.height > 0) {
        CGColorSpaceRef space = CGColorSpaceCreatePattern(nullptr);
        CGContextSetFillColorSpace(c, space);
        CGColorSpaceRelease(space);
        CGAffineTransform m = CGAffineTransformMakeScale(S, S);
        const CGFloat rotation = page.rotation;
        if (rotation != 0) m = CGAffineTransformRotate(m, rotation * M_PI / 180);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(CPlusObjectHolder::hold(image, kReadyImage), "Image"_ns);
        info->setObject(NSNumber::numberWithDouble(T.width), "TileWidth"_ns);
        info->setObject(NSNumber::numberWithDouble(T.height), "TileHeight"_ns);
        const CGPatternCallbacks callbacks{0, drawPatternCell, nullptr};
        CGPatternRef pattern = CGPatternCreate(info.get(), CGRectMake(0, 0, T.width, T.height), m, T.width, T.height,
                                               kCGPatternTilingConstantSpacing, true, &callbacks);
        const CGFloat alpha = 1;
        CGContextSetFillPattern(c, pattern, &alpha);
        CGContextFillRect(c, CGRectMake(0, 0, W, H));
        CGPatternRelease(pattern);
    }
    CGImageRef result = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return result;
}

CGLayerRef KRTemplate::layerForBackgroundTextureNamed(const Ref<NSString> &name, NSSize size, CGFloat scale,
                                                      NSSize tileSize, CGContextRef context, bool shouldCache) {
    if (!name || !context || !usable(size) || !usable(tileSize) || !(scale > 0) || !std::isfinite(scale))
        return nullptr;
    NSSize tile = tileSize, layerSize{whole(size.width), whole(size.height)};
    if (fixLowResPreciseTiling())
        tile = {tileSize.width * scale, tileSize.height * scale};
    else
        layerSize = {whole(size.width / scale), whole(size.height / scale)};
    if (!(layerSize.width > 0 && layerSize.height > 0 && tile.width > 0 && tile.height > 0)) return nullptr;
    Ref<NSString> key = NSStringFromSize(layerSize);
    std::unique_lock<std::mutex> cacheHold(layerLock(), std::defer_lock);
    if (shouldCache) {
        cacheHold.lock();
        auto sizes = kr_cast<NSMutableDictionary>(layerCacheSlot()->objectForKey(name));
        if (auto held = sizes ? kr_cast<CPlusObjectHolder>(sizes->objectForKey(key)) : nullptr)
            return static_cast<CGLayerRef>(held->object());
        if (!sizes) layerCacheSlot()->setObject(NSMutableDictionary::dictionary(), name);
    }
    CGImageRef image = copyImageResourceNamed(name, {0, 0}, false);
    if (!image) {
        NSLog("Texture not found: %@", name);
        return nullptr;
    }
    CGLayerRef layer = texturedLayer(image, context, layerSize, tile);
    CGImageRelease(image);
    if (layer && shouldCache) {
        auto sizes = kr_cast<NSMutableDictionary>(layerCacheSlot()->objectForKey(name));
        sizes->setObject(CPlusObjectHolder::hold(layer, 3), key);
    }
    return layer;
}

CGLayerRef KRTemplate::texturedLayer(CGImageRef image, CGContextRef context, NSSize L, NSSize T) {
    const CGSize P{CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))};
    // Each tile at the image's own pixels in a second layer, scaled once into the layer.
    const CGSize inner{P.width / T.width * L.width, P.height / T.height * L.height};
    if (!KRCheckedPixelBufferSize(inner.width, inner.height, 4) || !KRCheckedPixelBufferSize(L.width, L.height, 4))
        return nullptr;
    CGLayerRef layer = CGLayerCreateWithContext(context, CGSizeMake(L.width, L.height), nullptr);
    CGLayerRef tiles = layer ? CGLayerCreateWithContext(context, inner, nullptr) : nullptr;
    if (!tiles) {
        if (layer) CGLayerRelease(layer);
        return nullptr;
    }
    tileImage(CGLayerGetContext(tiles), image, inner, P);
    CGContextRef lc = CGLayerGetContext(layer);
    CGContextSetInterpolationQuality(lc, kCGInterpolationHigh);
    CGContextDrawLayerInRect(lc, CGRectMake(0, 0, L.width, L.height), tiles);
    CGLayerRelease(tiles);
    return layer;
}

// ---- Preloading and releasing

bool KRTemplate::hasPreloadedArtElementsAtScale(float scale) const {
    if (!mPreloadedScales) return false;
    for (const id &o : *mPreloadedScales)
        if (auto n = kr_cast<NSNumber>(o); n && n->floatValue() == scale) return true;
    return false;
}

void KRTemplate::forEachArtImage(const std::vector<Ref<KRPage>> &pages,
                                 const std::function<void(const Ref<NSString> &, NSSize)> &visit) {
    for (const Ref<KRPage> &page : pages)
        for (const auto &e : page->elements()) {
            const NSSize size = e->size();
            if (auto *art = dynamic_cast<KRArtElement *>(e.get())) visit(art->imageName(), size);
            if (auto *compound = dynamic_cast<KRCompoundElement *>(e.get()))
                for (KRPageElement *mask : {compound->backingMask(), compound->overlayMask()})
                    if (auto *art = dynamic_cast<KRArtElement *>(mask)) visit(art->imageName(), size);
        }
}

void KRTemplate::preloadArtElementsForBook(KRBook *book, float scale) {
    if (book) preloadArtElementsForBook(book, book->pages(), scale);
}

void KRTemplate::preloadArtElementsForBook(KRBook *book, const std::vector<Ref<KRPage>> &pages, float scale) {
    mPreloadingDrawScale = scale;
    if (!mPreloadedScales) mPreloadedScales = NSMutableArray::array();
    mPreloadedScales->addObject(NSNumber::numberWithFloat(scale));
    auto queue = NSMutableDictionary::dictionary();
    forEachArtImage(pages, [&](const Ref<NSString> &name, NSSize size) {
        if (!name) return;
        Ref<NSString> key = sizeKey(size.width * scale, size.height * scale);
        std::lock_guard<std::recursive_mutex> hold(artLock());
        Ref<NSString> path = pathForThemeResource(name);
        if (cachedHolder(name, key) || !path) return;
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(name, "Name"_ns);
        entry->setObject(path, "Path"_ns);
        entry->setObject(key, "Size"_ns);
        queue->setObject(entry, NSString::stringWithFormat("%@-%@"_ns, name, key));
    });
    auto withBackground = NSMutableArray::array();
    for (const Ref<KRPage> &page : pages)
        if (page->backgroundImageName()) withBackground->addObject(page);
    if (withBackground->count() > 0 && book) {
        const CGFloat bleed = book->bleedAllowance();
        const NSSize b = book->bookSize();
        auto backgrounds = NSMutableDictionary::dictionary();
        backgrounds->setObject(sizeKey((b.width + 2 * bleed) * scale, (b.height + 2 * bleed) * scale), "PageSize"_ns);
        backgrounds->setObject(withBackground, "Pages"_ns);
        queue->setObject(backgrounds, "PageBackgrounds"_ns);
    }
    if (queue->count() == 0 || mArtCachingDisabled) return;
    // The thread reads no page: what each background is made of is taken now.
    auto backgrounds = std::make_shared<std::vector<BackgroundInputs>>();
    for (const id &page : *withBackground) backgrounds->push_back(backgroundInputsOfPage(kr_cast<KRPage>(page).get()));
    // The thread holds the template and the project until it is done.
    stopPreloadsAtExit();
    Ref<KRTemplate> self(this);
    Ref<KRBook> project(book);
    const uint64_t generation = gArtGeneration.load();
    gRunningPreloads.fetch_add(1);
    NSThread::detachNewThreadWithBlock(
        [self, project, queue, generation, backgrounds]() mutable {
            self->preloadQueue(queue, generation, true, project.get(), backgrounds.get());
            queue = nullptr;
            project = nullptr;
            self = nullptr;  // the last reference may be this one: the template goes here
            gRunningPreloads.fetch_sub(1);
        },
        "art preload");
}

NSUInteger KRTemplate::runningArtPreloads() { return gRunningPreloads.load(); }

void KRTemplate::_preloadArtElementsInQueue(const Ref<NSDictionary> &queue) {
    preloadQueue(queue, gArtGeneration.load(), false, nullptr, nullptr);
}

void KRTemplate::preloadQueue(const Ref<NSDictionary> &queue, uint64_t generation, bool onThread,
                              const KRBook *project, const std::vector<BackgroundInputs> *taken) {
    if (!queue) return;
    auto wanted = [&] {
        if (gArtGeneration.load() != generation || mArtCachingDisabled) return false;
        return !onThread || (retainCount() > 1 && (!project || project->retainCount() > 1));
    };
    Ref<NSArray> keys = queue->allKeys();
    for (const id &key : *keys) {
        auto entry = kr_cast<NSDictionary>(queue->objectForKey(key));
        auto name = entry ? kr_cast<NSString>(entry->objectForKey("Name"_ns)) : nullptr;
        auto size = entry ? kr_cast<NSString>(entry->objectForKey("Size"_ns)) : nullptr;
        if (!name || !size) continue;  // "PageBackgrounds" and anything unreadable
        // Under the art lock, so that emptying the caches cannot fall between the test and the store.
        std::lock_guard<std::recursive_mutex> hold(artLock());
        if (!wanted()) return;
        if (KRImage *image = imageResourceNamed(name, NSSizeFromString(size), false)) image->release();
    }
    auto backgrounds = kr_cast<NSDictionary>(queue->objectForKey("PageBackgrounds"_ns));
    auto pageSize = backgrounds ? kr_cast<NSString>(backgrounds->objectForKey("PageSize"_ns)) : nullptr;
    auto pages = backgrounds ? kr_cast<NSArray>(backgrounds->objectForKey("Pages"_ns)) : nullptr;
    if (!pageSize || !pages) return;
    const NSSize pixels = NSSizeFromString(pageSize);
    std::vector<BackgroundInputs> read;
    if (!taken) {  // called directly: the caller's thread owns the pages
        for (const id &o : *pages) read.push_back(backgroundInputsOfPage(kr_cast<KRPage>(o).get()));
        taken = &read;
    }
    for (const BackgroundInputs &page : *taken) {
        if (!wanted()) return;
        if (CGImageRef background = backgroundImage(page, pixels, false)) CGImageRelease(background);
    }
}

void KRTemplate::releaseArtElementsForBook(KRBook *book, float scale) {
    if (!book || !hasPreloadedArtElementsAtScale(scale)) return;
    const float drawn = mPreloadingDrawScale;
    forEachArtImage(book->pages(), [&](const Ref<NSString> &name, NSSize size) {
        if (!name) return;
        std::lock_guard<std::recursive_mutex> hold(artLock());
        removeEntry(name, sizeKey(size.width * drawn, size.height * drawn));
    });
}

void KRTemplate::releaseAllArtElementsForBook(KRBook *) {
    {
        std::lock_guard<std::recursive_mutex> hold(artLock());
        gArtGeneration.fetch_add(1);
        mPreloadedScales = nullptr;
        Ref<NSArray> names = artCacheSlot()->allKeys();
        for (const id &name : *names)
            if (auto sizes = kr_cast<NSMutableDictionary>(artCacheSlot()->objectForKey(name))) {
                Ref<NSArray> keys = sizes->allKeys();
                for (const id &k : *keys) releaseHolder(sizes->objectForKey(k));
            }
        artCacheSlot() = NSMutableDictionary::dictionary();
    }
    releaseBackgroundTextureCache();
}

void KRTemplate::releaseBackgroundTextureCache() {
    std::lock_guard<std::mutex> hold(layerLock());
    Ref<NSArray> names = layerCacheSlot()->allKeys();
    for (const id &name : *names)
        if (auto sizes = kr_cast<NSMutableDictionary>(layerCacheSlot()->objectForKey(name))) {
            Ref<NSArray> keys = sizes->allKeys();
            for (const id &k : *keys)
                if (auto held = kr_cast<CPlusObjectHolder>(sizes->objectForKey(k)))
                    CGLayerRelease(static_cast<CGLayerRef>(held->object()));
        }
    layerCacheSlot() = NSMutableDictionary::dictionary();
}

id KRTemplate::resourceNamed(const Ref<NSString> &) const { return nullptr; }
