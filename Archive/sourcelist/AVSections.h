// The section headers of the source list: AVSections is the outline's root
// item and owns every AVSection in their fixed order; an AVSection is one
// header row whose children are the visible albums of its album groups, over
// every open library (the main one first; a mounted library never lists its
// library album or its trash). A section without albums hides itself, except
// the Library section, and asks to be expanded when albums appear in it.
//
// A section keeps the list of its albums and builds it again only when some
// album list has changed since (AlbumMgr::albumListGeneration) or it was given
// other documents, group or subgroup: the outline asks for every child by
// index, and each rebuild of the list walks every album of every library.
#pragma once

#include "DB/DBDocument.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

class Album;
class AlbumMgr;

// The album managers of the open libraries, the main one first.
using AVDocList = std::vector<Ref<DBDocument>>;

class AVSection : public NSObject {
    KR_DECLARE_CLASS(AVSection, NSObject)
public:
    AVSection();
    static Ref<AVSection> initWithName(const Ref<NSString> &name, uint64_t group, const Ref<NSString> &subgroup);

    // Stores the manager and documents; sets the header height (20/30 for a
    // base of 24, else 15/25; the larger with the gap) and every member's.
    void updateMembers(AlbumMgr *albumMgr, const AVDocList &docs, float baseHeight, bool extraSectionGap);
    NSInteger childCount();
    Album *childAtIndex(NSInteger index);
    // The visible albums under the header, in document and list order.
    std::vector<Album *> children() { return currentChildren(); }
    Ref<NSString> preferenceKey() const;
    bool acceptsExternalDrop() const { return false; }
    bool allowsModification() const { return false; }

    Ref<NSString> name() const { return _name; }
    void setName(const Ref<NSString> &name) { _name = name; }
    uint64_t group() const { return _group; }
    void setGroup(uint64_t group);
    Ref<NSString> subgroup() const { return _subgroup; }
    void setSubgroup(const Ref<NSString> &subgroup);
    AlbumMgr *albumMgr() const { return _albumMgr; }
    void setAlbumMgr(AlbumMgr *mgr) { _albumMgr = mgr; }
    const AVDocList &docs() const { return _docs; }
    void setDocs(const AVDocList &docs);
    float rowHeight() const { return _rowHeight; }
    void setRowHeight(float height) { _rowHeight = height; }
    int animateState() const { return _animateState; }
    void setAnimateState(int state) { _animateState = state; }
    bool needAutoExpand() const { return _needAutoExpand; }
    void setNeedAutoExpand(bool flag) { _needAutoExpand = flag; }
    bool canCollapse() const { return _canCollapse; }
    void setCanCollapse(bool flag) { _canCollapse = flag; }
    int sectionNumber() const { return _sectionNumber; }
    void setSectionNumber(int number) { _sectionNumber = number; }
    NSInteger lastChildCount() const { return _lastChildCount; }

private:
    // The children, built again when they may have changed since.
    const std::vector<Album *> &currentChildren();

    Ref<NSString> _name;
    uint64_t _group = 0;
    Ref<NSString> _subgroup;
    AlbumMgr *_albumMgr = nullptr;
    AVDocList _docs;
    float _rowHeight = 0;
    int _animateState = 0;
    NSInteger _lastChildCount = -1;
    bool _needAutoExpand = false;
    bool _canCollapse = true;
    int _sectionNumber = 0;
    // The children as last built: each document's albums end at its entry of
    // _childEnds; valid while the album-list generation is the one they were built at.
    std::vector<Album *> _children;
    std::vector<size_t> _childEnds;
    uint64_t _childrenGeneration = 0;
    bool _childrenBuilt = false;
};

// A publishing service as its section needs it: label and service key.
struct AVPublishingService {
    Ref<NSString> sectionLabel;
    Ref<NSString> serviceKey;
};

class AVSections : public NSObject {
    KR_DECLARE_CLASS(AVSections, NSObject)
public:
    AVSections() = default;

    // The fixed sections, one per publishing service (10, 11, ... in the
    // order given) between Albums and Products.
    void addDefaultSections(const std::vector<AVPublishingService> &services = {});
    void _addSectionWithLocalizableKey(const Ref<NSString> &key, int number, uint64_t group,
                                       const Ref<NSString> &subgroup, bool collapsible);
    void _addSectionWithName(const Ref<NSString> &name, int number, uint64_t group, const Ref<NSString> &subgroup,
                             bool collapsible);
    void addSection(const Ref<AVSection> &section);
    void addSection(const Ref<AVSection> &section, NSInteger index);
    void removeSection(AVSection *section);
    void removeSectionAtIndex(NSInteger index);
    void updateAutoHide(bool force);
    NSInteger childCount() const { return NSInteger(_visibleSections.size()); }
    AVSection *childAtIndex(NSInteger index) const;
    AVSection *sectionForGroup(uint64_t group, const Ref<NSString> &subgroup) const;
    void updateSections();

    const std::vector<Ref<AVSection>> &sections() const { return _sections; }
    const std::vector<Ref<AVSection>> &visibleSections() const { return _visibleSections; }
    float defaultRowHeight() const { return _defaultRowHeight; }
    void setDefaultRowHeight(float height) { _defaultRowHeight = height; }
    AlbumMgr *albumMgr() const { return _albumMgr; }
    void setAlbumMgr(AlbumMgr *mgr) { _albumMgr = mgr; }
    const AVDocList &docs() const { return _docs; }
    void setDocs(const AVDocList &docs) { _docs = docs; }
    float rowHeight() const { return _rowHeight; }
    void setRowHeight(float height) { _rowHeight = height; }
    int animateState() const { return _animateState; }
    void setAnimateState(int state) { _animateState = state; }

private:
    std::vector<Ref<AVSection>> _sections;
    std::vector<Ref<AVSection>> _visibleSections;
    float _defaultRowHeight = 20;
    AlbumMgr *_albumMgr = nullptr;
    AVDocList _docs;
    float _rowHeight = 0;
    int _animateState = 0;
};

// The text of a source-list key: the list's own table, else the program's.
Ref<NSString> AVLocalized(const Ref<NSString> &key);
