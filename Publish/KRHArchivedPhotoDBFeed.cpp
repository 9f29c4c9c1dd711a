// The feed reader of the photo database: RSS 2.0, RSS 1.0 (RDF) and Atom
// documents with the media, Dublin Core, Pheed, Buzznet and music-store
// modules and our own elements, read into album properties and one remote
// photo record per item that names an image. Feeds can hold tens of
// thousands of items: the reader reads each item in libxml2's tree of the
// document as the parse ends it, finding elements and texts as our XML tree
// would hold them, and the parse drops the item's nodes once read.
#include "Publish/KRHArchivedPhotoDB.h"

#include "Utils/CollectionCategories.h"
#include "Utils/StringExtensions.h"
#include "Utils/TextEncodings.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSXMLLibxml.h"

#include <libxml/tree.h>

#include <algorithm>
#include <unordered_map>
#include <string_view>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds are read whole into memory; larger documents are refused.
constexpr NSUInteger kMaxFeedBytes = 32u << 20;

constexpr NSStringConstant kMediaURI{"http://search.yahoo.com/mrss/"};
constexpr NSStringConstant kDublinCoreURI{"http://purl.org/dc/elements/1.1/"};
constexpr NSStringConstant kPheedURI{"http://www.pheed.com/pheed/"};
constexpr NSStringConstant kBuzznetURI{"http://www.buzznet.com/rss/1.0/"};
// Settings (empty unless set): the music store module's namespace and the
// host suffix of the photo service whose feeds carry their thumbnails in the
// description.
constexpr NSStringConstant kMusicStoreURIDefault{"KRHFeedMusicStoreNamespaceURI"};
constexpr NSStringConstant kPhotoServiceSuffixDefault{"KRHFeedPhotoServiceHostSuffix"};

constexpr NSStringConstant kRFC822Format{"%a, %d %b %Y %H:%M:%S %Z"};
constexpr NSStringConstant kISOFormat{"%Y-%m-%dT%H:%M:%S%Z"};

enum class FeedKind { RDF = 0, RSS2 = 1, Atom = 2 };

using Node = const xmlNode *;
// A qualified element name; nil: a module the document does not bind, whose
// elements are not looked for.
using Name = const char *;

bool present(const Ref<NSString> &s) { return s && s->length() > 0; }
// Either one, moved where it is a temporary.
template <class A, class B>
Ref<NSString> orElse(A &&a, B &&b) {
    if (present(a)) return std::forward<A>(a);
    return std::forward<B>(b);
}

// An element's children, through libxml2's sibling links.
class Children {
public:
    explicit Children(Node e) : mFirst(e ? e->children : nullptr) {}
    struct iterator {
        Node at;
        Node operator*() const { return at; }
        iterator &operator++() {
            at = at->next;
            return *this;
        }
        bool operator!=(const iterator &other) const { return at != other.at; }
    };
    iterator begin() const { return {mFirst}; }
    iterator end() const { return {nullptr}; }

private:
    Node mFirst;
};

// Among the nodes, the element of that name when there is exactly one.
template <class Nodes>
Node singleAmong(const Nodes &nodes, Name name) {
    Node found = nullptr;
    if (!name) return nullptr;
    for (Node c : nodes) {
        if (!kr::XMLElementHasName(c, name)) continue;
        if (found) return nullptr;
        found = c;
    }
    return found;
}
template <class Nodes>
std::vector<Node> allAmong(const Nodes &nodes, Name name) {
    std::vector<Node> out;
    if (!name) return out;
    for (Node c : nodes)
        if (kr::XMLElementHasName(c, name)) out.push_back(c);
    return out;
}
// The child element of that name when there is exactly one.
Node single(Node e, Name name) { return e ? singleAmong(Children(e), name) : nullptr; }
Node first(Node e, Name name) {
    if (!e || !name) return nullptr;
    for (Node c = e->children; c; c = c->next)
        if (kr::XMLElementHasName(c, name)) return c;
    return nullptr;
}
std::vector<Node> all(Node e, Name name) { return e ? allAmong(Children(e), name) : std::vector<Node>(); }
Ref<NSString> text(Node e) { return e ? NSString::stringWithUTF16(kr::XMLElementStringValue(e)) : nullptr; }
Ref<NSString> attribute(Node e, const char *name) { return kr::XMLElementAttribute(e, name); }
// The words every item is searched for, made once.
struct Words {
    Ref<NSString> xhtml = "xhtml"_ns, scale = "?x="_ns, query = "?"_ns;
};
const Words &words() {
    static const Words made;
    return made;
}
bool containsIgnoringCase(const Ref<NSString> &s, const Ref<NSString> &what) {
    return s && s->rangeOfString(what, NSCaseInsensitiveSearch).location != NSNotFound;
}
// Where the word first stands in the text, in any case; null: nowhere (as
// for an empty word).
const char *asciiFindIgnoringCase(const char *text, std::string_view word) {
    if (word.empty()) return nullptr;
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c | 0x20 : c); };
    // A word that starts with no letter ("?imgmax=") is looked for where its
    // first character stands.
    const bool letter = word[0] >= 'a' && word[0] <= 'z';
    for (const char *at = text; *at; ++at) {
        if (!letter && !(at = std::strchr(at, word[0]))) return nullptr;
        size_t k = 0;
        while (k < word.size() && at[k] && lower(at[k]) == word[k]) ++k;
        if (k == word.size()) return at;
    }
    return nullptr;
}
bool asciiContainsIgnoringCase(const char *text, std::string_view word) { return asciiFindIgnoringCase(text, word); }
bool isAscii(const char *text) {
    for (const char *p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}
// What an attribute says of a word (ASCII, in lower case): a type is only
// looked into, so the document's own text is read where it is ASCII, and a
// string made of the value otherwise.
enum class Mention { absent, empty, yes, no };
Mention mention(Node e, const char *name, const char *word) {
    const xmlAttr *a = kr::XMLElementAttributeNode(e, name);
    if (!a) return Mention::absent;
    if (const char *text = kr::XMLAttributeText(a); text && isAscii(text)) {
        if (!*text) return Mention::empty;
        return asciiContainsIgnoringCase(text, word) ? Mention::yes : Mention::no;
    }
    auto value = kr::XMLAttributeValue(a);
    if (value->length() == 0) return Mention::empty;
    return containsIgnoringCase(value, NSString::stringWithUTF8String(word)) ? Mention::yes : Mention::no;
}
Ref<NSString> cutBefore(Ref<NSString> s, const Ref<NSString> &marker) {
    if (!s) return nullptr;
    auto r = s->rangeOfString(marker, NSCaseInsensitiveSearch);
    if (r.location == NSNotFound) return s;
    return s->substringToIndex(r.location);
}
// A text without "&" holds no entity: it stands as it is.
Ref<NSString> unescaped(Ref<NSString> s) {
    if (!s || s->utf16().find(u'&') == std::u16string::npos) return s;
    return stringByReplacingMarkupEntities(s);
}

// cutBefore(unescaped(attribute(e, name)), marker) for a marker in lower
// case: an ASCII value without "&" (no entity to replace) is cut in the
// document's own text, making one string.
Ref<NSString> attributeBefore(Node e, const char *name, const char *marker) {
    const xmlAttr *a = kr::XMLElementAttributeNode(e, name);
    if (!a) return nullptr;
    const char *text = kr::XMLAttributeText(a);
    if (!text || !isAscii(text) || std::strchr(text, '&'))
        return cutBefore(unescaped(kr::XMLAttributeValue(a)), NSString::stringWithUTF8String(marker));
    const char *cut = asciiFindIgnoringCase(text, marker);
    return NSString::stringWithUTF8String(cut ? std::string_view(text, size_t(cut - text)) : std::string_view(text));
}

// Our own elements, under either of the two prefixes they were written with.
struct ProductName {
    const char *ours, *older;
};
constexpr ProductName kGUID{"kestro:guid", "zenta-wallpapers:guid"};
constexpr ProductName kImage{"kestro:image", "zenta-wallpapers:image"};
constexpr ProductName kThumbnail{"kestro:thumbnail", "zenta-wallpapers:thumbnail"};
constexpr ProductName kCropDate{"kestro:cropDate", "zenta-wallpapers:cropDate"};
constexpr ProductName kPhotoDate{"kestro:photoDate", "zenta-wallpapers:photoDate"};
constexpr ProductName kOriginalLink{"kestro:originallink", "zenta-wallpapers:originallink"};
constexpr ProductName kOriginalDate{"kestro:originalpubdate", "zenta-wallpapers:originalpubdate"};

template <class Nodes>
Node product(const Nodes &nodes, const ProductName &name) {
    auto found = singleAmong(nodes, name.ours);
    return found ? found : singleAmong(nodes, name.older);
}

Ref<NSString> settingString(const NSStringConstant &key) {
    auto value = NSUserDefaults::standardUserDefaults()->stringForKey(key.str());
    return present(value) ? value : nullptr;
}

// The prefix the root binds to the URI, as the root's namespace declarations
// read into our tree resolve it (a later declaration of a prefix replaces an
// earlier one).
Ref<NSString> rootPrefixFor(Node root, const Ref<NSString> &uri) {
    if (!uri) return nullptr;
    auto element = NSXMLNode::elementWithName("root"_ns);
    for (const xmlNs *ns = root->nsDef; ns; ns = ns->next) {
        auto prefix = ns->prefix ? NSString::stringWithUTF8String(reinterpret_cast<const char *>(ns->prefix)) : ""_ns;
        auto href = ns->href ? NSString::stringWithUTF8String(reinterpret_cast<const char *>(ns->href)) : ""_ns;
        element->addNamespace(NSXMLNode::namespaceWithName(prefix ? prefix : ""_ns, href ? href : ""_ns));
    }
    return element->resolvePrefixForNamespaceURI(uri);
}

// One module's element names under the prefix the document binds (none when
// it binds none).
class ModuleNames {
public:
    ModuleNames(const Ref<NSString> &prefix, std::initializer_list<const char *> locals) : mBound(prefix) {
        const std::string p = prefix ? std::string(prefix->UTF8String()) : std::string();
        for (auto local : locals) mNames.push_back(p.empty() ? std::string(local) : p + ":" + local);
        mLocals.assign(locals.begin(), locals.end());
    }
    Name operator[](const char *local) const {
        if (!mBound) return nullptr;
        for (size_t i = 0; i < mLocals.size(); ++i)
            if (std::strcmp(mLocals[i], local) == 0) return mNames[i].c_str();
        return nullptr;
    }
    explicit operator bool() const { return mBound; }

private:
    bool mBound;
    std::vector<const char *> mLocals;
    std::vector<std::string> mNames;
};

struct Modules {
    ModuleNames media, dc, pheed, buzz, store;
    explicit Modules(Node root)
        : media(rootPrefixFor(root, kMediaURI.str()),
                {"group", "content", "copyright", "thumbnail", "text", "keywords", "category", "credit"}),
          dc(rootPrefixFor(root, kDublinCoreURI.str()), {"creator", "subject", "rights"}),
          pheed(rootPrefixFor(root, kPheedURI.str()), {"imgsrc", "thumbnail"}),
          buzz(rootPrefixFor(root, kBuzznetURI.str()), {"gallery", "mob"}),
          store(rootPrefixFor(root, settingString(kMusicStoreURIDefault)), {"coverArt", "rights"}) {}
};

// What an item's reader looks for among the item's children.
enum class F : unsigned char {
    title, guid, pubDate, dcDate, description, link, author, category, enclosure,
    updated, published, issued, atomID, atomContent, summary,
    image, olderImage, thumbnail, olderThumbnail, cropDate, olderCropDate, photoDate, olderPhotoDate,
    originalLink, olderOriginalLink, originalDate, olderOriginalDate,
    mediaGroup, mediaContent, mediaCopyright, mediaThumbnail, mediaText, mediaKeywords, mediaCategory, mediaCredit,
    dcCreator, dcSubject, dcRights, pheedImgsrc, pheedThumbnail, buzzGallery, buzzMob, storeCoverArt, storeRights,
    count
};
constexpr size_t kFieldCount = size_t(F::count);
enum class Module : unsigned char { none, media, dc, pheed, buzz, store };
// Each one's name: qualified as written, or a module's local name. Our own
// elements come in pairs, the older prefix right after ours.
struct FieldName {
    F field;
    Module module;
    const char *name;
};
constexpr FieldName kFieldNames[] = {
    {F::title, Module::none, "title"}, {F::guid, Module::none, "guid"}, {F::pubDate, Module::none, "pubDate"},
    {F::dcDate, Module::none, "dc:date"}, {F::description, Module::none, "description"},
    {F::link, Module::none, "link"}, {F::author, Module::none, "author"}, {F::category, Module::none, "category"},
    {F::enclosure, Module::none, "enclosure"}, {F::updated, Module::none, "updated"},
    {F::published, Module::none, "published"}, {F::issued, Module::none, "issued"}, {F::atomID, Module::none, "id"},
    {F::atomContent, Module::none, "content"}, {F::summary, Module::none, "summary"},
    {F::image, Module::none, kImage.ours}, {F::olderImage, Module::none, kImage.older},
    {F::thumbnail, Module::none, kThumbnail.ours}, {F::olderThumbnail, Module::none, kThumbnail.older},
    {F::cropDate, Module::none, kCropDate.ours}, {F::olderCropDate, Module::none, kCropDate.older},
    {F::photoDate, Module::none, kPhotoDate.ours}, {F::olderPhotoDate, Module::none, kPhotoDate.older},
    {F::originalLink, Module::none, kOriginalLink.ours}, {F::olderOriginalLink, Module::none, kOriginalLink.older},
    {F::originalDate, Module::none, kOriginalDate.ours}, {F::olderOriginalDate, Module::none, kOriginalDate.older},
    {F::mediaGroup, Module::media, "group"}, {F::mediaContent, Module::media, "content"},
    {F::mediaCopyright, Module::media, "copyright"}, {F::mediaThumbnail, Module::media, "thumbnail"},
    {F::mediaText, Module::media, "text"}, {F::mediaKeywords, Module::media, "keywords"},
    {F::mediaCategory, Module::media, "category"}, {F::mediaCredit, Module::media, "credit"},
    {F::dcCreator, Module::dc, "creator"}, {F::dcSubject, Module::dc, "subject"}, {F::dcRights, Module::dc, "rights"},
    {F::pheedImgsrc, Module::pheed, "imgsrc"}, {F::pheedThumbnail, Module::pheed, "thumbnail"},
    {F::buzzGallery, Module::buzz, "gallery"}, {F::buzzMob, Module::buzz, "mob"},
    {F::storeCoverArt, Module::store, "coverArt"}, {F::storeRights, Module::store, "rights"},
};
static_assert(std::size(kFieldNames) == kFieldCount);

// An element's name as our tree spells it, without making a string of it.
struct ElementName {
    bool prefixed;  // even by an empty prefix
    std::string_view prefix, local;
    explicit ElementName(Node e)
        : prefixed(e->ns && e->ns->prefix),
          prefix(prefixed ? reinterpret_cast<const char *>(e->ns->prefix) : ""),
          local(reinterpret_cast<const char *>(e->name)) {}
};
struct NameHash {
    using is_transparent = void;
    static size_t mix(size_t h, std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
        return h;
    }
    size_t operator()(std::string_view qualified) const { return mix(14695981039346656037u, qualified); }
    size_t operator()(const std::string &qualified) const { return (*this)(std::string_view(qualified)); }
    size_t operator()(const ElementName &n) const {
        if (!n.prefixed) return (*this)(n.local);
        return mix(mix(mix(14695981039346656037u, n.prefix), ":"), n.local);
    }
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(const std::string &a, const std::string &b) const { return a == b; }
    bool operator()(const std::string &q, const ElementName &n) const {
        if (!n.prefixed) return q == n.local;
        return q.size() == n.prefix.size() + 1 + n.local.size() && q.compare(0, n.prefix.size(), n.prefix) == 0 &&
               q[n.prefix.size()] == ':' && q.compare(n.prefix.size() + 1, std::string::npos, n.local) == 0;
    }
    bool operator()(const ElementName &n, const std::string &q) const { return (*this)(q, n); }
};

// The fields' names in one document, and which fields an element's name is
// (several when modules share a prefix, or bind none).
class FieldNames {
public:
    explicit FieldNames(const Modules &m) {
        const ModuleNames *of[] = {nullptr, &m.media, &m.dc, &m.pheed, &m.buzz, &m.store};
        for (const auto &n : kFieldNames) {
            Name name = n.module == Module::none ? n.name : (*of[size_t(n.module)])[n.name];
            mNames[size_t(n.field)] = name;
            if (name) mFields[name].push_back(n.field);
        }
    }
    Name operator[](F field) const { return mNames[size_t(field)]; }
    // The parser keeps one copy of each name: the answer for an element's
    // name and prefix texts is remembered by their addresses. A prefix the
    // element or its item declares goes with the item when it is dropped, and
    // its address may then hold another: it is looked up each time.
    const std::vector<F> *fieldsNamed(Node e, Node item) const {
        if (e->nsDef || item->nsDef) return lookUp(e);
        const xmlChar *prefix = e->ns ? e->ns->prefix : nullptr;
        const auto bits = reinterpret_cast<std::uintptr_t>(e->name) ^ (reinterpret_cast<std::uintptr_t>(prefix) << 1);
        Seen &seen = mSeen[(bits ^ (bits >> 7)) % kSeenSlots];
        if (seen.name != e->name || seen.prefix != prefix) seen = {e->name, prefix, lookUp(e)};
        return seen.fields;
    }

private:
    std::array<Name, kFieldCount> mNames{};
    std::unordered_map<std::string, std::vector<F>, NameHash, NameEqual> mFields;
    const std::vector<F> *lookUp(Node e) const {
        auto found = mFields.find(ElementName(e));
        return found == mFields.end() ? nullptr : &found->second;
    }
    struct Seen {
        const xmlChar *name = nullptr, *prefix = nullptr;
        const std::vector<F> *fields = nullptr;
    };
    static constexpr size_t kSeenSlots = 64;
    mutable std::array<Seen, kSeenSlots> mSeen{};
};

bool hasHost(const Ref<NSString> &value) {
    auto url = value ? NSURL::URLWithString(value) : nullptr;
    return url && present(url->host());
}
Ref<NSString> absoluteLink(const Ref<NSString> &value, const Ref<NSString> &base) {
    if (!value) return nullptr;
    if (hasHost(value) || !base) return value;
    return base->stringByAppendingString(value);
}

Ref<NSString> firstSrc(const Ref<NSXMLNode> &context) {
    auto matches = context ? context->nodesForXPath("//img[@src]"_ns, nullptr) : nullptr;
    if (!matches || matches->count() == 0) return nullptr;
    auto img = kr_cast<NSXMLElement>(matches->objectAtIndex(0));
    auto src = img ? img->attributeForName("src"_ns) : nullptr;
    return src ? src->stringValue() : nullptr;
}

Ref<NSString> baseURLString(const Ref<NSString> &url) {
    auto parts = url->componentsSeparatedByString("/"_ns);
    if (parts->count() <= 1) return url;
    auto head = parts->subarrayWithRange(NSMakeRange(0, parts->count() - 1));
    return head->componentsJoinedByString("/"_ns)->stringByAppendingString("/"_ns);
}

// Item dates are in the mail form; version texts may also be ISO dates.
Ref<NSDate> mailFormDate(const Ref<NSString> &s) {
    static const Ref<NSString> format = kRFC822Format.str();
    return present(s) ? NSCalendarDate::dateWithString(s, format) : nullptr;
}
Ref<NSDate> versionDate(const Ref<NSString> &s, const Ref<NSDate> &inMailForm) {
    if (inMailForm || !present(s)) return inMailForm;
    // The zone letter "Z" of ISO dates is no zone name: it reads as GMT.
    auto iso = s->hasSuffix("Z"_ns) ? s->substringToIndex(s->length() - 1)->stringByAppendingString("GMT"_ns) : s;
    return NSCalendarDate::dateWithString(iso, kISOFormat.str());
}

// Seconds since the reference date, clamped to an unsigned 32-bit number.
Ref<NSNumber> versionNumber(const Ref<NSDate> &d) {
    if (!d) return nullptr;
    double s = d->timeIntervalSinceReferenceDate();
    if (!std::isfinite(s)) return nullptr;
    s = std::clamp(s, 0.0, 4294967295.0);
    return NSNumber::numberWithUnsignedInt(static_cast<unsigned>(s));
}

Ref<NSArray> split(const Ref<NSString> &s, const char *separator) {
    if (!present(s)) return nullptr;
    return s->componentsSeparatedByString(NSString::stringWithUTF8String(separator));
}

NSUInteger countOf(const Ref<NSString> &s, char16_t c) {
    NSUInteger n = 0;
    for (NSUInteger i = 0; i < s->length(); ++i) n += s->characterAtIndex(i) == c;
    return n;
}

Ref<NSArray> texts(const std::vector<Node> &elements) {
    std::vector<id> out;
    out.reserve(elements.size());
    for (Node e : elements) out.push_back(text(e));
    return NSMutableArray::arrayWithVector(std::move(out));
}
// The texts of the elements of that name from the first of them on, among
// its siblings, of which there are that many.
Ref<NSArray> textsFrom(Node first, Name name, size_t count) {
    std::vector<id> out;
    out.reserve(count);
    for (Node c = first; c; c = c->next)
        if (kr::XMLElementHasName(c, name)) out.push_back(text(c));
    return NSMutableArray::arrayWithVector(std::move(out));
}

// The record keys an item's properties are written under, made once with
// their hashes.
struct RecordKey {
    id name;  // held as the dictionaries take it: no reference made for each use
    NSUInteger hash;
    RecordKey(const Ref<NSString> &key) : name(key), hash(key->hash()) {}
};
struct RecordKeys {
    RecordKey uid = KRHPublicationUIDKeyString();
    RecordKey imageURL = "KRHPublishPhotoURLKey"_ns;
    RecordKey uploadPath = "KRHPublishPhotoUploadPath"_ns;
    RecordKey previewURL = "KRHPublishPhotoPreviewURLKey"_ns;
    RecordKey contentVersion = "KRHContentVersionKey"_ns;
    RecordKey propertiesVersion = "KRHPropertiesVersionKey"_ns;
    RecordKey photoDate = "TBPhotoDate"_ns;
    RecordKey latestDate = "KRHPublishLatestDateKey"_ns;
    RecordKey linkURL = "KRHPublishPhotoLinkURLKey"_ns;
    RecordKey author = "KRHPublishPhotoAuthorKey"_ns;
    RecordKey publisher = "KRHPublishPhotoPublisherKey"_ns;
    RecordKey title = "KRHPublishPhotoTitleKey"_ns;
    RecordKey comments = "KRHPublishPhotoCommentsKey"_ns;
    RecordKey keywords = "KRHPublishPhotoKeywordsKey"_ns;
    RecordKey copyright = "KRHPublishPhotoCopyrightKey"_ns;
    RecordKey originalLinkURL = "KRHOriginalPublishPhotoLinkURLKey"_ns;
    RecordKey originalLatestDate = "KRHOriginalPublishLatestDateKey"_ns;
};
const RecordKeys &recordKeys() {
    static const RecordKeys made;
    return made;
}

// The publication UID and the sixteen properties an item may give.
constexpr NSUInteger kMostItemProperties = 17;

struct FeedContext {
    FeedKind kind = FeedKind::RSS2;
    Modules modules;
    Ref<NSString> base;
    bool photoServiceFeed;
    FieldNames names{modules};
};

// Where each field is among an item's children, found in one pass.
class ItemFields {
public:
    ItemFields(const FieldNames &names, Node item) {
        for (Node c = item->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE || !c->name) continue;
            const std::vector<F> *fields = names.fieldsNamed(c, item);
            if (!fields) continue;
            for (F field : *fields) {
                Seen &seen = mSeen[size_t(field)];
                if (!seen.first) seen.first = c;
                ++seen.count;
            }
        }
    }
    Node first(F field) const { return mSeen[size_t(field)].first; }
    // The child of that field when there is exactly one.
    Node single(F field) const { return mSeen[size_t(field)].count == 1 ? mSeen[size_t(field)].first : nullptr; }
    unsigned count(F field) const { return mSeen[size_t(field)].count; }

private:
    struct Seen {
        Node first = nullptr;
        unsigned count = 0;
    };
    std::array<Seen, kFieldCount> mSeen{};
};

// One item's fields, found in the order the feed formats prefer.
class ItemReader {
public:
    ItemReader(const FeedContext &feed, Node item) : f(feed), n(feed.names), fields(feed.names, item), item(item) {}

    // The record's properties in the order they are set, its publication UID
    // first; NO: the item is skipped.
    bool read();
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionaryWithCapacity(kMostItemProperties);

private:
    const FeedContext &f;
    const FieldNames &n;
    const ItemFields fields;
    Node item, group = nullptr, content = nullptr, xhtml = nullptr;
    Ref<NSString> itemDate, itemGUID, searchText;
    Ref<NSString> descriptionText;  // the RSS description's text as it stands (RSS feeds)
    Ref<NSString> imageName;        // the image address's last path component

    // The item's children by field; any other element's by name.
    Node first(Node e, F field) const { return e == item ? fields.first(field) : ::first(e, n[field]); }
    Node single(Node e, F field) const { return e == item ? fields.single(field) : ::single(e, n[field]); }
    Node one(F field) const { return fields.single(field); }
    // Ours, else the older one.
    Node product(F ours) const {
        Node found = one(ours);
        return found ? found : one(F(size_t(ours) + 1));
    }
    Node firstOfContentGroupItem(F field, bool itemFirst) const {
        const Node order[3] = {itemFirst ? item : content, itemFirst ? content : group, itemFirst ? group : item};
        for (Node e : order)
            if (Node found = e ? first(e, field) : nullptr) return found;
        return nullptr;
    }
    Node singleOfItemContentGroup(F field) const {
        for (Node e : {item, content, group})
            if (Node found = e ? single(e, field) : nullptr) return found;
        return nullptr;
    }
    void findContent();
    void readKindFields();
    Ref<NSString> copyright() const;
    bool imageURL(Ref<NSString> *url);
    Ref<NSString> thumbnailURL() const;
    void authorAndPublisher(Ref<NSString> *author, Ref<NSString> *publisher) const;
    Ref<NSString> description() const;
    Ref<NSArray> keywords() const;
    Ref<NSString> link() const;
    void put(const RecordKey &key, id value) {
        if (value) properties->setObject(std::move(value), key.name, key.hash);
    }
};

void ItemReader::findContent() {
    group = fields.first(F::mediaGroup);
    content = group ? first(group, F::mediaContent) : nullptr;
    if (!content) content = fields.first(F::mediaContent);
    // The type, else the medium, names an image; neither: taken as one.
    Mention type = mention(content, "type", "image");
    if (type == Mention::absent || type == Mention::empty) type = mention(content, "medium", "image");
    if (type == Mention::empty || type == Mention::no) content = nullptr;
}

void ItemReader::readKindFields() {
    auto wholeText = [&] { return unescaped(text(item)); };
    switch (f.kind) {
    case FeedKind::Atom: {
        itemDate = text(one(F::updated));
        if (!itemDate) itemDate = text(one(F::published));
        if (!itemDate) itemDate = text(one(F::issued));
        itemGUID = text(one(F::atomID));
        Node atomContent = one(F::atomContent);
        if (containsIgnoringCase(attribute(atomContent, "type"), words().xhtml)) xhtml = atomContent;
        searchText = text(atomContent);
        if (!searchText) searchText = unescaped(text(one(F::summary)));
        if (!searchText) searchText = wholeText();
        break;
    }
    case FeedKind::RSS2:
    case FeedKind::RDF:
        itemDate = text(one(f.kind == FeedKind::RSS2 ? F::pubDate : F::dcDate));
        if (f.kind == FeedKind::RSS2) itemGUID = text(one(F::guid));
        descriptionText = text(one(F::description));
        searchText = unescaped(descriptionText);
        if (!searchText) searchText = wholeText();
        break;
    }
}

Ref<NSString> ItemReader::copyright() const {
    Node element = firstOfContentGroupItem(F::mediaCopyright, false);
    auto words = orElse(text(element), nullptr);
    auto url = orElse(attribute(element, "url"), nullptr);
    if (!words && !url) {
        words = orElse(text(fields.first(F::dcRights)), nullptr);
        if (!words) words = orElse(text(fields.first(F::storeRights)), nullptr);
    }
    if (words && url) return NSString::stringWithFormat("%@ -- %@"_ns, words, url);
    return words ? words : url;
}

// NO: the item names no usable image and is left out.
bool ItemReader::imageURL(Ref<NSString> *url) {
    Ref<NSString> found = text(product(F::image));
    if (!present(found)) {
        Node enclosure = fields.first(F::enclosure);
        const Mention type = mention(enclosure, "type", "image");
        if (type == Mention::empty || type == Mention::no) return false;
        if (type == Mention::yes) found = attributeBefore(enclosure, "url", "?imgmax=");
    }
    if (!present(found)) found = cutBefore(attribute(content, "url"), words().scale);
    if (!present(found)) found = text(one(F::buzzGallery));
    if (!present(found)) found = text(one(F::pheedImgsrc));
    if (!present(found) && fields.first(F::storeCoverArt)) {
        auto covers = all(item, n[F::storeCoverArt]);
        if (!covers.empty()) found = text(covers.back());
    }
    if (!present(found)) {
        if (xhtml) found = KRHArchivedPhotoDB::imageLinkFromXHTML(kr::XMLElementFromLibxml(xhtml), f.base);
        else if (present(searchText)) found = KRHArchivedPhotoDB::imageLinkFromDescription(searchText, f.base);
    }
    auto name = present(found) ? found->lastPathComponent() : nullptr;
    if (!present(name)) return false;
    *url = found;
    imageName = name;
    return true;
}

Ref<NSString> ItemReader::thumbnailURL() const {
    Ref<NSString> found = text(product(F::thumbnail));
    if (!present(found) && f.photoServiceFeed && present(searchText))
        found = KRHArchivedPhotoDB::imageLinkFromDescription(searchText, f.base);
    if (!present(found)) found = attribute(firstOfContentGroupItem(F::mediaThumbnail, true), "url");
    if (!present(found)) found = text(one(F::buzzMob));
    if (!present(found)) found = text(one(F::pheedThumbnail));
    return orElse(found, nullptr);
}

void ItemReader::authorAndPublisher(Ref<NSString> *author, Ref<NSString> *publisher) const {
    if (Node a = one(F::author)) {
        Node name = ::single(a, "name");
        *author = text(name ? name : a);
    } else {
        *author = text(one(F::dcCreator));
    }
    Node holder = content ? content : group ? group : item;
    for (Node credit : all(holder, n[F::mediaCredit])) {
        auto role = attribute(credit, "role");
        if (role && role->isEqualToString(".nimbo publisher"_ns)) *publisher = text(credit);
        else if (present(*author)) *author = text(credit);
    }
}

Ref<NSString> ItemReader::description() const {
    auto plain = [](Node e, const Ref<NSString> &read) -> Ref<NSString> {
        return e ? orElse(unescaped(krh_stringByRemovingHTMLTags(read ? read : text(e))), nullptr) : nullptr;
    };
    auto found = plain(one(F::mediaText), nullptr);
    return found ? found : plain(one(F::description), descriptionText);
}

Ref<NSArray> ItemReader::keywords() const {
    if (Node category = fields.first(F::category)) return textsFrom(category, n[F::category], fields.count(F::category));
    if (auto list = split(text(singleOfItemContentGroup(F::mediaKeywords)), ",")) return list;
    auto category = text(singleOfItemContentGroup(F::mediaCategory));
    if (present(category)) return split(category, countOf(category, u'/') > countOf(category, u' ') ? "/" : " ");
    return split(text(one(F::dcSubject)), " ");
}

Ref<NSString> ItemReader::link() const {
    Node e = one(F::link);
    return e ? orElse(attribute(e, "href"), text(e)) : nullptr;
}

bool ItemReader::read() {
    const RecordKeys &keys = recordKeys();
    findContent();
    readKindFields();
    Ref<NSString> image;
    if (!imageURL(&image)) return false;
    auto cropDate = text(product(F::cropDate));
    auto photoDateText = text(product(F::photoDate));
    auto originalLink = text(product(F::originalLink));
    auto originalDate = text(product(F::originalDate));
    put(keys.uid, orElse(std::move(itemGUID), image));
    Ref<NSString> author, publisher;
    authorAndPublisher(&author, &publisher);
    auto itemLink = link();

    put(keys.imageURL, image);
    auto uploadPath = cutBefore(imageName, words().query)->stringByDeletingPathExtension();
    if (present(uploadPath)) put(keys.uploadPath, std::move(uploadPath));
    put(keys.previewURL, thumbnailURL());
    // The version text and the photo date are mostly the item's date: read once.
    const Ref<NSString> &versionText = present(cropDate) ? cropDate : present(itemDate) ? itemDate : image;
    auto versionInMailForm = mailFormDate(versionText);
    auto version = versionNumber(versionDate(versionText, versionInMailForm));
    put(keys.contentVersion, version);
    put(keys.propertiesVersion, std::move(version));
    const Ref<NSString> &photoDateOrItemDate = present(photoDateText) ? photoDateText : itemDate;
    bool sameDate = photoDateOrItemDate && photoDateOrItemDate->isEqualToString(versionText);
    put(keys.photoDate, sameDate ? std::move(versionInMailForm) : mailFormDate(photoDateOrItemDate));
    // The item's date is read no more: the record takes it.
    auto latest = orElse(std::move(itemDate), image);
    put(keys.latestDate, latest);
    put(keys.linkURL, itemLink);
    put(keys.author, std::move(author));
    put(keys.publisher, std::move(publisher));
    put(keys.title, unescaped(text(one(F::title))));
    put(keys.comments, description());
    put(keys.keywords, keywords());
    put(keys.copyright, copyright());
    put(keys.originalLinkURL, orElse(std::move(originalLink), std::move(itemLink)));
    put(keys.originalLatestDate, orElse(std::move(originalDate), std::move(latest)));
    return true;
}

bool isPhotoServiceFeed(const Ref<NSString> &urlString) {
    auto suffix = settingString(kPhotoServiceSuffixDefault);
    auto url = NSURL::URLWithString(urlString);
    auto host = url ? url->host() : nullptr;
    return suffix && host && host->lowercaseString()->hasSuffix(suffix->lowercaseString());
}

// Where a feed's items stand, by its root: Atom entries below the root, RSS 2.0
// items in the root's channel, RSS 1.0 items below the root beside the channel.
struct FeedLayout {
    FeedKind kind = FeedKind::RSS2;
    Name itemName = nullptr;  // nil: the root is no feed's
    explicit FeedLayout(Node root) {
        if (kr::XMLElementHasName(root, "feed")) {
            kind = FeedKind::Atom;
            itemName = "entry";
        } else if (kr::XMLElementHasName(root, "rss") || kr::XMLElementHasName(root, "rdf:RDF")) {
            kind = kr::XMLElementHasName(root, "rss") ? FeedKind::RSS2 : FeedKind::RDF;
            itemName = "item";
        }
    }
    // Whether the element's parent is where the items stand (when the root has
    // one channel: the document's is checked once read).
    bool holdsItems(Node root, Node parent) const {
        if (kind != FeedKind::RSS2) return parent == root;
        return parent->parent == root && kr::XMLElementHasName(parent, "channel");
    }
};

// The feed's items, read as the parse reaches their ends: a few at a time,
// while their nodes are still in the cache, and then dropped from the
// document, so that feeds of tens of thousands of items are read in the
// memory of a few. The records are kept until the document is known to be a
// feed.
class ItemsAsParsed : public kr::XMLElementEnded {
public:
    explicit ItemsAsParsed(const Ref<NSString> &url) : mURL(url) {}

    void elementEnded(xmlNode *element) override {
        if (!kr::XMLElementHasName(element, "item") && !kr::XMLElementHasName(element, "entry")) return;
        // The top element above it: the document's root, or the parser's
        // stand-in for one while it reads an entity's text.
        Node root = element;
        while (root->parent && root->parent->type == XML_ELEMENT_NODE) root = root->parent;
        const FeedLayout layout(root);
        if (!kr::XMLElementHasName(element, layout.itemName) || !layout.holdsItems(root, element->parent)) return;
        mRoot = root;
        mEnded.push_back(element);
        if (mEnded.size() == kItemsAtATime) readEnded();
    }
    // Once the document is read: the items ended and not yet read, then
    // those the parse left open (whose end a recovering parse never reached),
    // which follow the read items that stayed in the document.
    void readRest(Node root, Node itemParent, Name itemName) {
        mRoot = root;
        readEnded();
        const std::vector<Node> items = all(itemParent, itemName);
        for (size_t k = mReadItemsLeft; k < items.size(); ++k) read(items[k]);
    }
    const std::vector<Ref<NSMutableDictionary>> &records() const { return mRecords; }
    // What rose while an item was read, raised again; no item is read after it.
    void raiseFailure() const {
        if (mFailure) std::rethrow_exception(mFailure);
    }

private:
    // About a level-two cache's worth of items' nodes.
    static constexpr size_t kItemsAtATime = 64;
    Ref<NSString> mURL;
    Node mRoot = nullptr;  // the root of the items taken
    std::unique_ptr<FeedContext> mFeed;
    std::vector<xmlNode *> mEnded;
    size_t mReadItemsLeft = 0;  // read items the document still holds, emptied
    std::vector<Ref<NSMutableDictionary>> mRecords;
    std::exception_ptr mFailure;

    void readEnded() {
        for (xmlNode *item : mEnded) {
            read(item);
            mReadItemsLeft += kr::dropEndedXMLElement(item);
        }
        mEnded.clear();
    }
    void read(Node item) {
        if (mFailure) return;
        // Nothing may rise through the parser.
        try {
            if (!mFeed)
                mFeed.reset(new FeedContext{FeedLayout(mRoot).kind, Modules(mRoot), baseURLString(mURL),
                                            isPhotoServiceFeed(mURL)});
            ItemReader reader(*mFeed, item);
            if (reader.read()) mRecords.push_back(std::move(reader.properties));
        } catch (...) {
            mFailure = std::current_exception();
        }
    }
};

// The document as our XML tree would read it, its items read on the way:
// recovering what a malformed feed still holds, else strictly.
kr::XMLDocPtr parseFeed(const Ref<NSData> &data, const Ref<NSString> &url, std::unique_ptr<ItemsAsParsed> *items) {
    *items = std::make_unique<ItemsAsParsed>(url);
    auto doc = kr::readXMLDocument(data->bytes(), data->length(), NSXMLDocumentTidyXML, items->get());
    if (doc) return doc;
    *items = std::make_unique<ItemsAsParsed>(url);
    return kr::readXMLDocument(data->bytes(), data->length(), NSXMLNodeOptionsNone, items->get());
}

// The channel's element children but its items (which can be tens of
// thousands, and are no field of the channel), found once for every field.
using ChannelChildren = std::vector<Node>;
ChannelChildren channelChildren(Node channel) {
    ChannelChildren out;
    for (Node c : Children(channel))
        if (c->type == XML_ELEMENT_NODE && !kr::XMLElementHasName(c, "item") && !kr::XMLElementHasName(c, "entry"))
            out.push_back(c);
    return out;
}

Ref<NSString> feedLink(const ChannelChildren &channel) {
    for (Node e : allAmong(channel, "link")) {
        auto rel = attribute(e, "rel");
        if (rel && rel->isEqualToString("alternate"_ns)) return attribute(e, "href");
    }
    return text(singleAmong(channel, "link"));
}

Ref<NSString> firstText(const ChannelChildren &channel, std::initializer_list<const char *> names) {
    for (auto n : names)
        if (Node found = singleAmong(channel, n)) return text(found);
    return nullptr;
}

}  // namespace

Ref<NSString> KRHURLStringWithoutCredentials(const Ref<NSString> &urlString) {
    if (!urlString) return nullptr;
    auto scheme = urlString->rangeOfString("://"_ns, NSLiteralSearch);
    if (scheme.location == NSNotFound) return urlString;
    NSUInteger start = scheme.location + scheme.length, end = start, at = NSNotFound;
    for (; end < urlString->length(); ++end) {
        auto c = urlString->characterAtIndex(end);
        if (c == u'/' || c == u'?' || c == u'#') break;
        if (c == u'@') at = end;
    }
    if (at == NSNotFound) return urlString;
    return urlString->substringToIndex(start)->stringByAppendingString(urlString->substringFromIndex(at + 1));
}

Ref<NSString> KRHArchivedPhotoDB::imageLinkFromXHTML(const Ref<NSXMLElement> &xhtml,
                                                     const Ref<NSString> &feedBaseURLString) {
    if (!xhtml) return nullptr;
    auto doc = NSXMLNode::documentWithRootElement(kr_cast<NSXMLElement>(xhtml->copy()));
    return absoluteLink(firstSrc(doc->childAtIndex(0)), feedBaseURLString);
}

Ref<NSString> KRHArchivedPhotoDB::imageLinkFromDescription(const Ref<NSString> &description,
                                                           const Ref<NSString> &feedBaseURLString) {
    if (!present(description)) return nullptr;
    Ref<NSError> error;
    auto doc = NSXMLDocument::documentWithXMLString(description, NSXMLDocumentTidyHTML, &error);
    auto value = doc ? firstSrc(doc->rootElement()) : nullptr;
    if (!value) {
        auto parts = description->componentsSeparatedByString("src="_ns);
        if (parts->count() > 1) {
            auto quoted = kr_cast<NSString>(parts->objectAtIndex(1))->componentsSeparatedByString("\""_ns);
            if (quoted->count() > 2) value = kr_cast<NSString>(quoted->objectAtIndex(1));
        }
    }
    return absoluteLink(value, feedBaseURLString);
}

bool KRHArchivedPhotoDB::readRSSFeedData(const Ref<NSData> &data, const Ref<NSString> &downloadedAtURL) {
    auto url = KRHDownloadableURLString(downloadedAtURL ? downloadedAtURL : ""_ns);
    mProperties->removeAllObjects();
    removeAllPhotos();
    std::unique_ptr<ItemsAsParsed> items;
    auto doc = data && data->length() <= kMaxFeedBytes ? parseFeed(data, url, &items) : nullptr;
    Node root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) return false;
    const FeedLayout layout(root);
    Node channel = nullptr;
    if (layout.kind == FeedKind::Atom) channel = root;
    else if (layout.itemName) channel = single(root, "channel");
    if (!channel) {
        NSLog("This is not a valid RSS or Atom XML document: <%@>"_ns, KRHURLStringWithoutCredentials(url));
        return false;
    }
    readChannel(channel, url);
    items->readRest(root, layout.kind == FeedKind::RSS2 ? channel : root, layout.itemName);
    for (const auto &record : items->records()) addFeedRecord(record);
    items->raiseFailure();
    return true;
}

void KRHArchivedPhotoDB::readChannel(const _xmlNode *channelElement, const Ref<NSString> &url) {
    const ChannelChildren channel = channelChildren(channelElement);
    auto title = unescaped(text(singleAmong(channel, "title")));
    auto guid = orElse(text(product(channel, kGUID)), nullptr);
    if (!guid) guid = orElse(firstText(channel, {"guid", "id"}), nullptr);
    // The digest of the address only stands in for a feed that names none.
    if (!guid) guid = md5Digest(url);
    auto link = orElse(feedLink(channel), nullptr);
    auto date = firstText(channel, {"issued", "modified", "pubDate"});
    setInformation(guid, KRHPublicationUIDKey.str());
    setInformation(orElse(date, guid), "KRHPublishLatestDateKey"_ns);
    setInformation(text(singleAmong(channel, "generator")), "KRHPublishApplicationVersionKey"_ns);
    setInformation(orElse(title, orElse(link, url)), KRHPublishSetNameKey.str());
    setInformation(orElse(link, url), "KRHPublishSetURLKey"_ns);
    setInformation(KRHSubscribedSetType.str(), KRHPublicationTypeKey.str());
    setInformation(text(singleAmong(channel, "author")), "KRHPublishSetAuthorKey"_ns);
    auto categories = allAmong(channel, "category");
    if (!categories.empty()) setInformation(texts(categories), "KRHPublishSetKeywordsKey"_ns);
}

// Without a contents delegate nobody hears of the properties: the record is
// made holding them. Otherwise the library photo is made for the publication
// UID alone and then hears of every property in turn.
void KRHArchivedPhotoDB::addFeedRecord(const Ref<NSMutableDictionary> &properties) {
    if (!mPhotoAlbum) {
        // What adding a photo does but for what needs an album, and for the
        // diff bag, which hears of a record only by its UID: an item's record
        // holds none, nor a source UID. The store's own UID, made (when it
        // has none) before a photo is added, stays as it is.
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        if (mPhotos.empty()) UID();
        mPhotos.push_back(KRHPhotoObjectImpl::recordHolding(properties));
        return;
    }
    if (!albumContentsDelegate()) {
        addPhoto(KRHPhotoObjectImpl::recordHolding(properties));
        return;
    }
    auto record = makeRef<KRHPhotoObjectImpl>();
    const auto &entries = properties->entries();
    record->setInformation(entries.front().second, KRHPublicationUIDKeyString(), false);
    addPhoto(record);
    for (auto e = entries.begin() + 1; e != entries.end(); ++e) record->setInformation(e->second, kr_cast<NSString>(e->first));
}
