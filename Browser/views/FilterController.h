// The filter bar: a strip of criteria controls slid in above a photo list's
// scroll view inside a split view. The controller owns the criteria (model
// and, once asked for, view) and turns the models' state into the
// conditions of the Places smart album, which it rebuilds on every change.
#pragma once

#include "Browser/views/FilterCriteria.h"
#include "platform/AppKit/NSSplitView.h"

#include <map>
#include <string>
#include <vector>

class Album;
class FilterView;
class OurSplitView;

class FilterController : public NSObject, public NSSplitViewDelegate {
    KR_DECLARE_CLASS(FilterController, NSObject)
public:
    FilterController() = default;
    ~FilterController() override;
    static constexpr uint32_t kPlacesAlbumKey = 999046;

    // criteria: model classes, loaded in order; null loads the six standard ones.
    static Ref<FilterController> initWithCurrentAlbum(Album *current, Album *allAlbum,
                                                      const std::vector<NSClass *> *withCriteria);
    static Ref<FilterController> initWithCurrentAlbum(Album *current, Album *allAlbum) {
        return initWithCurrentAlbum(current, allAlbum, nullptr);
    }

    bool installAboveView(NSView *view);
    void uninstall();
    bool isInstalled() const { return _installed; }

    void focusForPhotoList(KRPhotoList *photos);
    void unfocus();
    void updateWithFilters(const id &filters);
    Ref<NSArray> filtersForCurrentState();
    void modelUpdatedForKey(const Ref<NSString> &key) { _updateFilterAlbum(); }

    FilterCriteriaModel *modelForKey(const Ref<NSString> &key) const;
    FilterCriteriaView *viewForKey(const Ref<NSString> &key);
    FilterCriteriaModel *activeModel() const { return modelForKey(_activeCriteriaViewKey); }
    FilterCriteriaView *activeView() { return viewForKey(_activeCriteriaViewKey); }
    Ref<NSString> activeCriteriaViewKey() const { return _activeCriteriaViewKey; }
    void setActiveCriteriaViewKey(const Ref<NSString> &key) { _activeCriteriaViewKey = key; }
    // Criteria keys in load order.
    const std::vector<Ref<NSString>> &filterCriteriaKeys() const { return _filterCriteriaKeys; }

    bool showSourceSelector() const { return _showSourceSelector; }
    void setShowSourceSelector(bool flag) { _showSourceSelector = flag; }
    bool showCriteriaSelector() const { return _showCriteriaSelector; }
    void setShowCriteriaSelector(bool flag) { _showCriteriaSelector = flag; }
    void selectSourceWithKey(const Ref<NSString> &key) {}
    void selectCriteriaWithKey(const Ref<NSString> &key) {}

    NSSplitView *splitView() const;
    FilterView *filterView() const { return _filterView; }
    NSObject *delegate() const { return _delegate; }
    void setDelegate(NSObject *delegate) { _delegate = delegate; }
    bool skipSetAlbum() const { return skipSetAlbum_; }
    void setSkipSetAlbum(bool flag) { skipSetAlbum_ = flag; }
    Album *currentAlbum() const { return _currentAlbum.get(); }

    // The strip stays between 100 and 400 points high.
    std::optional<CGFloat> splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                           NSInteger dividerIndex) override;
    std::optional<CGFloat> splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                           NSInteger dividerIndex) override;

private:
    void setup();
    void _loadCriteria(const std::vector<NSClass *> *criteria);
    void _loadCriteriaModelClass(NSClass *cls);
    FilterCriteriaView *_loadCriteriaViewClass(NSClass *cls, const Ref<NSString> &key);
    static NSClass *_viewClassForKey(const Ref<NSString> &key);
    void _modelChangedForKey(const Ref<NSString> &key);
    void _buildFillterView();
    void _updateFilterAlbum();

    Ref<Album> _currentAlbum;
    Ref<Album> _allAlbum;
    bool _filteringOnAll = false;
    std::vector<Ref<NSString>> _filterCriteriaKeys;
    std::map<std::string, Ref<FilterCriteriaModel>> _filterCriteriaModels;
    std::map<std::string, Ref<FilterCriteriaView>> _filterCriteriaViews;
    Ref<NSString> _activeCriteriaViewKey;
    bool _showSourceSelector = false;
    bool _showCriteriaSelector = false;
    FilterView *_filterView = nullptr;  // owned by the split view
    Ref<OurSplitView> _parentView;
    NSView *_ownerView = nullptr;  // not retained
    bool _installed = false;
    NSObject *_delegate = nullptr;  // not retained
    bool skipSetAlbum_ = false;
};

// The strip: the active criterion's view, below where the selectors would go.
class FilterView : public NSView {
    KR_DECLARE_CLASS(FilterView, NSView)
public:
    FilterView() = default;
    void initWithController(FilterController *controller);
    bool isFlipped() const override { return true; }
    void drawRect(NSRect dirtyRect) override;
    FilterCriteriaView *activeCriteriaView() const { return _activeCriteriaView; }

private:
    void _layout();

    FilterController *_filterController = nullptr;
    Ref<NSView> _sourceSelectorView;
    Ref<NSView> _criteriaSelectorView;
    FilterCriteriaView *_activeCriteriaView = nullptr;  // the views dictionary owns it
    float _selectorDivideX = -1;
    float _criteriaDivideY = -1;
};

// Placeholders the bar never shows.
class FilterSourceSelectorView : public NSView {
    KR_DECLARE_CLASS(FilterSourceSelectorView, NSView)
public:
    using NSView::NSView;
    void drawRect(NSRect rect) override {}
};
class FilterCriteriaSelectorView : public NSView {
    KR_DECLARE_CLASS(FilterCriteriaSelectorView, NSView)
public:
    using NSView::NSView;
    void drawRect(NSRect rect) override {}
};
