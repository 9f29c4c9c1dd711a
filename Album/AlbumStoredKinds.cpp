// The album kinds with a row of their own beside the album row: saved
// slideshows and the saved print project.
// Each row takes the album's key and goes into the database before the
// album row (and out of it before that row), so the rows always pair up.
#include "Album/AlbumKinds.h"
#include "Album/AlbumKindRows.h"
#include "Album/AlbumSlideshow.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>
#include <strings.h>

using namespace album_kind_rows;

namespace {

const KindTable<SqSlideshowAlbum> kSlideshowTable{SqSlideshowAlbumSetPrimaryKey, &SqDB::addSlideshowAlbum,
                                                  &SqDB::slideshowAlbumForKey, &SqDB::removeSlideshowAlbum,
                                                  SqSlideshowAlbumFree};
const KindTable<SqPrintAlbum> kPrintTable{SqPrintAlbumSetPrimaryKey, &SqDB::addPrintAlbum, &SqDB::printAlbumForKey,
                                          &SqDB::removePrintAlbum, SqPrintAlbumFree};

}  // namespace

// ---- Saved slideshows ----------------------------------------------------------------------------------------

KR_DEFINE_CLASS(SlideshowAlbum, Album)
KR_CODING_CLASS(SlideshowAlbum, 9)

namespace {

// The face detector's message category (registered under its name by
// whichever side asks first) and its face-data task.
NSInteger faceDataCategory() {
    static const NSInteger category = DVMessage::registerMessageCategoryForName("NewFaceDetector"_ns);
    return category;
}
constexpr NSInteger kFaceDataTask = 1;

}  // namespace

SlideshowAlbum::SlideshowAlbum() : mSqSlideshowAlbum(SqSlideshowAlbumCreate()) {
    setGroup(kSlideshowGroup);
    setIconImageName("sl-icon-small_slideshow"_ns);
    setLargeIconImageName("sl-icon_slideshow"_ns);
    setSortOrder(0);
    markAsModified();
    DVThread::mainThread()->addSubscriber(
        this, [this](const Ref<DVMessage> &message) { _faceDataChanged(message); }, faceDataCategory(), kFaceDataTask);
    mFaceDataSubscription.subscriber = this;
}

SlideshowAlbum::FaceDataSubscription::~FaceDataSubscription() {
    if (subscriber) DVThread::mainThread()->removeSubscriber(subscriber, faceDataCategory(), kFaceDataTask);
}

void SlideshowAlbum::initWithAlbum(const Album &other) {
    Album::initWithAlbum(other);
    auto source = dynamic_cast<const SlideshowAlbum *>(&other);
    if (!source) return;
    // No document is made here: the source's live show, or its stored one as
    // it is.
    setSlideshowDict(source->mSlideshow || SqSlideshowAlbumSlideshowData(source->mSqSlideshowAlbum) ? source->slideshowDict()
                                                                                                 : nullptr);
    Ref<NSDictionary> theirs = source->attributes();
    SqAlbumSetAttributes(sqAlbum(), theirs ? NSMutableDictionary::dictionaryWithDictionary(theirs) : nullptr);
    setSortOrder(0);
}

Ref<NSString> SlideshowAlbum::slideshowSongPath() const {
    auto paths = kr_cast<NSArray>(attribute("XylaraSongPathsAttr"_ns));
    Ref<NSString> first = paths && paths->count() > 0 ? kr_cast<NSString>(paths->objectAtIndex(0)) : nullptr;
    return first ? first : ""_ns;
}

Ref<NSMutableDictionary> SlideshowAlbum::slideshowDict() const {
    // A live show is written as it is now; the stored one otherwise.
    if (mSlideshow)
        if (Ref<NSDictionary> encoded = AlbumSlideshow().encodeSlideshow(mSlideshow))
            return NSMutableDictionary::dictionaryWithDictionary(encoded);
    auto copy = kr_cast<NSMutableDictionary>(SqSlideshowAlbumCopySlideshowData(mSqSlideshowAlbum));
    return copy ? copy : NSMutableDictionary::dictionary();
}

void SlideshowAlbum::setSlideshowDict(const Ref<NSDictionary> &d) { SqSlideshowAlbumSetSlideshowData(mSqSlideshowAlbum, d); }

void SlideshowAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Album::initWithDictionary(d);
    setGroup(kSlideshowGroup);
    setIconImageName("sl-icon-small_slideshow"_ns);
    setLargeIconImageName("sl-icon_slideshow"_ns);
    // The stored slideshow reaches the new library unchanged (older ones are
    // converted when the show is first opened).
    setSlideshowDict(entry<NSDictionary>(d, "SlideshowData"));
    setSortOrder(0);
}

void SlideshowAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    d->setObject(slideshowDict(), "SlideshowData"_ns);
    Album::encodeWithDictionary(d);
}

KR_KIND_ROW_LIFETIME(SlideshowAlbum, Album, mSqSlideshowAlbum, kSlideshowTable)

// A show whose row cannot go in stays with the album, detached: the album
// itself (its name and photos) still goes into the library.
bool SlideshowAlbum::addToSqDB(SqDB *db) {
    addKindRow(kSlideshowTable, mSqSlideshowAlbum, *this, db);
    return Album::addToSqDB(db);
}

void SlideshowAlbum::loadFromSqDB(SqAlbum *record) {
    if (!record || !record->owner) return;
    Album::loadFromSqDB(record);
    adoptKindRow(kSlideshowTable, mSqSlideshowAlbum, record, mKey);
}

// ---- Saved print project ----------------------------------------------------------------------------------

KR_DEFINE_CLASS(PrintAlbum, BookAlbum)
KR_CODING_CLASS(PrintAlbum, 9)

namespace {

void printLook(PrintAlbum &album) {
    album.setGroup(kPrinterGroup);
    album.setIconImageName("sl-icon-small_printer"_ns);
    album.setLargeIconImageName("sl-icon_printer"_ns);
}

template <class T, class F>
T printColumn(const SqPrintAlbum *r, F &&get) {
    return r && r->tag == kSqPrintAlbumTag ? get(*r) : T{};
}

}  // namespace

PrintAlbum::PrintAlbum() : mSqPrintAlbum(SqPrintAlbumCreate()) {
    printLook(*this);
    setPhotoLayoutPreference(1);
    setNumberOfContactSheetColumns(3);
    markAsModified();
}

int32_t PrintAlbum::photoLayoutPreference() const {
    return printColumn<int32_t>(mSqPrintAlbum, [](auto &r) { return r.photoLayoutPref; });
}
void PrintAlbum::setPhotoLayoutPreference(int32_t v) { SqPrintAlbumSetPhotoLayoutPref(mSqPrintAlbum, v); }
int32_t PrintAlbum::numberOfContactSheetColumns() const {
    return printColumn<int32_t>(mSqPrintAlbum, [](auto &r) { return r.contactSheetColumns; });
}
void PrintAlbum::setNumberOfContactSheetColumns(int32_t v) { SqPrintAlbumSetContactSheetColumns(mSqPrintAlbum, v); }
NSSize PrintAlbum::paperSize() const {
    return printColumn<NSSize>(mSqPrintAlbum, [](auto &r) { return NSMakeSize(r.paperSizeWidth, r.paperSizeHeight); });
}
void PrintAlbum::setPaperSize(NSSize size) {
    SqPrintAlbumSetPaperSizeWidth(mSqPrintAlbum, float(size.width));
    SqPrintAlbumSetPaperSizeHeight(mSqPrintAlbum, float(size.height));
}
NSRect PrintAlbum::photoRect() const {
    return printColumn<NSRect>(mSqPrintAlbum, [](auto &r) {
        return NSMakeRect(r.photoRectX, r.photoRectY, r.photoRectWidth, r.photoRectHeight);
    });
}
void PrintAlbum::setPhotoRect(NSRect rect) {
    SqPrintAlbumSetPhotoRectX(mSqPrintAlbum, float(rect.origin.x));
    SqPrintAlbumSetPhotoRectY(mSqPrintAlbum, float(rect.origin.y));
    SqPrintAlbumSetPhotoRectWidth(mSqPrintAlbum, float(rect.size.width));
    SqPrintAlbumSetPhotoRectHeight(mSqPrintAlbum, float(rect.size.height));
}
Ref<NSString> PrintAlbum::printer() const {
    return printColumn<Ref<NSString>>(mSqPrintAlbum, [](auto &r) { return r.printerName; });
}
void PrintAlbum::setPrinter(const Ref<NSString> &name) { SqPrintAlbumSetPrinterName(mSqPrintAlbum, name); }
Ref<NSString> PrintAlbum::paperID() const {
    return printColumn<Ref<NSString>>(mSqPrintAlbum, [](auto &r) { return r.paperID; });
}
void PrintAlbum::setPaperID(const Ref<NSString> &paperID) { SqPrintAlbumSetPaperID(mSqPrintAlbum, paperID); }
Ref<NSString> PrintAlbum::presetID() const {
    return printColumn<Ref<NSString>>(mSqPrintAlbum, [](auto &r) { return r.presetID; });
}
void PrintAlbum::setPresetID(const Ref<NSString> &presetID) { SqPrintAlbumSetPresetID(mSqPrintAlbum, presetID); }

void PrintAlbum::setPhotoList(const std::vector<Key> &photos) {
    if (mDB) mDB->beginWriteTransaction();
    _installPhotos(photos);
    clearPlacedPhotoCache();
    if (mDB) mDB->endTransaction();
}

void PrintAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    BookAlbum::initWithDictionary(d);
    printLook(*this);
    auto number = [&](const char *key) {
        auto n = entry<NSNumber>(d, key);
        return n ? n->intValue() : 0;
    };
    setPhotoLayoutPreference(number("MaximizePhotosPerPage"));
    setNumberOfContactSheetColumns(number("ContactSheetColumns"));
    if (auto size = entry<NSString>(d, "PaperSize")) setPaperSize(NSSizeFromString(size));
    if (auto rect = entry<NSString>(d, "PhotoRect")) setPhotoRect(NSRectFromString(rect));
    if (auto s = entry<NSString>(d, "PrinterName")) setPrinter(s);
    if (auto s = entry<NSString>(d, "PaperID")) setPaperID(s);
    if (auto s = entry<NSString>(d, "PresetID")) setPresetID(s);
}

void PrintAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    BookAlbum::encodeWithDictionary(d);
    d->setObject(NSNumber::numberWithInt(photoLayoutPreference()), "MaximizePhotosPerPage"_ns);
    d->setObject(NSNumber::numberWithInt(numberOfContactSheetColumns()), "ContactSheetColumns"_ns);
    NSSize size = paperSize();
    if (size.width != 0 || size.height != 0) d->setObject(NSStringFromSize(size), "PaperSize"_ns);
    NSRect rect = photoRect();
    if (rect.size.width != 0 || rect.size.height != 0) d->setObject(NSStringFromRect(rect), "PhotoRect"_ns);
    if (auto s = printer()) d->setObject(s, "PrinterName"_ns);
    if (auto s = paperID()) d->setObject(s, "PaperID"_ns);
    if (auto s = presetID()) d->setObject(s, "PresetID"_ns);
}

KR_KIND_ROW_MEMBERS(PrintAlbum, BookAlbum, mSqPrintAlbum, kPrintTable)
