// The base classes of the photo model.
//
// KRObject: a polymorphic base that owns a recursive lock and names its class.
// KRSelectable: what a user can select (photo, event, stack, person list): an
// atomic reference count (1 after construction; the release that makes it 0
// deletes the object) and the abstract identity every holder and list uses.
#pragma once

#include "SqDB/IFFStream.h"

#include "platform/Foundation/NSString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class KRLibraryStore;

class KRObject {
public:
    KRObject() = default;
    KRObject(const KRObject &) = delete;
    KRObject &operator=(const KRObject &) = delete;
    virtual ~KRObject() = default;
    virtual const char *className() const { return "KRObject"; }
    virtual void lock() { mLock.lock(); }
    virtual void unlock() { mLock.unlock(); }

private:
    std::recursive_mutex mLock;
};

// Selectable kinds.
enum : int32_t { kKRSelectablePhoto = 1, kKRSelectableEvent = 2, kKRSelectableStack = 3, kKRSelectablePerson = 4 };

class KRSelectable : public KRObject {
public:
    KRSelectable() = default;
    ~KRSelectable() override = default;

    virtual int32_t selectableKind() const = 0;
    virtual Ref<NSString> description() const = 0;
    virtual KRLibraryStore *database() const = 0;  // not retained
    virtual uint32_t key() const = 0;
    virtual Ref<NSString> uid() const = 0;
    virtual void setUid(const Ref<NSString> &uid) = 0;
    // Reads the unique id ('slUI') from a chunk stream; other chunks are skipped.
    virtual void readIFFData(KRLibraryStore *context, IFFStream *stream);
    // Appends one 'slUI' chunk when the object has a unique id.
    virtual void writeIFFData(IFFStream *stream);

    void retain() { mRefCount.fetch_add(1, std::memory_order_acq_rel); }
    // The new count; the object is deleted when it reaches 0.
    int32_t release();
    int32_t retainCount() const { return mRefCount.load(std::memory_order_acquire); }
    // A new unique id (a UUID text) stored through setUid; answers uid().
    Ref<NSString> generateUid();

private:
    std::atomic<int32_t> mRefCount{1};
};

// Deletes a selectable whatever its count (single-owner objects); null is ignored.
void KRSelectableDelete(KRSelectable *selectable);

inline constexpr IFFType kKRChunkSelectableUid = IFFTypeCode("slUI");

// True for a ".mpg" path (any case) without opening it; otherwise the image
// services are asked whether the movie holds MPEG video.
bool KRMovieFileIsMPEG(const Ref<NSString> &path);

// The themed slideshow's song-analysis progress callback: the object's
// isAnalyzingSongs answer (false for nil or an object without it).
bool KRIsAnalyzingSongsCallback(const id &object);
