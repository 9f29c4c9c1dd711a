#include "Browser/views/FilterController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/controls/OurSplitView.h"

KR_DEFINE_CLASS(FilterController, NSObject)
KR_DEFINE_CLASS(FilterView, NSView)
KR_DEFINE_CLASS(FilterSourceSelectorView, NSView)
KR_DEFINE_CLASS(FilterCriteriaSelectorView, NSView)

namespace {
// The six criteria of a bar made without a list, in their order.
constexpr const char *kStandardCriteria[] = {"PersonFilterCriteriaModel", "PlaceFilterCriteriaModel",
                                             "DateFilterCriteriaModel",   "KeywordFilterCriteriaModel",
                                             "RatingFilterCriteriaModel", "TextFilterCriteriaModel"};

// Criteria key to the class of its view, from the generic key down.
struct KeyToView {
    const char *const *key;
    const char *viewClass;
};
constexpr KeyToView kViewClasses[] = {
    {&kGenericFilterCriteriaKey, "FilterCriteriaView"}, {&kPersonFilterCriteriaKey, "PersonFilterCriteriaView"},
    {&kPlaceFilterCriteriaKey, "PlaceFilterCriteriaView"}, {&kDateFilterCriteriaKey, "DateFilterCriteriaView"},
    {&kKeywordFilterCriteriaKey, "KeywordFilterCriteriaView"}, {&kTextFilterCriteriaKey, "TextFilterCriteriaView"},
    {&kRatingFilterCriteriaKey, "RatingFilterCriteriaView"},
};

std::string keyString(const Ref<NSString> &key) { return key ? key->UTF8String() : std::string(); }
}  // namespace

FilterController::~FilterController() {
    // The views keep unretained pointers to their models; let them go first.
    _filterCriteriaViews.clear();
    _filterCriteriaModels.clear();
}

Ref<FilterController> FilterController::initWithCurrentAlbum(Album *current, Album *allAlbum,
                                                             const std::vector<NSClass *> *withCriteria) {
    auto c = makeRef<FilterController>();
    c->setup();
    c->_currentAlbum = current;
    c->_allAlbum = allAlbum;
    c->_loadCriteria(withCriteria);
    return c;
}

void FilterController::setup() {
    _filteringOnAll = false;
    _filterCriteriaKeys.clear();
    _filterCriteriaModels.clear();
    _filterCriteriaViews.clear();
}

void FilterController::_loadCriteria(const std::vector<NSClass *> *criteria) {
    setup();
    if (criteria) {
        for (NSClass *cls : *criteria) _loadCriteriaModelClass(cls);
    } else {
        for (const char *name : kStandardCriteria) _loadCriteriaModelClass(NSClassFromString(name));
    }
    _activeCriteriaViewKey = _filterCriteriaKeys.empty() ? Ref<NSString>() : _filterCriteriaKeys.front();
}

void FilterController::_loadCriteriaModelClass(NSClass *cls) {
    if (!cls || !cls->isSubclassOfClass(FilterCriteriaModel::classObject())) return;
    Ref<FilterCriteriaModel> model = kr_cast<FilterCriteriaModel>(cls->createInstance());
    if (!model) return;
    model->initWithController(this);
    Ref<NSString> key = model->key();
    _filterCriteriaKeys.push_back(key);
    _filterCriteriaModels[keyString(key)] = model;
}

NSClass *FilterController::_viewClassForKey(const Ref<NSString> &key) {
    std::string k = keyString(key);
    for (const KeyToView &entry : kViewClasses) {
        if (k != *entry.key) continue;
        NSClass *cls = NSClassFromString(entry.viewClass);
        if (cls && cls->isSubclassOfClass(FilterCriteriaView::classObject())) return cls;
        break;
    }
    return FilterCriteriaView::classObject();
}

FilterCriteriaView *FilterController::_loadCriteriaViewClass(NSClass *cls, const Ref<NSString> &key) {
    Ref<FilterCriteriaView> view = kr_cast<FilterCriteriaView>(cls->createInstance());
    if (!view) view = makeRef<FilterCriteriaView>();
    view->initWithController(this, modelForKey(key));
    _filterCriteriaViews[keyString(key)] = view;
    return view.get();
}

FilterCriteriaModel *FilterController::modelForKey(const Ref<NSString> &key) const {
    auto it = _filterCriteriaModels.find(keyString(key));
    return it == _filterCriteriaModels.end() ? nullptr : it->second.get();
}

FilterCriteriaView *FilterController::viewForKey(const Ref<NSString> &key) {
    if (!key) return nullptr;
    auto it = _filterCriteriaViews.find(keyString(key));
    if (it != _filterCriteriaViews.end()) return it->second.get();
    return _loadCriteriaViewClass(_viewClassForKey(key), key);
}

void FilterController::_modelChangedForKey(const Ref<NSString> &key) {
    auto it = _filterCriteriaViews.find(keyString(key));
    if (it != _filterCriteriaViews.end()) it->second->modelChanged();
}

void FilterController::focusForPhotoList(KRPhotoList *photos) {
    for (auto &[k, model] : _filterCriteriaModels) {
        Ref<FilterCriteriaModel> keep = model;
        keep->focusForPhotoList(photos);
        _modelChangedForKey(keep->key());
    }
}

void FilterController::unfocus() {
    for (auto &[k, model] : _filterCriteriaModels) {
        model->setPhotoFocused(false);
        _modelChangedForKey(model->key());
    }
}

void FilterController::updateWithFilters(const id &filters) {
    for (auto &[k, model] : _filterCriteriaModels) model->updateWithFilters(filters);
}

Ref<NSArray> FilterController::filtersForCurrentState() {
    Ref<NSMutableArray> all = NSMutableArray::array();
    for (auto &[k, model] : _filterCriteriaModels) {
        Ref<NSArray> some = model->filtersForCurrentState();
        if (some) all->addObjectsFromArray(some);
    }
    return all;
}

NSSplitView *FilterController::splitView() const { return _parentView.get(); }

void FilterController::_buildFillterView() {
    _parentView = makeRef<OurSplitView>(NSMakeRect(0, 0, 2000, 2000));
    _parentView->setOurSplitViewStyle(1);
    _parentView->setDelegate(this);
    auto strip = makeRef<FilterView>();
    strip->initWithController(this);
    strip->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    _filterView = strip.get();
    _parentView->addSubview(strip);
}

bool FilterController::installAboveView(NSView *view) {
    if (_installed) return false;
    _installed = true;
    if (!_parentView) _buildFillterView();
    if (_parentView->superview() || !view) return false;
    _ownerView = view;
    NSView *superview = view->superview();
    NSRect f = view->frame();
    CGFloat h = _filterView->frame().size.height;
    _parentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    NSRect slice, rest;
    NSDivideRect(f, &slice, &rest, h, NSMaxYEdge);
    Ref<NSView> keep(view);
    view->setFrame(NSMakeRect(0, 0, rest.size.width, rest.size.height));
    _parentView->setFrame(f);
    view->removeFromSuperview();
    _parentView->addSubview(keep);
    if (superview) superview->addSubview(_parentView);
    resizeSubviewsToPercentage(_parentView.get(), 0.8f);
    return true;
}

void FilterController::uninstall() {
    if (!_installed) return;
    _installed = false;
    if (!_ownerView || !_parentView || _ownerView->superview() != _parentView.get()) return;
    NSRect f = _parentView->frame();
    NSView *superview = _parentView->superview();
    Ref<NSView> keep(_ownerView);
    _ownerView->removeFromSuperview();
    _ownerView->setFrame(f);
    if (superview) superview->addSubview(keep);
    _parentView->removeFromSuperview();
}

std::optional<CGFloat> FilterController::splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                                         NSInteger dividerIndex) {
    if (splitView != _parentView.get()) return proposedMin;
    return dividerIndex == 0 ? 100 : 400;
}

std::optional<CGFloat> FilterController::splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                                         NSInteger dividerIndex) {
    if (splitView != _parentView.get()) return proposedMax;
    return dividerIndex == 0 ? 400 : 800;
}

void FilterController::_updateFilterAlbum() {
    if (!_currentAlbum) return;
    KRLibraryStore *db = _currentAlbum->db();
    auto *imageDB = dynamic_cast<ImageDB *>(db);
    DBDocument *doc = imageDB ? imageDB->document() : nullptr;
    AlbumMgr *mgr = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    if (!mgr) return;
    Ref<NSArray> filters = filtersForCurrentState();
    Ref<FilterAlbum> album = kr_cast<FilterAlbum>(Ref<Album>(mgr->albumWithKey(kPlacesAlbumKey)));
    db->beginWriteTransaction();
    if (!album) {
        album = kr_cast<FilterAlbum>(FilterAlbum::initWithDB(mgr->db(), kPlacesAlbumKey, true));
        if (album) album->setParent(mgr->archiveAlbum());
    }
    if (album) {
        album->needsToResort(true);
        album->setUseRepresentedAlbumYearHeaderState(true);
        album->setMatchAllFilters(true);
        album->releaseFilters(true);
        for (NSUInteger i = 0; i < filters->count(); ++i) {
            Ref<Filter> f = kr_cast<Filter>(filters->objectAtIndex(i));
            if (f) album->addFilter(f);
        }
        album->setSortOrder(_currentAlbum->sortOrder());
        album->setSortDirection(_currentAlbum->sortDirection());
        album->reobserveAllNotifications();
        album->resortIfNeeded();
    }
    db->endTransaction();
    if (skipSetAlbum_) {
        skipSetAlbum_ = false;
    } else if (album) {
        doc->_setCurrentAlbum(album.get(), false, true);
    }
}

// ---- FilterView

void FilterView::initWithController(FilterController *controller) {
    setFrame(NSMakeRect(0, 0, 2000, 2000));
    _filterController = controller;
    _layout();
}

void FilterView::_layout() {
    _selectorDivideX = -1;
    _criteriaDivideY = -1;
    _activeCriteriaView = _filterController ? _filterController->activeView() : nullptr;
    if (!_activeCriteriaView) return;
    CGFloat h = _activeCriteriaView->frame().size.height;
    _activeCriteriaView->setFrame(NSMakeRect(0, 0, bounds().size.width, h));
    _activeCriteriaView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    addSubview(Ref<NSView>(_activeCriteriaView));
    NSRect f = frame();
    f.size.height = h;
    setFrame(f);
}

void FilterView::drawRect(NSRect dirtyRect) {
    NSColor::colorWithCalibratedWhite(0.15, 1)->set();
    NSRectFill(dirtyRect);
    if (_criteriaDivideY >= 0) {
        NSColor::colorWithCalibratedWhite(0.8, 1)->set();
        NSRectFill(NSMakeRect(0, _criteriaDivideY - 0.5, bounds().size.width, 1));
    }
}
