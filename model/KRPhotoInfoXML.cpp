// A photo's entry in the album XML file: printed as property-list text, or
// built as a dictionary of objects.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"

#include "platform/Foundation/NSValue.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Seconds since 2001 of a photo date; 0 for an unknown date.
double xmlDate(PhotoDate date) { return KRPhotoDateIsKnown(date) ? PhotoDateToAbsoluteTime(date, PhotoDateTimeZone()) : 0; }

bool unrotatedOrUnedited(int32_t state) { return state == 0 || state == 4 || state == 5; }

std::string fourCC(uint32_t f) {
    return std::string{char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
}

Ref<NSString> orEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

// Text pieces, numbers as printf prints "%li" and "%f" (C locale).
class EntryText {
public:
    EntryText() { mText.reserve(1024); }
    EntryText &operator<<(std::string_view piece) {
        mText.append(piece);
        return *this;
    }
    EntryText &operator<<(long value) {
        char digits[24];
        mText.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    // Six decimals, rounded as printf rounds them (the largest double has
    // 309 digits before the point).
    EntryText &operator<<(double value) {
        char digits[400];
        mText.append(digits, std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr);
        return *this;
    }
    void writeTo(FILE *out) const { std::fwrite(mText.data(), 1, mText.size(), out); }

private:
    std::string mText;
};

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
    // The entry is gathered as one text and written at once.
    EntryText e;
    e << "<key>" << long(mKey) << "</key>\n<dict>\n";
    e << "<key>MediaType</key>\n<string>" << (v.movie ? "Movie" : "Image") << "</string>\n";
    e << "<key>Caption</key>\n<string>" << text(0, caption(true), 50) << "</string>\n";
    e << "<key>Comment</key>\n<string>" << text(1, comments(true), 200) << "</string>\n";
    e << "<key>GUID</key>\n<string>" << text(2, uid(), 50) << "</string>\n";
    e << "<key>Aspect Ratio</key>\n<real>" << double(aspectRatio(kKRImageCurrent, false)) << "</real>\n";
    e << "<key>Rating</key>\n<integer>" << long(int(rating())) << "</integer>\n";
    e << "<key>Roll</key>\n<integer>" << long(int(eventKey())) << "</integer>\n";
    e << "<key>DateAsTimerInterval</key>\n<real>" << xmlDate(photoDate()) << "</real>\n";
    e << "<key>ModDateAsTimerInterval</key>\n<real>" << modificationDate() << "</real>\n";
    e << "<key>MetaModDateAsTimerInterval</key>\n<real>" << metaModDate() << "</real>\n";
    e << "<key>ImagePath</key>\n<string>" << text(3, v.imagePath, 500) << "</string>\n";
    bool withOriginal = v.hasSource || v.hasOriginal;
    if (withOriginal) e << "<key>OriginalPath</key>\n<string>" << text(4, v.originalPath, 500) << "</string>\n";
    e << "<key>ThumbPath</key>\n<string>" << text(5, v.thumbPath, 500) << "</string>\n";
    if (withOriginal) {
        uint32_t type = formatOfKind(kKRImageOriginal);
        if (v.sourceOrMovie) {
            type = formatOfKind(kKRImageSource);
            if (type == kKRFormatUnknown) type = formatOfKind(kKRImageCurrent);
        }
        e << "<key>OriginalType</key><string>" << fourCC(type) << "</string>\n";
    }
    uint32_t imageType = formatOfKind(kKRImageCurrent);
    if (v.movieCase && formatOfKind(kKRImageSource) != kKRFormatUnknown) imageType = formatOfKind(kKRImageSource);
    e << "<key>ImageType</key><string>" << fourCC(imageType) << "</string>\n";
    if (v.hasSource)
        e << "<key>JpegIsCacheForRAW</key>\n" << (unrotatedOrUnedited(editState()) ? "<true/>" : "<false/>") << "\n";
    else if (v.hasOriginal && unrotatedOrUnedited(editState()))
        e << "<key>RotationIsOnlyEdit</key>\n<true/>\n";
    if (faceXML) e << faceXML->UTF8String();
    if (mKeywords && mKeywords->count()) {
        e << "<key>Keywords</key>\n<array>\n";
        for (uint32_t k : mKeywords->keys()) e << "<string>" << long(k) << "</string>\n";
        e << "</array>\n";
    }
    e << "</dict>\n";
    e.writeTo(out);
}
