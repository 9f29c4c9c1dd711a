// PhotoViewer album contents: the current album turned into cells (event
// headers, year, month and day headers, photos, the faces-like-this
// section), the selection carried across the reset, the album switches, and
// the loading feedback.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/views/KRNimboHeaderView.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "DB/OldArchiveRecords.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoPrefetch.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "ui/hud/widgets/StickyHeader.h"

#include "Utils/KRInvoker.h"
#include "Utils/StringUtil.h"
#include "Utils/PhotoDate.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

namespace {
constexpr uint64_t kLibraryViewMask = 0x07610603;

// What the old cells had selected, by model key.
struct SavedSelection {
    std::set<Key> photos, events, dates;
    Key anchor = 0;
};

bool isKindOfClassNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

// The photo shown in place of a selected cell the reset hides: the cell
// itself or the next one holding a photo that stays shown.
KRPhotoInfo *forwardPhoto(const std::vector<ViewStruct> &cells, size_t i, bool hiddenShown, bool rollsLoose) {
    if (hiddenShown) return cells[i].photo;
    while (true) {
        const ViewStruct &cell = cells[i];
        bool staysHidden = false;
        if (cell.kind & kViewStructPhoto) {
            KRPhotoInfo *p = cell.photo;
            if (p && p->isUserHidden()) {
                KRRoll *roll = p->roll();
                staysHidden = !rollsLoose || !(roll && roll->showHiddenPhotos());
            }
        }
        bool movesOn = !(cell.kind & kViewStructPhoto) || staysHidden;
        if (!movesOn || i + 1 >= cells.size()) return (cell.kind & kViewStructPhoto) && !staysHidden ? cell.photo : nullptr;
        ++i;
    }
}

// The library's events by key, searched in its key-ordered list: the reset
// asks for each event of the album in turn, and one contiguous list keeps
// those searches in the cache where the event map's nodes miss it.
class EventsByKey {
public:
    explicit EventsByKey(ImageDB *library) : mEvents(library->rollsInKeyOrder()) {}
    KRRoll *operator()(Key key) const {
        auto it = std::lower_bound(mEvents->begin(), mEvents->end(), key,
                                   [](const std::pair<uint32_t, KRRoll *> &e, Key k) { return e.first < k; });
        return it != mEvents->end() && it->first == key ? it->second : nullptr;
    }

private:
    std::shared_ptr<const ImageDB::RollOrder> mEvents;
};
}  // namespace

// An album of the photo browser that shows nothing gives way to the events
// album: an event's detail album (but that of a single empty event, which
// stays to be filled) or the events album itself, while no publishing is
// under way and the events, shown loose, counted none.
bool PhotoViewer::fallsBackToEventsAlbum(Album *album, uint32_t eventCount) {
    auto *display = mArchiveController ? dynamic_cast<PhotoDisplay *>(mArchiveController->currentDisplay()) : nullptr;
    ImageDB *library = album ? album->imageDB() : nullptr;
    if (!display || display->photoViewer() != this || !library) return false;
    if (album->isDetailAlbum(false)) {
        auto *albums = library->document() ? dynamic_cast<AlbumMgr *>(library->document()->albumMgr()) : nullptr;
        Ref<DBKeyMgr> events = albums ? albums->eventKeysInDetailAlbum(album) : nullptr;
        KRRoll *only = events && events->count() == 1 ? library->rollForKey(events->keyAtIndex(0)) : nullptr;
        if (only && only->isEmptyRoll()) return false;
    }
    Album *represented = album->representedAlbum();
    const bool eventsShown = album->isDetailAlbum(true) || album->key() == kEventsAlbumKey ||
                             (represented && represented->key() == kEventsAlbumKey);
    return !library->isTransactionPublish() && album->key() != kNoEventsAlbumKey && album->visibleCount() == 0 &&
           (!_rollsVisible(false) || eventCount == 0) && eventsShown && !isKindOfClassNamed(album, "ImportAlbum");
}

bool PhotoViewer::_rollsVisible(bool strict) {
    if (isDetailView()) return false;
    if (strict) return mgViewState & kPVShowRolls;
    return (mgViewState & kPVShowRolls) || (mCurrentAlbum && mCurrentAlbum->isDetailAlbum(true));
}

void PhotoViewer::showRolls(bool *rollsShown, bool *showInvisible, bool *showingLibrary) {
    if (rollsShown) *rollsShown = mgViewState & kPVShowRolls;
    if (showInvisible) *showInvisible = mCurrentAlbum && mCurrentAlbum->isInGroup(kTrashGroup);
    if (showingLibrary) {
        Album *represented = mCurrentAlbum ? mCurrentAlbum->representedAlbum() : nullptr;
        *showingLibrary = represented && represented->isInGroup(kLibraryViewMask);
    }
}

void PhotoViewer::resetAlbum() {
    if (_eaAnimating) return;
    Album *album = mCurrentAlbum.get();
    ImageDB *library = album ? album->imageDB() : mgCurrentDB.get();
    Album *flagged = library ? dynamic_cast<Album *>(library->albumForKey(kShelfAlbumKey)) : nullptr;
    if (!album) return;
    updateInlineCaptionEditor(nullptr);

    Album *represented = album->representedAlbum();
    const bool honorRolls = album->sortHonorRolls() != 0 || album->isDetailAlbum(true);
    const bool trash = album->isInGroup(kTrashGroup);
    const bool libraryShown = represented && represented->isInGroup(kLibraryViewMask);
    const bool dateGrouping = album->sortOrder() == 1 && !honorRolls && (mgViewState & kPVShowDates) && libraryShown;
    const bool hiddenShown = userHiddenVisible();
    const bool importedShown = mgViewState & kPVShowImported;
    _placesCityCount = 0;
    album->photoViewerLoadHook();
    if (library != mgCurrentDB.get()) setDB(library);

    if (library) library->beginTransaction();
    std::vector<Key> keys = album->sortedPhotoKeys();
    mCenterZoomIndex = mCenterZoomLowIndex = kNoCell;

    uint32_t firstSelectedPhoto = kNoCell, firstSelectedHeader = kNoCell;
    bool anchorMet = false;
    uint32_t eventCount = 0;
    {
        RebuildLock hold(this);
        const bool rollsStrict = _rollsVisible(true), rollsLoose = _rollsVisible(false);

        SavedSelection saved;
        for (size_t i = 0; i < msPhotos.size(); ++i) {
            ViewStruct &cell = msPhotos[i];
            if (cell.image) CGImageRelease(cell.image);
            cell.image = nullptr;
            if ((cell.state & (kViewStateSelected | kViewStateDropTarget)) != kViewStateSelected) continue;
            if (cell.kind & kViewStructPhoto) {
                if (KRPhotoInfo *p = forwardPhoto(msPhotos, i, hiddenShown, rollsLoose)) saved.photos.insert(p->key());
            } else if (cell.kind & kViewStructRoll) {
                saved.events.insert(cell.key);
                if (KRRoll *roll = library ? library->rollForKey(cell.key) : nullptr)
                    for (int32_t j = 0; j < roll->count(); ++j)
                        if (KRPhotoInfo *p = roll->photoAtIndex(j)) saved.photos.insert(p->key());
            } else if (cell.kind & kViewStructDateHeaderMask) {
                saved.dates.insert(cell.key);
            }
        }
        if (mSelectionAnchor < msPhotos.size() && (msPhotos[mSelectionAnchor].kind & kViewStructPhoto))
            if (KRPhotoInfo *p = forwardPhoto(msPhotos, mSelectionAnchor, hiddenShown, rollsLoose))
                saved.anchor = p->key();

        if (!mCurrentSelection) mCurrentSelection = new UnsignedLongSet();
        mCurrentSelection->removeAll();
        releaseCells();
        if (!library) return;

        bool descending = false;
        if (!keys.empty() && dateGrouping) {
            KRPhotoInfo *firstPhoto = library->photoForKey(keys.front());
            KRPhotoInfo *lastPhoto = library->photoForKey(keys.back());
            int32_t y1 = 0, y2 = 0;
            if (firstPhoto) PhotoDateGetYearMonthDay(firstPhoto->photoDate(), &y1, nullptr, nullptr);
            if (lastPhoto) PhotoDateGetYearMonthDay(lastPhoto->photoDate(), &y2, nullptr, nullptr);
            descending = y1 > y2;
        }
        double boundary = descending ? DBL_MAX : -DBL_MAX;
        if (_stickyHeaders) _stickyHeaders->removeAllHeaders();

        std::vector<ViewStruct> cells;
        // Room for a header a roll besides the photos: the cells are not moved as they grow.
        cells.reserve(keys.size() + (honorRolls ? library->rollCount() : 0));
        Key prevEvent = kNoCell;
        uint32_t sectionSkip = 0, sectionStart = 0;
        int32_t prevY = -1, prevM = -1, prevD = -1;
        uint32_t yearHeader = kNoCell, monthHeader = kNoCell, dayHeader = kNoCell;
        uint32_t dayKey = 0;
        Key prevStack = 0;
        bool stackOpen = false;
        KRPhotoInfo *stackKeyPhoto = nullptr;
        (void)sectionStart;

        auto selectHeader = [&](ViewStruct &header, uint32_t index) {
            header.state |= kViewStateSelected;
            mCurrentSelection->add(index);
            if (firstSelectedHeader == kNoCell) firstSelectedHeader = index;
        };
        // Steps shared by the photos and the faces-like-this section.
        auto addPhotoRecord = [&](KRPhotoInfo *p, ViewStruct rec) {
            uint32_t i = uint32_t(cells.size());
            rec.kind = kViewStructPhoto;
            p->retain();
            rec.photo = p;
            setViewerIndexForPhoto(i, p);
            if (saved.photos.count(p->key())) {
                rec.state |= kViewStateSelected;
                mCurrentSelection->add(i);
                if (firstSelectedPhoto == kNoCell) firstSelectedPhoto = i;
            }
            if (saved.anchor && saved.anchor == p->key()) {
                mSelectionAnchor = i;
                saved.anchor = 0;
                anchorMet = true;
            }
            if (flagged && flagged->hasPhoto(p->key())) rec.state |= kViewStateFlagged;
            Key s = p->stackKey();
            rec.stackKey = s;
            if (s) {
                if (s != prevStack) {
                    stackOpen = album->isStackOpenForKey(s);
                    KRStack *stack = p->stack();
                    stackKeyPhoto = stack ? stack->keyPhoto() : nullptr;
                    prevStack = s;
                }
                rec.stackOpen = stackOpen;
                KRStack *stack = p->stack();
                int32_t position = stack ? stack->indexOf(p) : -1;
                rec.stackPosition = position < 0 ? 0 : uint32_t(position);
                rec.stackKeyPhoto = p == stackKeyPhoto;
                if (!rec.stackOpen && !rec.stackKeyPhoto) ++sectionSkip;
            }
            aspectForPhoto(p, &rec.aspect, &rec.inverseAspect);
            bool hiddenStays = false;
            if (!hiddenShown && p->isUserHidden()) {
                KRRoll *roll = p->roll();
                hiddenStays = !(rollsLoose && roll && roll->showHiddenPhotos());
            }
            if (!p->isVisible() || (libraryShown && !p->showInLibrary()) || hiddenStays)
                ++sectionSkip;
            else if (!importedShown && p->alreadyImported())
                ++sectionSkip;
            rec.ordinal = i - std::min(i, sectionSkip);
            rec.image = nullptr;
            rec.drawMarker = 0;
            cells.push_back(rec);
        };

        const EventsByKey eventForKey(library);
        for (size_t at = 0; at < keys.size(); ++at) {
            KRPrefetchPhotosAhead(keys.size(), at, [&](size_t j) { return library->photoForKey(keys[j]); });
            KRPhotoInfo *p = library->photoForKey(keys[at]);
            if (!KRPhotoInfo::isValid(p)) continue;
            if (libraryShown && !p->showInLibrary()) continue;
            if (!importedShown && p->alreadyImported()) continue;
            ViewStruct rec;
            if (honorRolls) {
                Key e = p->eventKey();
                if (e != prevEvent) {
                    KRRoll *roll = eventForKey(e);
                    // Walks the event's photos: asked only for a header whose first photo is not visible.
                    auto hasHidden = [&] { return !hiddenShown && roll && roll->hiddenVisibleCount() > 0; };
                    if (!rollsStrict) {
                        prevEvent = e;
                        ++eventCount;
                    } else if (p->isVisible() || hasHidden()) {
                        ViewStruct header;
                        header.kind = kViewStructRoll;
                        header.key = e;
                        uint32_t i = uint32_t(cells.size());
                        prevEvent = e;
                        if (saved.events.count(e)) selectHeader(header, i);
                        if (roll) setViewerIndexForRoll(i, roll);
                        ++eventCount;
                        header.ordinal = 0;
                        sectionStart = i;
                        sectionSkip = i;  // ordinals count from the header
                        cells.push_back(header);
                        rec = ViewStruct();
                    }
                }
                rec.key = e;
            }
            if (!hiddenShown && p->isUserHidden()) {
                KRRoll *roll = p->roll();
                if (!(rollsLoose && roll && roll->showHiddenPhotos())) continue;
            }
            if (!p->isVisible() && !trash) continue;
            if (dateGrouping && p->isVisible()) {
                double d = p->photoDate();
                if ((!descending && d >= boundary) || (descending && d <= boundary)) {
                    int32_t Y = 0, M = 0, D = 0;
                    PhotoDateGetYearMonthDay(d, &Y, &M, &D);
                    if (Y != prevY || M != prevM || D != prevD) {
                        auto addDate = [&](uint16_t kind, uint32_t dkey, int32_t m, int32_t dd) {
                            ViewStruct header;
                            header.kind = kind;
                            header.key = dkey;
                            if (album->isYearOpen(Y, m, dd)) header.state |= kViewStateOpen;
                            uint32_t i = uint32_t(cells.size());
                            if (saved.dates.count(dkey)) selectHeader(header, i);
                            cells.push_back(header);
                            return i;
                        };
                        if (Y != prevY) yearHeader = addDate(kViewStructYear, uint32_t(Y) * 1024, 0, 0);
                        if (Y != prevY || M != prevM)
                            monthHeader = addDate(kViewStructMonth, uint32_t(Y) * 1024 + uint32_t(M) * 64, M, 0);
                        dayKey = uint32_t(Y) * 1024 + uint32_t(M) * 64 + uint32_t(D);
                        dayHeader = addDate(kViewStructDay, dayKey, M, D);
                        prevY = Y, prevM = M, prevD = D;
                        PhotoDate start = PhotoDateFromYearMonthDay(Y, M, D);
                        boundary = descending ? start : PhotoDateFromYearMonthDay(Y, M, D + 1);
                    }
                }
                rec.key = dayKey;
                for (uint32_t h : {yearHeader, monthHeader, dayHeader})
                    if (h < cells.size()) ++cells[h].count;
            }
            addPhotoRecord(p, rec);
        }
        library->endTransaction();

        // The faces-like-this section of a person's page.
        ViewStruct facesHeader;
        std::vector<std::pair<KRPhotoInfo *, uint32_t>> sectionFaces;
        if (facesLikeThisSection(uint32_t(cells.size()), sectionSkip, &facesHeader, &sectionFaces)) {
            cells.push_back(facesHeader);
            for (const auto &[p, j] : sectionFaces) {
                ViewStruct rec;
                rec.key = j;
                addPhotoRecord(p, rec);
            }
        }

        msPhotos = std::move(cells);
        setCellCount(uint32_t(msPhotos.size()));
        mHoverImageIndex = kNoCell;
    }
    rebuildView();
    if (mArchiveController) KRInvoker::performAfterTimerDelay(0.2, self())->call(&PhotoViewer::selectionChanged);

    bool importAlbum = isKindOfClassNamed(album, "ImportAlbum");
    if (mDefeatKeepSelectionVisible <= 0 && !importAlbum) {
        if (firstSelectedPhoto != kNoCell && msPhotos[firstSelectedPhoto].imageRect.origin.x >= 0) {
            if (represented) represented->setKeyOfFirstVisibleImage(kNoCell);
            album->setKeyOfFirstVisibleImage(kNoCell);
            _scrollSelectionIntoView();
        } else if (firstSelectedHeader != kNoCell) {
            _scrollSelectionIntoView();
        } else if (mResetAllowedToTopScroll) {
            scrollPoint(NSZeroPoint);
        }
    }
    if (!anchorMet) mSelectionAnchor = kNoCell;
    callUpdateStatus();
    setNeedsDisplay(true);
    if (library && fallsBackToEventsAlbum(album, eventCount))
        if (DBDocument *document = library->document())
            if (auto *albums = dynamic_cast<AlbumMgr *>(document->albumMgr())) {
                Ref<Album> events = albums->eventsAlbum();
                Ref<DBDocument> held(document);
                KRPerformOnMainThread([held, events] { held->setCurrentAlbum(events.get()); }, false);
            }
    // A detail window whose album shows nothing goes away.
    if (isDetailView() && album->visibleCount() == 0)
        if (NSWindow *w = window()) w->orderOut(nullptr);
}

void PhotoViewer::currentAlbumWillSwitch(NSNotification *) {
    if (mCurrentAlbum) {
        uint32_t first = kNoCell, last = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, false);
        while (first < msCellCount && (msPhotos[first].kind & kViewStructDateHeaderMask)) ++first;
        if (first < msCellCount && last != kNoCell) {
            const ViewStruct &cell = msPhotos[first];
            mCurrentAlbum->setKeyOfFirstVisibleImage(cell.photo ? cell.photo->key() : cell.key);
        }
    }
    mResetSelection = true;
}

void PhotoViewer::_checkPhotoListForUpdate(const KRPhotoList *photos, bool reset) {
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, NSInsetRect(visibleRect(), 0, -50), &first, &last, this, false);
    if (first == kNoCell || last == kNoCell || !photos) return;
    for (int32_t j = 0; j < photos->count(); ++j) {
        KRPhotoInfo *p = photos->photoAtIndex(j);
        if (!p) continue;
        uint32_t i = indexWithImageRecKey(p->key());
        if (i != kNoCell && i >= first && i <= last) {
            if (reset) resetAlbum();
            else setNeedsDisplay(true);
            return;
        }
    }
}

// ---- Loading feedback

namespace {
Ref<NSDictionary> loadingAttributes() {
    return NSDictionary::dictionaryWithObjectsAndKeys(id(NSFont::boldSystemFontOfSize(14)), id(NSString::stringWithUTF8String("NSFont")),
                                                      id(NSColor::blackColor()), id(NSString::stringWithUTF8String("NSColor")));
}
}  // namespace

void PhotoViewer::setLoadingString(const Ref<NSString> &text) {
    mLoadingString = nullptr;
    if (text) mLoadingString = NSAttributedString::attributedStringWithString(text, loadingAttributes());
    if (!text) {
        if (mLoadingProgress) {
            mLoadingProgress->stopAnimation(nullptr);
            mLoadingProgress->removeFromSuperview();
            mLoadingProgress = nullptr;
        }
        mLastScrollPosition = -100;
        mForceHighResDraw = true;
        return;
    }
    if (!mLoadingProgress) {
        mLoadingProgress = makeRef<NSProgressIndicator>(_progressRect());
        mLoadingProgress->setStyle(NSProgressIndicatorSpinningStyle);
        mLoadingProgress->setBezeled(false);
        mLoadingProgress->setControlSize(NSSmallControlSize);
        addSubview(mLoadingProgress);
        mLoadingProgress->startAnimation(nullptr);
    }
    display();
}

Ref<NSAttributedString> PhotoViewer::_loadingString() {
    static const Ref<NSAttributedString> text = NSAttributedString::attributedStringWithString(
        StringUtil::localizedString(NSString::stringWithUTF8String("LoadingLibrary")), loadingAttributes());
    return text;
}

NSRect PhotoViewer::_progressRect() {
    NSRect v = visibleRect();
    float w = mLoadingString ? float(mLoadingString->size().width) : 0;
    return KRFloorRect(NSMakeRect(NSMidX(v) + w / 2 + 25, NSMidY(v), 16, 16));
}

void PhotoViewer::_drawLoadingFeedback() {
    NSColor::whiteColor()->set();
    NSRectFill(bounds());
    NSRect v = visibleRect();
    float w = mLoadingString ? float(mLoadingString->size().width) : 0;
    NSPoint at = NSMakePoint(NSMidX(v) - w / 2, NSMidY(v));
    if (mLoadingProgress) at.x += mLoadingProgress->frame().size.width / 2 - 12;
    if (mLoadingString) mLoadingString->drawAtPoint(KRFloorPoint(at));
    if (mLoadingProgress) mLoadingProgress->setFrame(_progressRect());
}

// ---- Upload progress in the web album header

namespace {

KRNimboHeaderView *webAlbumHeader(NSView *view) { return kr_cast<KRNimboHeaderView>(static_cast<NSObject *>(view)); }

// The album a progress message is about: a thread message's or a dictionary's target.
Album *progressTarget(const id &message) {
    id target;
    if (auto *sent = kr_cast<DVMessage>(message.get()))
        target = sent->valueForKey(Album::kAlbumTargetKey);
    else if (auto *summary = kr_cast<NSDictionary>(message.get()))
        target = summary->objectForKey(Album::kAlbumTargetKey);
    return kr_cast<Album>(target.get());
}

}  // namespace

PhotoViewer::AlbumProgressSubscription::AlbumProgressSubscription(PhotoViewer *owner) : view(owner) {
    DVThread::mainThread()->addSubscriber(
        owner, [owner](const Ref<DVMessage> &m) { owner->_albumProgressMsg(id(m)); }, Album::messageCategory(),
        Album::kAlbumProgressUpdateTask);
}

PhotoViewer::AlbumProgressSubscription::~AlbumProgressSubscription() {
    DVThread::mainThread()->removeSubscriber(view, Album::messageCategory(), Album::kAlbumProgressUpdateTask);
}

void PhotoViewer::_createAlbumProgress() {
    if (KRNimboHeaderView *header = webAlbumHeader(_nimboHeaderView.get())) header->showAlbumProgress();
}

void PhotoViewer::_removeAlbumProgress() {
    if (KRNimboHeaderView *header = webAlbumHeader(_nimboHeaderView.get())) header->hideAlbumProgress();
}

void PhotoViewer::updateAlbumProgress() {
    if (KRNimboHeaderView *header = webAlbumHeader(_nimboHeaderView.get())) header->updateAlbumProgress();
}

void PhotoViewer::_albumProgressMsg(const id &message) {
    Album *target = progressTarget(message);
    if (target && mCurrentAlbum && target->representedAlbum() == mCurrentAlbum->representedAlbum())
        updateAlbumProgress();
}
