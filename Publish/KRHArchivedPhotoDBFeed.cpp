// The feed reader of the photo database: RSS 2.0, RSS 1.0 (RDF) and Atom
// documents with the media, Dublin Core, Pheed, Buzznet and music-store
// modules and our own elements, read into album properties and one remote
// photo record per item that names an image. Feeds can hold tens of
// thousands of items: the reader walks libxml2's tree of the document
// directly, finding elements and texts as our XML tree would hold them.
#include "Publish/KRHArchivedPhotoDB.h"

#include "Utils/CollectionCategories.h"
#include "Utils/StringExtensions.h"
#include "Utils/TextEncodings.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSXMLLibxml.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
Ref<NSString> orElse(const Ref<NSString> &a, const Ref<NSString> &b) { return present(a) ? a : b; }

// The child element of that name when there is exactly one.
Node single(Node e, Name name) {
    Node found = nullptr;
    if (!e || !name) return nullptr;
    for (Node c = e->children; c; c = c->next) {
        if (!kr::XMLElementHasName(c, name)) continue;
        if (found) return nullptr;
        found = c;
    }
    return found;
}
Node first(Node e, Name name) {
    if (!e || !name) return nullptr;
    for (Node c = e->children; c; c = c->next)
        if (kr::XMLElementHasName(c, name)) return c;
    return nullptr;
}
std::vector<Node> all(Node e, Name name) {
    std::vector<Node> out;
    if (!e || !name) return out;
    for (Node c = e->children; c; c = c->next)
        if (kr::XMLElementHasName(c, name)) out.push_back(c);
    return out;
}
Ref<NSString> text(Node e) { return e ? NSString::stringWithUTF16(kr::XMLElementStringValue(e)) : nullptr; }
Ref<NSString> attribute(Node e, const char *name) { return kr::XMLElementAttribute(e, name); }
// The words every item is searched for, made once.
struct Words {
    Ref<NSString> image = "image"_ns, xhtml = "xhtml"_ns, imageMaximum = "?imgmax="_ns, scale = "?x="_ns, query = "?"_ns;
};
const Words &words() {
    static const Words made;
    return made;
}
bool containsIgnoringCase(const Ref<NSString> &s, const Ref<NSString> &what) {
    return s && s->rangeOfString(what, NSCaseInsensitiveSearch).location != NSNotFound;
}
Ref<NSString> cutBefore(const Ref<NSString> &s, const Ref<NSString> &marker) {
    if (!s) return nullptr;
    auto r = s->rangeOfString(marker, NSCaseInsensitiveSearch);
    return r.location == NSNotFound ? s : s->substringToIndex(r.location);
}
Ref<NSString> unescaped(const Ref<NSString> &s) { return s ? stringByReplacingMarkupEntities(s) : nullptr; }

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

Node product(Node e, const ProductName &name) {
    auto found = single(e, name.ours);
    return found ? found : single(e, name.older);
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
// Most feeds date their items in GMT: that zone is looked up once, and such
// a date is read through the numeric zone of the same instant.
const Ref<NSTimeZone> &greenwichZone() {
    static const Ref<NSTimeZone> zone = NSTimeZone::timeZoneWithName("GMT"_ns);
    return zone;
}
Ref<NSDate> mailFormDate(const Ref<NSString> &s) {
    static const Ref<NSString> greenwich = " GMT"_ns, numeric = "+0000"_ns;
    if (!present(s)) return nullptr;
    if (!s->hasSuffix(greenwich)) return NSCalendarDate::dateWithString(s, kRFC822Format.str());
    auto inNumericZone = s->substringToIndex(s->length() - 3)->stringByAppendingString(numeric);
    auto date = NSCalendarDate::dateWithString(inNumericZone, kRFC822Format.str());
    if (date) date->setTimeZone(greenwichZone());
    return date;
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
    auto out = NSMutableArray::array();
    for (Node e : elements) out->addObject(text(e));
    return out;
}

// The record keys an item's properties are written under, made once.
struct RecordKeys {
    Ref<NSString> imageURL = "KRHPublishPhotoURLKey"_ns;
    Ref<NSString> uploadPath = "KRHPublishPhotoUploadPath"_ns;
    Ref<NSString> previewURL = "KRHPublishPhotoPreviewURLKey"_ns;
    Ref<NSString> contentVersion = "KRHContentVersionKey"_ns;
    Ref<NSString> propertiesVersion = "KRHPropertiesVersionKey"_ns;
    Ref<NSString> photoDate = "TBPhotoDate"_ns;
    Ref<NSString> latestDate = "KRHPublishLatestDateKey"_ns;
    Ref<NSString> linkURL = "KRHPublishPhotoLinkURLKey"_ns;
    Ref<NSString> author = "KRHPublishPhotoAuthorKey"_ns;
    Ref<NSString> publisher = "KRHPublishPhotoPublisherKey"_ns;
    Ref<NSString> title = "KRHPublishPhotoTitleKey"_ns;
    Ref<NSString> comments = "KRHPublishPhotoCommentsKey"_ns;
    Ref<NSString> keywords = "KRHPublishPhotoKeywordsKey"_ns;
    Ref<NSString> copyright = "KRHPublishPhotoCopyrightKey"_ns;
    Ref<NSString> originalLinkURL = "KRHOriginalPublishPhotoLinkURLKey"_ns;
    Ref<NSString> originalLatestDate = "KRHOriginalPublishLatestDateKey"_ns;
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
};

// One item's fields, found in the order the feed formats prefer.
class ItemReader {
public:
    ItemReader(const FeedContext &feed, Node item) : f(feed), m(feed.modules), item(item) {}

    // The record's properties in the order they are set, its publication UID
    // first; NO: the item is skipped.
    bool read();
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionaryWithCapacity(kMostItemProperties);

private:
    const FeedContext &f;
    const Modules &m;
    Node item, group = nullptr, content = nullptr, xhtml = nullptr;
    Ref<NSString> itemDate, itemGUID, searchText;

    Node firstMedia(Node e, const char *local) const { return first(e, m.media[local]); }
    Node firstMediaOfContentGroupItem(const char *local, bool itemFirst) const {
        const Node order[3] = {itemFirst ? item : content, itemFirst ? content : group, itemFirst ? group : item};
        for (Node e : order)
            if (Node found = firstMedia(e, local)) return found;
        return nullptr;
    }
    Node singleMediaOfItemContentGroup(const char *local) const {
        for (Node e : {item, content, group})
            if (Node found = single(e, m.media[local])) return found;
        return nullptr;
    }
    void findContent();
    void readKindFields();
    Ref<NSString> copyright() const;
    bool imageURL(Ref<NSString> *url) const;
    Ref<NSString> thumbnailURL() const;
    void authorAndPublisher(Ref<NSString> *author, Ref<NSString> *publisher) const;
    Ref<NSString> description() const;
    Ref<NSArray> keywords() const;
    Ref<NSString> link() const;
    void put(const Ref<NSString> &key, const id &value) {
        if (value) properties->setObject(value, key);
    }
};

void ItemReader::findContent() {
    group = firstMedia(item, "group");
    content = firstMedia(group, "content");
    if (!content) content = firstMedia(item, "content");
    auto type = orElse(attribute(content, "type"), attribute(content, "medium"));
    if (type && !containsIgnoringCase(type, words().image)) content = nullptr;
}

void ItemReader::readKindFields() {
    auto wholeText = [&] { return unescaped(text(item)); };
    switch (f.kind) {
    case FeedKind::Atom: {
        itemDate = text(single(item, "updated"));
        if (!itemDate) itemDate = text(single(item, "published"));
        if (!itemDate) itemDate = text(single(item, "issued"));
        itemGUID = text(single(item, "id"));
        Node atomContent = single(item, "content");
        if (containsIgnoringCase(attribute(atomContent, "type"), words().xhtml)) xhtml = atomContent;
        searchText = text(atomContent);
        if (!searchText) searchText = unescaped(text(single(item, "summary")));
        if (!searchText) searchText = wholeText();
        break;
    }
    case FeedKind::RSS2:
    case FeedKind::RDF:
        itemDate = text(single(item, f.kind == FeedKind::RSS2 ? "pubDate" : "dc:date"));
        if (f.kind == FeedKind::RSS2) itemGUID = text(single(item, "guid"));
        searchText = unescaped(text(single(item, "description")));
        if (!searchText) searchText = wholeText();
        break;
    }
}

Ref<NSString> ItemReader::copyright() const {
    Node element = firstMediaOfContentGroupItem("copyright", false);
    auto words = orElse(text(element), nullptr);
    auto url = orElse(attribute(element, "url"), nullptr);
    if (!words && !url) {
        words = orElse(text(first(item, m.dc["rights"])), nullptr);
        if (!words) words = orElse(text(first(item, m.store["rights"])), nullptr);
    }
    if (words && url) return NSString::stringWithFormat("%@ -- %@"_ns, words, url);
    return words ? words : url;
}

// NO: the item names no usable image and is left out.
bool ItemReader::imageURL(Ref<NSString> *url) const {
    Ref<NSString> found = text(product(item, kImage));
    if (!present(found)) {
        Node enclosure = first(item, "enclosure");
        auto type = attribute(enclosure, "type");
        if (type && !containsIgnoringCase(type, words().image)) return false;
        if (type) found = cutBefore(unescaped(attribute(enclosure, "url")), words().imageMaximum);
    }
    if (!present(found)) found = cutBefore(attribute(content, "url"), words().scale);
    if (!present(found)) found = text(single(item, m.buzz["gallery"]));
    if (!present(found)) found = text(single(item, m.pheed["imgsrc"]));
    if (!present(found) && m.store) {
        auto covers = all(item, m.store["coverArt"]);
        if (!covers.empty()) found = text(covers.back());
    }
    if (!present(found)) {
        if (xhtml) found = KRHArchivedPhotoDB::imageLinkFromXHTML(kr::XMLElementFromLibxml(xhtml), f.base);
        else if (present(searchText)) found = KRHArchivedPhotoDB::imageLinkFromDescription(searchText, f.base);
    }
    if (!present(found) || !present(found->lastPathComponent())) return false;
    *url = found;
    return true;
}

Ref<NSString> ItemReader::thumbnailURL() const {
    Ref<NSString> found = text(product(item, kThumbnail));
    if (!present(found) && f.photoServiceFeed && present(searchText))
        found = KRHArchivedPhotoDB::imageLinkFromDescription(searchText, f.base);
    if (!present(found)) found = attribute(firstMediaOfContentGroupItem("thumbnail", true), "url");
    if (!present(found)) found = text(single(item, m.buzz["mob"]));
    if (!present(found)) found = text(single(item, m.pheed["thumbnail"]));
    return orElse(found, nullptr);
}

void ItemReader::authorAndPublisher(Ref<NSString> *author, Ref<NSString> *publisher) const {
    if (Node a = single(item, "author")) {
        Node name = single(a, "name");
        *author = text(name ? name : a);
    } else {
        *author = text(single(item, m.dc["creator"]));
    }
    Node holder = content ? content : group ? group : item;
    for (Node credit : all(holder, m.media["credit"])) {
        auto role = attribute(credit, "role");
        if (role && role->isEqualToString(".nimbo publisher"_ns)) *publisher = text(credit);
        else if (present(*author)) *author = text(credit);
    }
}

Ref<NSString> ItemReader::description() const {
    auto plain = [](Node e) -> Ref<NSString> {
        return e ? orElse(unescaped(krh_stringByRemovingHTMLTags(text(e))), nullptr) : nullptr;
    };
    auto found = plain(single(item, m.media["text"]));
    return found ? found : plain(single(item, "description"));
}

Ref<NSArray> ItemReader::keywords() const {
    auto categories = all(item, "category");
    if (!categories.empty()) return texts(categories);
    if (auto list = split(text(singleMediaOfItemContentGroup("keywords")), ",")) return list;
    auto category = text(singleMediaOfItemContentGroup("category"));
    if (present(category)) return split(category, countOf(category, u'/') > countOf(category, u' ') ? "/" : " ");
    return split(text(single(item, m.dc["subject"])), " ");
}

Ref<NSString> ItemReader::link() const {
    Node e = single(item, "link");
    return e ? orElse(attribute(e, "href"), text(e)) : nullptr;
}

bool ItemReader::read() {
    const RecordKeys &keys = recordKeys();
    findContent();
    readKindFields();
    Ref<NSString> image;
    if (!imageURL(&image)) return false;
    auto cropDate = text(product(item, kCropDate));
    auto photoDateText = orElse(text(product(item, kPhotoDate)), itemDate);
    auto originalLink = text(product(item, kOriginalLink));
    auto originalDate = text(product(item, kOriginalDate));
    auto latest = orElse(itemDate, image);
    put(KRHPublicationUIDKeyString(), orElse(itemGUID, image));
    Ref<NSString> author, publisher;
    authorAndPublisher(&author, &publisher);
    auto itemLink = link();

    put(keys.imageURL, image);
    auto uploadPath = cutBefore(image->lastPathComponent(), words().query)->stringByDeletingPathExtension();
    if (present(uploadPath)) put(keys.uploadPath, uploadPath);
    put(keys.previewURL, thumbnailURL());
    // The version text and the photo date are mostly the item's date: read once.
    auto versionText = orElse(cropDate, orElse(itemDate, image));
    auto versionInMailForm = mailFormDate(versionText);
    auto version = versionNumber(versionDate(versionText, versionInMailForm));
    put(keys.contentVersion, version);
    put(keys.propertiesVersion, version);
    bool sameDate = photoDateText && photoDateText->isEqualToString(versionText);
    put(keys.photoDate, sameDate ? versionInMailForm : mailFormDate(photoDateText));
    put(keys.latestDate, latest);
    put(keys.linkURL, itemLink);
    put(keys.author, author);
    put(keys.publisher, publisher);
    put(keys.title, unescaped(text(single(item, "title"))));
    put(keys.comments, description());
    put(keys.keywords, keywords());
    put(keys.copyright, copyright());
    put(keys.originalLinkURL, orElse(originalLink, itemLink));
    put(keys.originalLatestDate, orElse(originalDate, latest));
    return true;
}

// The document as our XML tree would read it: recovering what a malformed
// feed still holds, else strictly.
kr::XMLDocPtr parseFeed(const Ref<NSData> &data) {
    auto doc = kr::readXMLDocument(data->bytes(), data->length(), NSXMLDocumentTidyXML);
    return doc ? std::move(doc) : kr::readXMLDocument(data->bytes(), data->length(), NSXMLNodeOptionsNone);
}

Ref<NSString> feedLink(Node channel) {
    for (Node e : all(channel, "link")) {
        auto rel = attribute(e, "rel");
        if (rel && rel->isEqualToString("alternate"_ns)) return attribute(e, "href");
    }
    return text(single(channel, "link"));
}

Ref<NSString> firstText(Node e, std::initializer_list<const char *> names) {
    for (auto n : names)
        if (Node found = single(e, n)) return text(found);
    return nullptr;
}

bool isPhotoServiceFeed(const Ref<NSString> &urlString) {
    auto suffix = settingString(kPhotoServiceSuffixDefault);
    auto url = NSURL::URLWithString(urlString);
    auto host = url ? url->host() : nullptr;
    return suffix && host && host->lowercaseString()->hasSuffix(suffix->lowercaseString());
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
    auto doc = data && data->length() <= kMaxFeedBytes ? parseFeed(data) : nullptr;
    Node root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) return false;
    FeedKind kind = FeedKind::RSS2;
    Node channel = nullptr, itemParent = nullptr;
    Name itemName = "item";
    if (kr::XMLElementHasName(root, "feed")) {
        kind = FeedKind::Atom;
        channel = itemParent = root;
        itemName = "entry";
    } else if (kr::XMLElementHasName(root, "rss") || kr::XMLElementHasName(root, "rdf:RDF")) {
        kind = kr::XMLElementHasName(root, "rss") ? FeedKind::RSS2 : FeedKind::RDF;
        channel = single(root, "channel");
        itemParent = kind == FeedKind::RSS2 ? channel : root;
    }
    if (!channel) {
        NSLog("This is not a valid RSS or Atom XML document: <%@>"_ns, KRHURLStringWithoutCredentials(url));
        return false;
    }
    FeedContext feed{kind, Modules(root), baseURLString(url), isPhotoServiceFeed(url)};
    readChannel(channel, url);
    for (Node i : all(itemParent, itemName)) {
        ItemReader reader(feed, i);
        if (reader.read()) addFeedRecord(reader.properties);
    }
    return true;
}

void KRHArchivedPhotoDB::readChannel(const _xmlNode *channel, const Ref<NSString> &url) {
    auto title = unescaped(text(single(channel, "title")));
    auto guid = orElse(text(product(channel, kGUID)), nullptr);
    if (!guid) guid = orElse(firstText(channel, {"guid", "id"}), md5Digest(url));
    auto link = orElse(feedLink(channel), nullptr);
    auto date = firstText(channel, {"issued", "modified", "pubDate"});
    setInformation(guid, KRHPublicationUIDKey.str());
    setInformation(orElse(date, guid), "KRHPublishLatestDateKey"_ns);
    setInformation(text(single(channel, "generator")), "KRHPublishApplicationVersionKey"_ns);
    setInformation(orElse(title, orElse(link, url)), KRHPublishSetNameKey.str());
    setInformation(orElse(link, url), "KRHPublishSetURLKey"_ns);
    setInformation(KRHSubscribedSetType.str(), KRHPublicationTypeKey.str());
    setInformation(text(single(channel, "author")), "KRHPublishSetAuthorKey"_ns);
    auto categories = all(channel, "category");
    if (!categories.empty()) setInformation(texts(categories), "KRHPublishSetKeywordsKey"_ns);
}

// Without a contents delegate nobody hears of the properties: the record is
// made holding them. Otherwise the library photo is made for the publication
// UID alone and then hears of every property in turn.
void KRHArchivedPhotoDB::addFeedRecord(const Ref<NSMutableDictionary> &properties) {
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
