#include "People/grid/KRPeopleView.h"
#include "ui/hud/flip/KRPeopleFlipInfo.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"
#include "platform/Graphics/NSImage.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "support/Prefetch.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

KR_DEFINE_CLASS(KRPeopleView, KRContainerGridView)

namespace {

constexpr unsigned long kModifierMask = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;
constexpr NSUInteger kMaxTypedLength = 150;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

}  // namespace

// ---- Free helpers

const char *KRPeopleCountBadgeName(int64_t count) {
    if (count <= 0) return "countBadge5";
    int digits = 1;
    for (int64_t n = count; n >= 10; n /= 10) ++digits;
    if (digits <= 2) return "countBadge1&2";
    if (digits == 3) return "countBadge3";
    if (digits == 4) return "countBadge4";
    return "countBadge5";
}

Ref<NSString> KRPeopleCleanTypedText(const Ref<NSString> &text) {
    if (!text) return nullptr;
    Ref<NSString> s = text;
    for (const char *stop : {"\n", "\r"}) {
        const NSRange r = s->rangeOfString(NSString::stringWithUTF8String(stop));
        if (r.location != NSNotFound) s = s->substringToIndex(r.location);
    }
    if (s->length() <= kMaxTypedLength) return s;
    NSUInteger end = kMaxTypedLength;
    const unichar last = s->characterAtIndex(end - 1);
    if (last >= 0xD800 && last <= 0xDBFF) --end;  // a pair's first half stays with its second
    return s->substringToIndex(end);
}

NSRect KRPeopleFaceCutRect(NSRect d, CGRect p, float aspect, float padLeft, float padTop) {
    const bool usable = std::isfinite(p.size.width) && std::isfinite(p.size.height) && p.size.width > 0 &&
                        p.size.height > 0 && std::isfinite(aspect) && aspect > 0 && std::isfinite(p.origin.x) &&
                        std::isfinite(p.origin.y);
    if (!usable) return d;
    CGFloat w, h;
    if (p.size.width > p.size.height) {
        w = d.size.width / p.size.width;
        h = w / aspect;
    } else {
        h = d.size.height / p.size.height;
        w = aspect * h;
    }
    CGFloat x = 2 * padLeft - p.origin.x * w, y = 2 * padTop - p.origin.y * h;
    if (NSMaxX(d) > x + w && w >= d.size.width) x = NSMaxX(d) - w;
    if (d.size.width > w) x = d.origin.x + (d.size.width - w) / 2;
    if (NSMaxY(d) > y + h && h >= d.size.height)
        y = NSMaxY(d) - h;
    else if (d.size.height > h)
        y = d.origin.y + (d.size.height - h) / 2;
    return NSMakeRect(x, y, w, h);
}

// ---- Creation

KRPeopleView::KRPeopleView(NSRect frame) : KRContainerGridView(frame) {
    applyPseudoConstants();
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    std::shared_ptr<KRPeopleView *> self = _self;
    _peopleObservers.push_back(center->addObserverForName("FaceCorrelationUpdatedNotification"_ns, nullptr,
                                                          [self](NSNotification *) {
                                                              if (*self) (*self)->faceCorrelationChanged();
                                                          }));
    _peopleObservers.push_back(center->addObserverForName("UserDefaultsChanged"_ns, nullptr, [self](NSNotification *) {
        if (*self) (*self)->preferencesChanged();
    }));
    setShowEmail(PreferenceKeys::flagWithKey("ShowPersonEmail"_ns, false));
    const Ref<NSString> fontName = localized("PeopleCorkCellFont");
    const float fontSize = localized("PeopleCorkCellFontSize")->floatValue();
    Ref<NSFont> font = NSFont::fontWithName(fontName, fontSize > 0 ? fontSize : 12);
    auto centred = makeRef<NSMutableParagraphStyle>();
    centred->setAlignment(NSCenterTextAlignment);
    Ref<NSDictionary> names = NSDictionary::dictionaryWithObjectsAndKeys(
        font, NSFontAttributeName, NSColor::colorWithCalibratedWhite(0, 1), NSForegroundColorAttributeName, centred,
        NSParagraphStyleAttributeName);
    setCenterTextAttributes(names);
    _ellipsizer = Ellipsizer::ellipsizerWithAttributes(names);
    for (auto [image, name] : {std::pair{&_infoBadge, "people-frame-infoButton-N"},
                               std::pair{&_infoBadgeHighlighted, "people-frame-infoButton-P"}}) {
        *image = NSImage::imageNamed(NSString::stringWithUTF8String(name));
        if (*image) (*image)->setFlipped(true);
    }
    if (_infoBadge) _infoBadgeSize = _infoBadge->size();
    DVThread::mainThread()->addSubscriber(
        this,
        [self](const Ref<DVMessage> &m) {
            if (!*self || !m) return;
            ImageDB *db = dynamic_cast<ImageDB *>(kr_cast<NSObject>(m->valueForKey(kImageDbKey).get()));
            (*self)->faceDataChanged(db, Ref<NSIndexSet>(kr_cast<NSIndexSet>(m->valueForKey(kAffectedImageKeysIndexSetKey).get())),
                                     Ref<NSIndexSet>(kr_cast<NSIndexSet>(m->valueForKey(kAffectedFaceKeysIndexSetKey).get())));
        },
        NewFaceDetector::messageCategory(), kFaceTaskFacesChanged);
}

// Undo records name the grid: they go with it.
KRPeopleView::~KRPeopleView() {
    *_self = nullptr;
    DVThread::mainThread()->removeSubscriber(this);
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const id &observer : _peopleObservers) center->removeObserver(observer.get());
    for (const KRWeak<NSUndoManager> &undo : _undoManagers)
        if (NSUndoManager *u = undo.get()) u->removeAllActionsWithTarget(this);
    setStickyView(nullptr);
    emptyCells();
}

void KRPeopleView::setPseudoConstants() {
    KRContainerGridView::setPseudoConstants();
    RENDER_PADDING_LEFT = RENDER_PADDING_RIGHT = 20;
    RENDER_PADDING_TOP = 21;
    RENDER_PADDING_BOTTOM = 43;
    MIN_PHOTO_DIMENSION = 128;
    DRAG_PHOTO_DIMENSION = 140;
    MAX_PHOTO_DIMENSION = 220;
    FRAME_WIDTH_THRESHOLD = 184;
    TEXT_PADDING = 0;
    PHOTO_PAD = 5;
    MAX_DX = 10;
    MAX_DY = 3;
    SCRUB_HOVER_DELAY = 0.15f;
    DRAG_SLOP = 4;
    HOVER_SLOP = -4;
    COUNT_BAR_HEIGHT = 20;
    GRID_PAD = 0.1f;
    PHOTO_BOX_RADIUS = LARGE_PHOTO_BOX_RADIUS = 0;
    OVERVIEW_DRAW_INDEX = -1;
}

Ref<NSString> KRPeopleView::thumbnailSizeKey() const { return "PeopleThumbnailSize"_ns; }

// ---- Model and flags

void KRPeopleView::setModel(KRPeopleModel *model) {
    if (model != _model.get()) _model = model;
}

void KRPeopleView::setShowEmail(bool) {
    _showEmail = false;
    TEXT_PADDING = 0;
}

void KRPeopleView::setStickyView(NSView *view) {
    if (view == _stickyView.get()) return;
    if (_stickyView && _stickyView->superview() == this) _stickyView->removeFromSuperview();
    _stickyView = view;
}

ImageDB *KRPeopleView::imageDB() const { return dynamic_cast<ImageDB *>(_db.get()); }

NewFaceDetector *KRPeopleView::faceDetector() const {
    ImageDB *db = imageDB();
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    return faces ? faces->detector() : nullptr;
}

NSUndoManager *KRPeopleView::undoManager() const {
    NSWindow *w = window();
    return w ? w->undoManager() : nullptr;
}

int32_t KRPeopleView::faceKeyForCellKey(uint32_t cellKey) const {
    KRPersonInfo *person = _model ? _model->personAtIndex(int(cellKey)) : nullptr;
    return person ? person->faceKey : -1;
}

uint32_t KRPeopleView::cellKeyForFaceKey(int32_t faceKey) const {
    return _model ? uint32_t(_model->indexOfPersonWithFaceKey(faceKey)) : uint32_t(-1);
}

CellData *KRPeopleView::cellForKey(uint32_t key) {
    auto it = _keyIndexMap.find(key);
    return it == _keyIndexMap.end() ? nullptr : cellAtIndex(it->second);
}

void KRPeopleView::getPeopleCount(int *count, int *selectionCount) const {
    if (count) *count = cellCount();
    if (selectionCount) *selectionCount = selectedPeopleCount();
}

uint32_t KRPeopleView::firstCellKey() const {
    return _cellDataVector.empty() ? uint32_t(-1) : uint32_t(faceKeyForCellKey(_cellDataVector.front().key));
}

uint32_t KRPeopleView::lastCellKey() const {
    return _cellDataVector.empty() ? uint32_t(-1) : uint32_t(faceKeyForCellKey(_cellDataVector.back().key));
}

// ---- Cells

Ref<KRPeopleModel> KRPeopleView::newPeopleModel() {
    NewFaceDetector *faces = faceDetector();
    Ref<KRPeopleModel> model = faces ? faces->peopleModel(_model.get()) : nullptr;
    if (!model) return nullptr;
    model->setFilterMode(2);
    if (auto *album = dynamic_cast<Album *>(_album.get())) {
        model->setSortOrder(album->sortOrder());
        model->setSortDirection(album->sortDirection());
    }
    return model;
}

namespace {

// The photos of the person's faces into `photos`, each once, in the order
// of its first face (a person may show twice in one photo).
void distinctPhotosOf(const KRPersonInfo &person, KRLibraryStore *db, std::vector<KRPhotoInfo *> &photos) {
    photos.clear();
    for (const KRFaceIdentifier &face : person.faces)
        if (KRPhotoInfo *photo = db ? db->photoForKey(face.imageKey) : nullptr) photos.push_back(photo);
    if (photos.size() < 2) return;
    std::vector<size_t> order(photos.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return photos[a] < photos[b]; });
    std::vector<bool> repeated(photos.size());
    for (size_t i = 1; i < order.size(); ++i) repeated[order[i]] = photos[order[i]] == photos[order[i - 1]];
    size_t kept = 0;
    for (size_t i = 0; i < photos.size(); ++i)
        if (!repeated[i]) photos[kept++] = photos[i];
    photos.resize(kept);
}

}  // namespace

void KRPeopleView::populateCellDataVector(NSRect) {
    Ref<KRPeopleModel> model = newPeopleModel();
    setModel(model.get());
    const int count = model ? model->personCount() : 0;
    // The selection kept across the rebuild, looked up once a cell.
    const std::unordered_set<uint32_t> selected(_selection.begin(), _selection.end());
    std::vector<uint32_t> selection;
    _cellDataVector.reserve(size_t(count));
    _keyIndexMap.reserve(size_t(count));
    KRLibraryStore *db = _db.get();
    // The cells come a few persons at a time: their photos are found first,
    // each photo's object asked for meanwhile, so that filling the cells'
    // lists finds them at hand.
    constexpr int kAhead = 32;
    std::vector<KRPhotoInfo *> photos[kAhead];  // the cells' of a run, reused
    if (db) db->beginTransaction();
    for (int start = 0; start < count; start += kAhead) {
        const int end = std::min(count, start + kAhead);
        for (int i = start; i < end; ++i) {
            distinctPhotosOf(*model->personAtIndex(i), db, photos[i - start]);
            for (KRPhotoInfo *photo : photos[i - start]) SupportPrefetch(photo, sizeof(void *) * 2);
        }
        for (int i = start; i < end; ++i) {
            const KRPersonInfo *person = model->personAtIndex(i);
            CellData cell;
            cell.index = i;
            cell.key = uint32_t(i);
            cell.count = int32_t(person->faces.size());
            cell.photos = std::make_unique<KRPhotoList>();
            cell.photos->appendPhotos(photos[i - start]);
            cell.photos->sortByKind(1, false, 0);
            cell.keyIndex = std::max(0, cell.photos->indexOfKey(person->keyImageKey));
            cell.currentIndex = cell.keyIndex;
            cell.selected = selected.count(cell.key) > 0;
            if (cell.selected) selection.push_back(cell.key);
            _cellDataVector.push_back(std::move(cell));
            _keyIndexMap[uint32_t(i)] = i;
        }
    }
    if (db) db->endTransaction();
    _selection = std::move(selection);
    tellArchiveControllerSelectionChanged();
    if (_flipInfoIsActive && _peopleFlipInfo)
        _peopleFlipInfo->refreshPanelForUpdatedPersonInfo(personWithFaceKey(_peopleFlipInfo->faceKey()));
    showSticky(true);
}

// ---- Layout

NSRect KRPeopleView::calculateLayout(NSRect r) {
    NSView *scroll = enclosingScroll();
    const float visible = scroll ? float(scroll->frame().size.height) : 0;
    const float s = _photoDimension, p = PHOTO_PAD;
    float w = float(r.size.width);
    if (!std::isfinite(w) || w < 0) w = 0;
    w = std::min(w, 1e7f);
    _photoSize = NSMakeSize(s, std::floor(s / 5 * 4));
    _columns = std::max(1, int32_t(std::floor(w / (s + RENDER_PADDING_LEFT + RENDER_PADDING_RIGHT + 2 * p))));
    _horizontalOutset = std::floor((w - float(_columns) * (2 * p + s)) / float(_columns) * 0.5f);
    _cellSize = NSMakeSize(std::max(1.0f, 2 * _horizontalOutset + s),
                           _photoSize.height + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM + 2 * p);
    _leftGutter = std::floor((w - float(_columns) * float(_cellSize.width)) * 0.5f);
    _rows = int32_t((int64_t(cellCount()) + _columns - 1) / _columns);
    if (NSScrollView *sv = enclosingScrollView()) sv->setVerticalLineScroll(0.25 * _cellSize.height);
    r.size.height = std::max(double(visible), double(_rows) * _cellSize.height);
    return r;
}

void KRPeopleView::setFrame(NSRect frame) {
    KRContainerGridView::setFrame(frame);
    showSticky(true);
}

NSRect KRPeopleView::photoRectFromCellRect(NSRect c) const {
    NSRect r = c;
    r.origin.x += _horizontalOutset;
    r.size.width -= 2 * _horizontalOutset;
    r.origin.y += PHOTO_PAD + RENDER_PADDING_TOP;
    r.size.height -= 2 * PHOTO_PAD + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM;
    r.size.height -= TEXT_PADDING;
    return r;
}

NSRect KRPeopleView::dragHitRectFromCellRect(NSRect c) const {
    NSRect r = photoRectFromCellRect(c);
    r.origin.x -= 10;
    r.origin.y -= 10;
    r.size.width += 20;
    r.size.height += 10 + 33;
    return r;
}

NSRect KRPeopleView::flipInfoRectForCellRect(NSRect c) const {
    const NSRect p = photoRectFromCellRect(c);
    const NSRect outer = NSMakeRect(p.origin.x - RENDER_PADDING_LEFT, p.origin.y - RENDER_PADDING_TOP,
                                    p.size.width + RENDER_PADDING_LEFT + RENDER_PADDING_RIGHT,
                                    p.size.height + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM);
    const NSSize b = _infoBadgeSize;
    return NSMakeRect(NSMaxX(outer) - 23 - b.width, NSMaxY(outer) - 22 - b.height, b.width, b.height);
}

// ---- Texts

Ref<NSString> KRPeopleView::metaStringForCell(const CellData *cell, int32_t field, bool shortFormat, bool, bool,
                                              bool *isUntitled) const {
    if (isUntitled) *isUntitled = false;
    KRPersonInfo *person = cell && _model ? _model->personAtIndex(int(cell->key)) : nullptr;
    auto orUnknown = [&](const Ref<NSString> &value, const char *unknown) {
        if (!StringUtil::isEmptyText(value)) return value;
        if (isUntitled) *isUntitled = true;
        return localized(unknown);
    };
    switch (field) {
    case 1: return orUnknown(person ? person->name : nullptr, "UnknownPerson");
    case 2: return orUnknown(person ? person->email : nullptr, "UnknownEmail");
    case 3: {
        Ref<NSString> range = dateRangeStringForCell(cell, false, shortFormat);
        return range ? range : NSString::string();
    }
    default: return NSString::string();
    }
}

NSRect KRPeopleView::metaRectForCell(const CellData *, int32_t, NSRect cellRect, int32_t field) const {
    const NSRect p = photoRectFromCellRect(cellRect);
    const CGFloat c = _centerTextAttributesHeight, d = _dateTextAttributesHeight;
    NSRect result = NSZeroRect;
    if (field == 1 || field == 0) result = NSMakeRect(p.origin.x, NSMaxY(p) + 1, p.size.width, c);
    if (_showEmail && (field == 2 || field == 0)) {
        const NSRect email = NSMakeRect(p.origin.x, NSMaxY(p) + 2 * c - 19, p.size.width, c);
        result = field == 0 ? NSUnionRect(result, email) : email;
    }
    if (field == 3 || field == 0) {
        NSRect date = NSMakeRect(p.origin.x, NSMaxY(p) + c + (_showEmail ? c : 0) + d - 18, p.size.width, d);
        date = NSInsetRect(date, 2, 0);
        result = field == 0 ? NSUnionRect(result, date) : date;
    }
    return result;
}

Ref<NSString> KRPeopleView::scrollHudLabelForCellData(const CellData *cell) const {
    bool untitled = false;
    Ref<NSString> name = metaStringForCell(cell, 1, false, false, false, &untitled);
    return untitled ? NSString::string() : name;
}

bool KRPeopleView::shouldDrawSquareForPhoto(KRPhotoInfo *, bool isHover) const {
    return !isHover || !PreferenceKeys::optionKeyDown();
}

// ---- Render cache keys: one tile per face

uint64_t KRPeopleView::renderCacheKeyForPhotoKey(uint32_t photoKey, int32_t faceIndex) {
    return (uint64_t(uint32_t(faceIndex)) << 32) | photoKey;
}

uint64_t KRPeopleView::renderCacheKeyForPhoto(KRPhotoInfo *photo, int32_t faceIndex) const {
    return photo ? renderCacheKeyForPhotoKey(photo->key(), faceIndex) : 0;
}

uint64_t KRPeopleView::renderCacheKeyForPhoto(KRPhotoInfo *photo, const CellData *cell) const {
    if (!photo || !cell || !_model) return 0;
    return renderCacheKeyForPhoto(photo, _model->faceIndexForPhotoKey(photo->key(), int(cell->key)));
}

void KRPeopleView::uncacheRendersForPhotoKey(uint32_t photoKey) {
    NewFaceDetector *faces = faceDetector();
    Ref<NSMutableIndexSet> indices = faces ? faces->faceIndicesForImageKey(photoKey, true) : nullptr;
    if (!indices) return;
    for (NSUInteger index : *indices) renderCache()->remove(renderCacheKeyForPhotoKey(photoKey, int32_t(index)));
}

// ---- Announcements

void KRPeopleView::faceDataChanged(ImageDB *db, const Ref<NSIndexSet> &imageKeys, const Ref<NSIndexSet> &faceKeys) {
    if (!db || db != imageDB()) return;
    if (auto *people = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleAlbumKey))) people->scheduleRefiltering(nullptr);
    if (imageKeys) {
        NewFaceDetector *faces = faceDetector();
        for (NSUInteger key : *imageKeys) {
            Ref<NSMutableIndexSet> indices = faces ? faces->faceIndicesForImageKey(uint32_t(key), false) : nullptr;
            if (!indices) continue;
            for (NSUInteger index : *indices)
                renderCache()->remove(renderCacheKeyForPhotoKey(uint32_t(key), int32_t(index)));
        }
        setNeedsRelayout(true);
    }
    if (faceKeys) setNeedsRelayout(true);
    if (_active && !_flipInfoIsActive) {
        handleDoneWithChanges(nullptr);
        if (ArchiveControllerHost *host = ArchiveControllerGetHost())
            if (KRViewController *display = host->currentDisplay()) display->updateStatus();
    }
}

void KRPeopleView::faceCorrelationChanged() {
    setNeedsRelayout(true);
    if (_active) handleDoneWithChanges(nullptr);
}

void KRPeopleView::preferencesChanged() {
    const bool flag = PreferenceKeys::flagWithKey("ShowPersonEmail"_ns, false);
    if (flag == _showEmail) return;
    setShowEmail(flag);
    faceCorrelationChanged();
}

// ---- Installation, menus, keys

void KRPeopleView::viewWasInstalled() {
    KRContainerGridView::viewWasInstalled();
    if (ArchiveControllerHost *host = ArchiveControllerGetHost()) host->updateSliderForCurrentDisplay();
}

void KRPeopleView::viewWasRemoved() {
    if (_flipInfoIsActive) closeFlipInfo();
    KRContainerGridView::viewWasRemoved();
}

bool KRPeopleView::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    if (item->action() == SEL("mergePeople:")) return _selection.size() >= 2;
    return KRContainerGridView::validateMenuItem(item);
}

void KRPeopleView::keyDown(NSEvent *event) {
    Ref<NSString> chars = event ? event->characters() : nullptr;
    if (chars && chars->length() > 0 && chars->characterAtIndex(0) == 'x' && !(event->modifierFlags() & kModifierMask)) {
        dissociateHoveredFace(id(this));
        return;
    }
    KRContainerGridView::keyDown(event);
}

void KRPeopleView::toggleFlip() {
    if (_flipInfoIsActive)
        closeFlipInfo();
    else
        showFlipInfoForCell(dayForSelectionAtIndex(0));
}

// ---- The sticky note of an empty board

void KRPeopleView::showSticky(bool show) {
    show = show && cellCount() == 0 && _album;
    if (!show) {
        if (_stickyView && _stickyView->superview()) _stickyView->removeFromSuperview();
        return;
    }
    if (!_stickyView) {
        Ref<NSImage> note = NSImage::imageNamed("people-corkSticky.tiff"_ns);
        const NSSize size = note ? note->size() : NSMakeSize(600, 400);
        Ref<NSView> view = makeRef<NSView>(NSMakeRect(0, 0, size.width, size.height));
        view->setWantsLayer(true);
        if (CALayer *layer = view->layer()) {
            if (note) layer->setContents(id(note));
            const NSRect b = view->bounds();
            Ref<CATextLayer> text = makeRef<CATextLayer>();
            text->setString(id(localized("PeopleCorkStickyText")));
            text->setFont(id(localized("PeopleCorkStickyFont")));
            text->setFontSize(localized("PeopleCorkStickyFontSize")->floatValue());
            text->setWrapped(true);
            CGColorRef black = CGColorCreateGenericGray(0, 1);
            text->setForegroundColor(black);
            text->setFrame(NSInsetRect(NSMakeRect(b.origin.x, b.origin.y, b.size.width - 180, b.size.height), 50, 50));
            text->setAffineTransform(CGAffineTransformMakeRotation(0.12042772));
            layer->addSublayer(text);
            Ref<CATextLayer> button = makeRef<CATextLayer>();
            Ref<NSString> title = localized("FaceNamingNameButtonTitle");
            Ref<NSDictionary> attributes = NSDictionary::dictionaryWithObject(
                id(NSFont::fontWithName("LucidaGrande-Bold"_ns, 13)), id(NSFontAttributeName.str()));
            const CGFloat tw = NSAttributedString::attributedStringWithString(title, attributes)->size().width;
            button->setString(id(title));
            button->setFont(id("LucidaGrande-Bold"_ns));
            button->setFontSize(13);
            button->setAlignmentMode("center"_ns);
            button->setWrapped(true);
            CGColorRef white = CGColorCreateGenericGray(1, 1);
            button->setForegroundColor(white);
            CGColorRelease(white);
            button->setShadowColor(black);
            button->setShadowOffset(CGSizeMake(0, -2));
            button->setShadowOpacity(1);
            button->setShadowRadius(3);
            CGColorRelease(black);
            button->setFrame(NSMakeRect(b.origin.x + 538 - tw / 2, b.origin.y + 25, tw, 70));
            layer->addSublayer(button);
        }
        _stickyView = view;
    }
    const NSRect b = bounds(), f = _stickyView->frame();
    _stickyView->setFrameOrigin(NSMakePoint(std::floor(NSMidX(b) - f.size.width / 2),
                                            std::floor(NSMidY(b) - f.size.height / 2)));
    if (!_stickyView->superview()) addSubview(_stickyView);
}
