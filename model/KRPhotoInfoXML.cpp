// A photo's entry in the album XML file: printed as property-list text, or
// built as a dictionary of objects.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"

#include "platform/Foundation/NSValue.h"

#include <string>

namespace {

// Seconds since 2001 of a photo date; 0 for an unknown date.
double xmlDate(PhotoDate date) { return KRPhotoDateIsKnown(date) ? PhotoDateToAbsoluteTime(date, PhotoDateTimeZone()) : 0; }

bool unrotatedOrUnedited(int32_t state) { return state == 0 || state == 4 || state == 5; }

std::string fourCC(uint32_t f) {
    return std::string{char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
}

Ref<NSString> orEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

}  // namespace

struct KRPhotoXMLValues {
    bool movie, hasSource, hasOriginal, sourceOrMovie, movieCase;
    Ref<NSString> imagePath, originalPath, thumbPath;
};

static KRPhotoXMLValues xmlValues(KRPhotoInfo *p) {
    KRPhotoXMLValues v;
    v.movie = p->isMovie();
    v.hasSource = !v.movie && p->hasImage(kKRImageSource);
    v.hasOriginal = p->hasImage(kKRImageOriginal);
    v.sourceOrMovie = v.hasSource || v.movie;
    v.movieCase = v.sourceOrMovie && !v.hasSource && !v.hasOriginal;
    v.imagePath = v.movieCase ? p->originalPath(true, kKRPathRaw) : p->imagePath(kKRPathRaw);
    if (v.hasSource || v.hasOriginal)
        v.originalPath = v.sourceOrMovie ? p->originalPath(true, kKRPathRaw) : p->originalImagePath(kKRPathRaw, true);
    v.thumbPath = p->thumbnailPath(kKRPathRaw, true);
    return v;
}

Ref<NSMutableDictionary> KRPhotoInfo::libraryXMLEntry() {
    auto d = NSMutableDictionary::dictionary();
    if (!isValid(this)) return d;
    KRPhotoXMLValues v = xmlValues(this);
    if (v.hasSource || v.hasOriginal) d->setObject(orEmpty(v.originalPath), "OriginalPath"_ns);
    d->setObject(v.movie ? "Movie"_ns : "Image"_ns, "MediaType"_ns);
    d->setObject(caption(true), "Caption"_ns);
    d->setObject(comments(true), "Comment"_ns);
    d->setObject(orEmpty(uid()), "GUID"_ns);
    d->setObject(NSNumber::numberWithFloat(aspectRatio(kKRImageCurrent, false)), "Aspect Ratio"_ns);
    d->setObject(NSNumber::numberWithShort(short(rating())), "Rating"_ns);
    d->setObject(NSNumber::numberWithUnsignedLong(eventKey()), "Roll"_ns);
    d->setObject(NSNumber::numberWithDouble(xmlDate(photoDate())),
                 "DateAsTimerInterval"_ns);
    d->setObject(NSNumber::numberWithDouble(modificationDate()), "ModDateAsTimerInterval"_ns);
    d->setObject(NSNumber::numberWithDouble(metaModDate()), "MetaModDateAsTimerInterval"_ns);
    d->setObject(orEmpty(v.imagePath), "ImagePath"_ns);
    d->setObject(orEmpty(v.thumbPath), "ThumbPath"_ns);
    if (v.hasSource) d->setObject(NSNumber::numberWithBool(unrotatedOrUnedited(editState())), "JpegIsCacheForRAW"_ns);
    else if (v.hasOriginal && unrotatedOrUnedited(editState()))
        d->setObject(NSNumber::numberWithBool(true), "RotationIsOnlyEdit"_ns);
    if (mKeywords && mKeywords->count()) {
        auto keys = NSMutableArray::array();
        for (uint32_t k : mKeywords->keys()) keys->addObject(NSNumber::numberWithUnsignedLong(k));
        d->setObject(keys, "Keywords"_ns);
    }
    return d;
}

void KRPhotoInfo::writeLibraryXMLEntry(const Ref<NSMutableDictionary> &dictionary) {
    if (!isValid(this) || !dictionary) return;
    dictionary->setObject(libraryXMLEntry(), NSString::stringWithFormat("%u"_ns, unsigned(mKey)));
}

void KRPhotoInfo::printLibraryXMLEntry(FILE *out, const Ref<NSString> &faceXML) {
    if (!isValid(this) || !out) return;
    requireTransaction();
    if (!isVisible() || eventKey() == 0) return;
    KRPhotoXMLValues v = xmlValues(this);
    std::string storage[6];
    char buffers[6][512];
    auto text = [&](int i, const Ref<NSString> &s, size_t limit) {
        return plistUTF8String(s, buffers[i], limit, storage[i]);
    };
    std::fprintf(out, "<key>%li</key>\n<dict>\n", long(mKey));
    std::fprintf(out, "<key>MediaType</key>\n<string>%s</string>\n", v.movie ? "Movie" : "Image");
    std::fprintf(out, "<key>Caption</key>\n<string>%s</string>\n", text(0, caption(true), 50));
    std::fprintf(out, "<key>Comment</key>\n<string>%s</string>\n", text(1, comments(true), 200));
    std::fprintf(out, "<key>GUID</key>\n<string>%s</string>\n", text(2, uid(), 50));
    std::fprintf(out, "<key>Aspect Ratio</key>\n<real>%f</real>\n", double(aspectRatio(kKRImageCurrent, false)));
    std::fprintf(out, "<key>Rating</key>\n<integer>%i</integer>\n", int(rating()));
    std::fprintf(out, "<key>Roll</key>\n<integer>%i</integer>\n", int(eventKey()));
    std::fprintf(out, "<key>DateAsTimerInterval</key>\n<real>%f</real>\n",
                 xmlDate(photoDate()));
    std::fprintf(out, "<key>ModDateAsTimerInterval</key>\n<real>%f</real>\n", modificationDate());
    std::fprintf(out, "<key>MetaModDateAsTimerInterval</key>\n<real>%f</real>\n", metaModDate());
    std::fprintf(out, "<key>ImagePath</key>\n<string>%s</string>\n", text(3, v.imagePath, 500));
    bool withOriginal = v.hasSource || v.hasOriginal;
    if (withOriginal) std::fprintf(out, "<key>OriginalPath</key>\n<string>%s</string>\n", text(4, v.originalPath, 500));
    std::fprintf(out, "<key>ThumbPath</key>\n<string>%s</string>\n", text(5, v.thumbPath, 500));
    if (withOriginal) {
        uint32_t type = formatOfKind(kKRImageOriginal);
        if (v.sourceOrMovie) {
            type = formatOfKind(kKRImageSource);
            if (type == kKRFormatUnknown) type = formatOfKind(kKRImageCurrent);
        }
        std::fprintf(out, "<key>OriginalType</key><string>%s</string>\n", fourCC(type).c_str());
    }
    uint32_t imageType = formatOfKind(kKRImageCurrent);
    if (v.movieCase && formatOfKind(kKRImageSource) != kKRFormatUnknown) imageType = formatOfKind(kKRImageSource);
    std::fprintf(out, "<key>ImageType</key><string>%s</string>\n", fourCC(imageType).c_str());
    if (v.hasSource)
        std::fprintf(out, "<key>JpegIsCacheForRAW</key>\n%s\n", unrotatedOrUnedited(editState()) ? "<true/>" : "<false/>");
    else if (v.hasOriginal && unrotatedOrUnedited(editState()))
        std::fprintf(out, "<key>RotationIsOnlyEdit</key>\n<true/>\n");
    if (faceXML) std::fputs(faceXML->UTF8String().c_str(), out);
    if (mKeywords && mKeywords->count()) {
        std::fprintf(out, "<key>Keywords</key>\n<array>\n");
        for (uint32_t k : mKeywords->keys()) std::fprintf(out, "<string>%li</string>\n", long(k));
        std::fprintf(out, "</array>\n");
    }
    std::fprintf(out, "</dict>\n");
}
