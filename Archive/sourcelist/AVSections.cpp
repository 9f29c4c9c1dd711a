#include "Archive/sourcelist/AVSections.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

KR_DEFINE_CLASS(AVSection, NSObject)
KR_DEFINE_CLASS(AVSections, NSObject)

Ref<NSString> AVLocalized(const Ref<NSString> &key) {
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    if (bundle && key)
        if (Ref<NSString> text = bundle->lookUpLocalizedString(key, "SourceList"_ns)) return text;
    return StringUtil::localizedString(key);
}

namespace {

constexpr uint64_t kLibraryAndTrash = kArchiveAlbumGroup | kTrashGroup;

AlbumMgr *managerOf(const Ref<DBDocument> &doc) { return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr; }

// The section's mask in the i-th library: a mounted one never lists its library album or trash.
uint64_t maskForDocument(uint64_t group, size_t index) { return index == 0 ? group : group & ~kLibraryAndTrash; }

bool launched() { return AlbumApp().finishedLaunching(); }

// The open-state default: absent counts as open.
bool openStateDefault(const Ref<NSString> &key, bool *present = nullptr) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    bool exists = defaults->objectForKey(key) != nullptr;
    if (present) *present = exists;
    return !exists || defaults->boolForKey(key);
}

}  // namespace

// ---- AVSection

AVSection::AVSection() : _name(""_ns) {}

Ref<AVSection> AVSection::initWithName(const Ref<NSString> &name, uint64_t group, const Ref<NSString> &subgroup) {
    auto section = makeRef<AVSection>();
    section->_name = name ? name : ""_ns;
    section->_group = group;
    section->_subgroup = subgroup;
    return section;
}

void AVSection::setGroup(uint64_t group) {
    if (group != _group) _childrenBuilt = false;
    _group = group;
}

void AVSection::setSubgroup(const Ref<NSString> &subgroup) {
    _subgroup = subgroup;
    _childrenBuilt = false;
}

void AVSection::setDocs(const AVDocList &docs) {
    if (docs == _docs) return;  // the controller hands the same list before every question
    _docs = docs;
    _childrenBuilt = false;
}

const std::vector<Album *> &AVSection::currentChildren() {
    // Read first: a change made while the list is built makes the next question build it again.
    const uint64_t generation = AlbumMgr::albumListGeneration();
    if (_childrenBuilt && generation == _childrenGeneration) return _children;
    _children.clear();
    _childEnds.clear();
    for (size_t i = 0; i < _docs.size(); ++i) {
        if (AlbumMgr *mgr = managerOf(_docs[i])) {
            std::vector<Album *> some = mgr->visibleAlbumsInGroup(maskForDocument(_group, i), _subgroup);
            _children.insert(_children.end(), some.begin(), some.end());
        }
        _childEnds.push_back(_children.size());
    }
    _childrenGeneration = generation;
    _childrenBuilt = true;
    return _children;
}

void AVSection::updateMembers(AlbumMgr *albumMgr, const AVDocList &docs, float baseHeight, bool extraSectionGap) {
    _albumMgr = albumMgr;
    setDocs(docs);
    if (baseHeight == 24.0f) _rowHeight = extraSectionGap ? 30.0f : 20.0f;
    else _rowHeight = extraSectionGap ? 25.0f : 15.0f;
    _animateState = 0;
    // Copies: ending a transaction may tell of changes that build the list again.
    const std::vector<Album *> all = currentChildren();
    const std::vector<size_t> ends = _childEnds;
    const AVDocList built = _docs;
    for (size_t i = 0, begin = 0; i < ends.size(); begin = ends[i++]) {
        AlbumMgr *mgr = managerOf(built[i]);
        ImageDB *db = mgr ? mgr->db() : nullptr;
        if (!db) continue;
        db->beginTransaction();
        for (size_t k = begin; k < ends[i]; ++k) {
            all[k]->setRowHeight(baseHeight);
            all[k]->setAnimateState(0);
        }
        db->endTransaction();
    }
}

NSInteger AVSection::childCount() {
    const NSInteger count = NSInteger(currentChildren().size());
    if (count > _lastChildCount) {
        _lastChildCount = count;
        bool present = false;
        bool open = openStateDefault(preferenceKey(), &present);
        if (launched() || !present || open) _needAutoExpand = true;
    }
    return count;
}

Album *AVSection::childAtIndex(NSInteger index) {
    const std::vector<Album *> &all = currentChildren();
    return index >= 0 && size_t(index) < all.size() ? all[size_t(index)] : nullptr;
}

Ref<NSString> AVSection::preferenceKey() const { return NSString::stringWithFormat("section open %d"_ns, _sectionNumber); }

// ---- AVSections

void AVSections::addDefaultSections(const std::vector<AVPublishingService> &services) {
    struct Fixed {
        const char *key;
        int number;
        uint64_t group;
        bool collapsible;
    };
    static constexpr Fixed kBefore[] = {
        {"SECTION_LIBRARY", 1, kArchiveAlbumGroup | kAllEventsGroup | kPeopleGroup | kPlacesGroup, false},
        {"SECTION_RECENT", 2,
         kPredefinedGroup | kImportGroup | kLastImportGroup | kSearchResultsGroup | kTrashGroup | kRotationGroup |
             kRollGroup | kPrinterGroup | kShelfGroup,
         true},
        {"SECTION_SHARES", 3, kMountedLibraryGroup | kMountedDiscGroup | kDPAPGroup, true},
        {"SECTION_SUBSCRIPTIONS", 4, kSubscriptionGroup, true},
        {"SECTION_DEVICES", 5, kCameraGroup | kPhotoCDGroup, true},
        {"SECTION_ALBUMS", 6, kFolderGroup | kSmartGroup | kUserCreatedGroup | kEventGroup, true},
    };
    static constexpr Fixed kAfter[] = {
        {"SECTION_PRODUCTS", 100, kBookGroup, true},
        {"SECTION_SLIDESHOWS", 101, kSlideshowGroup, true},
    };
    for (const Fixed &f : kBefore)
        _addSectionWithLocalizableKey(NSSTR(f.key), f.number, f.group, nullptr, f.collapsible);
    int number = 10;
    for (const AVPublishingService &service : services)
        _addSectionWithName(service.sectionLabel, number++, kPublishedGroup, service.serviceKey, true);
    for (const Fixed &f : kAfter)
        _addSectionWithLocalizableKey(NSSTR(f.key), f.number, f.group, nullptr, f.collapsible);
    updateAutoHide(true);
}

void AVSections::_addSectionWithLocalizableKey(const Ref<NSString> &key, int number, uint64_t group,
                                               const Ref<NSString> &subgroup, bool collapsible) {
    _addSectionWithName(AVLocalized(key), number, group, subgroup, collapsible);
}

void AVSections::_addSectionWithName(const Ref<NSString> &name, int number, uint64_t group,
                                     const Ref<NSString> &subgroup, bool collapsible) {
    Ref<AVSection> section = AVSection::initWithName(name, group, subgroup);
    section->setCanCollapse(collapsible);
    section->setSectionNumber(number);
    _sections.push_back(section);
}

void AVSections::addSection(const Ref<AVSection> &section) {
    if (!section) return;
    _sections.push_back(section);
    updateAutoHide(false);
}

void AVSections::addSection(const Ref<AVSection> &section, NSInteger index) {
    if (!section) return;
    size_t at = std::min(_sections.size(), size_t(std::max<NSInteger>(0, index)));
    _sections.insert(_sections.begin() + std::ptrdiff_t(at), section);
    updateAutoHide(false);
}

void AVSections::removeSection(AVSection *section) {
    _sections.erase(std::remove_if(_sections.begin(), _sections.end(),
                                   [&](const Ref<AVSection> &s) { return s.get() == section; }),
                    _sections.end());
    updateAutoHide(false);
}

void AVSections::removeSectionAtIndex(NSInteger index) {
    if (index < 0 || size_t(index) >= _sections.size()) return;
    _sections.erase(_sections.begin() + std::ptrdiff_t(index));
    updateAutoHide(false);
}

void AVSections::updateAutoHide(bool force) {
    std::vector<Ref<AVSection>> old = std::move(_visibleSections);
    _visibleSections.clear();
    for (const Ref<AVSection> &section : _sections) {
        section->setAlbumMgr(_albumMgr);
        section->setDocs(_docs);
        if (section->childCount() == 0 && !(section->group() & kArchiveAlbumGroup)) continue;
        _visibleSections.push_back(section);
        if (!launched()) force = true;
        bool wasShown = std::find(old.begin(), old.end(), section) != old.end();
        if (wasShown) continue;
        if (!force || openStateDefault(section->preferenceKey())) section->setNeedAutoExpand(true);
    }
}

AVSection *AVSections::childAtIndex(NSInteger index) const {
    return index >= 0 && size_t(index) < _visibleSections.size() ? _visibleSections[size_t(index)].get() : nullptr;
}

AVSection *AVSections::sectionForGroup(uint64_t group, const Ref<NSString> &subgroup) const {
    for (const Ref<AVSection> &section : _sections) {
        if (!(section->group() & group)) continue;
        if (!subgroup || !section->subgroup() || section->subgroup()->isEqualToString(subgroup))
            return section.get();
    }
    return nullptr;
}

void AVSections::updateSections() {
    bool gap = false;
    for (const Ref<AVSection> &section : _sections) {
        section->updateMembers(_albumMgr, _docs, _defaultRowHeight, gap);
        gap = true;
    }
}
