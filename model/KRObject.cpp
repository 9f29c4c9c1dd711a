#include "model/KRObject.h"

#include "model/KRImageServices.h"

#include "Utils/FilePath.h"

#include "platform/Foundation/NSObject.h"

int32_t KRSelectable::release() {
    int32_t count = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

void KRSelectableDelete(KRSelectable *selectable) { delete selectable; }

Ref<NSString> KRSelectable::generateUid() {
    setUid(FilePath::generateUUID());
    return uid();
}

void KRSelectable::writeIFFData(IFFStream *stream) {
    auto u = uid();
    if (u && stream) IFFWriterAppendString(stream, kKRChunkSelectableUid, u);
}

void KRSelectable::readIFFData(KRLibraryStore *, IFFStream *stream) {
    if (!stream) return;
    IFFIteratorPtr it(IFFIteratorCreate(stream));
    while (IFFIteratorNext(it.get()))
        if (IFFIteratorChunkType(it.get()) == kKRChunkSelectableUid)
            if (auto s = IFFIteratorCopyString(it.get())) setUid(s);
}

bool KRMovieFileIsMPEG(const Ref<NSString> &path) {
    if (!path) return false;
    if (path->pathExtension()->caseInsensitiveCompare("mpg"_ns) == NSOrderedSame) return true;
    return KRImageServices::shared().movieHasMPEGVideo(path);
}

bool KRIsAnalyzingSongsCallback(const id &object) {
    SEL sel("isAnalyzingSongs");
    if (!object || !object->respondsToSelector(sel)) return false;
    auto n = kr_cast<NSNumber>(object->performSelector(sel));
    return n && n->boolValue();
}
