// The feed reader of the photo database: RSS 2.0, RSS 1.0 (RDF) and Atom
// documents with the media, Dublin Core, Pheed, Buzznet and music-store
// modules and our own elements, read into album properties and one remote
// photo record per item that names an image.
#include "Publish/KRHArchivedPhotoDB.h"

#include "Utils/CollectionCategories.h"
#include "Utils/StringExtensions.h"
#include "Utils/TextEncodings.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <map>
#include <cmath>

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

bool present(const Ref<NSString> &s) { return s && s->length() > 0; }
Ref<NSString> orElse(const Ref<NSString> &a, const Ref<NSString> &b) { return present(a) ? a : b; }

Ref<NSString> qualified(const Ref<NSString> &prefix, const char *local) {
    if (!prefix) return nullptr;
    auto name = NSString::stringWithUTF8String(local);
    return prefix->length() ? NSString::stringWithFormat("%@:%@"_ns, prefix, name) : name;
}

Ref<NSXMLElement> single(const Ref<NSXMLElement> &e, const Ref<NSString> &name) {
    return e && name ? elementForName(e, name) : nullptr;
}
Ref<NSXMLElement> first(const Ref<NSXMLElement> &e, const Ref<NSString> &name) {
    return e && name ? firstElementForName(e, name) : nullptr;
}
Ref<NSString> text(const Ref<NSXMLElement> &e) { return e ? e->stringValue() : nullptr; }
Ref<NSString> attribute(const Ref<NSXMLElement> &e, const char *name) {
    auto a = e ? e->attributeForName(NSString::stringWithUTF8String(name)) : nullptr;
    return a ? a->stringValue() : nullptr;
}
bool containsIgnoringCase(const Ref<NSString> &s, const char *what) {
    return s && s->rangeOfString(NSString::stringWithUTF8String(what), NSCaseInsensitiveSearch).location != NSNotFound;
}
Ref<NSString> cutBefore(const Ref<NSString> &s, const char *marker) {
    if (!s) return nullptr;
    auto r = s->rangeOfString(NSString::stringWithUTF8String(marker), NSCaseInsensitiveSearch);
    return r.location == NSNotFound ? s : s->substringToIndex(r.location);
}
Ref<NSString> unescaped(const Ref<NSString> &s) { return s ? stringByReplacingMarkupEntities(s) : nullptr; }

// The two prefixes our own elements were written with.
const Ref<NSString> &productPrefix(int which) {
    static const Ref<NSString> prefixes[] = {"kestro"_ns, "zenta-wallpapers"_ns};
    return prefixes[which];
}

// Qualified names that every item asks for, made once per feed: by the
// prefix object (the feed's modules and ours, alive for the whole read) and
// the local name's literal.
class FeedNames {
public:
    Ref<NSString> name(const Ref<NSString> &prefix, const char *local) const {
        if (!prefix) return nullptr;
        auto [it, added] = mNames.try_emplace({prefix.get(), local});
        if (added) it->second = qualified(prefix, local);
        return it->second;
    }

private:
    mutable std::map<std::pair<const NSString *, const char *>, Ref<NSString>> mNames;
};

// Our own elements, under either of the two prefixes they were written with.
Ref<NSXMLElement> product(const Ref<NSXMLElement> &e, const char *local, const FeedNames &names = FeedNames()) {
    auto found = single(e, names.name(productPrefix(0), local));
    return found ? found : single(e, names.name(productPrefix(1), local));
}

Ref<NSString> settingString(const NSStringConstant &key) {
    auto value = NSUserDefaults::standardUserDefaults()->stringForKey(key.str());
    return present(value) ? value : nullptr;
}

struct Modules {
    Ref<NSString> media, dc, pheed, buzz, store;
    explicit Modules(const Ref<NSXMLElement> &root) {
        auto resolve = [&](const Ref<NSString> &uri) { return uri ? root->resolvePrefixForNamespaceURI(uri) : nullptr; };
        media = resolve(kMediaURI.str());
        dc = resolve(kDublinCoreURI.str());
        pheed = resolve(kPheedURI.str());
        buzz = resolve(kBuzznetURI.str());
        store = resolve(settingString(kMusicStoreURIDefault));
    }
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
    return attribute(kr_cast<NSXMLElement>(matches->objectAtIndex(0)), "src");
}

Ref<NSString> baseURLString(const Ref<NSString> &url) {
    auto parts = url->componentsSeparatedByString("/"_ns);
    if (parts->count() <= 1) return url;
    auto head = parts->subarrayWithRange(NSMakeRange(0, parts->count() - 1));
    return head->componentsJoinedByString("/"_ns)->stringByAppendingString("/"_ns);
}

Ref<NSDate> readDate(const Ref<NSString> &s, bool rfc822Only) {
    if (!present(s)) return nullptr;
    Ref<NSDate> d = NSCalendarDate::dateWithString(s, kRFC822Format.str());
    if (d || rfc822Only) return d;
    // The zone letter "Z" of ISO dates is no zone name: it reads as GMT.
    auto iso = s->hasSuffix("Z"_ns) ? s->substringToIndex(s->length() - 1)->stringByAppendingString("GMT"_ns) : s;
    return NSCalendarDate::dateWithString(iso, kISOFormat.str());
    return d;
}

// Seconds since the reference date, clamped to an unsigned 32-bit number.
Ref<NSNumber> versionNumber(const Ref<NSString> &versionText) {
    auto d = readDate(versionText, false);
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

Ref<NSArray> texts(const Ref<NSArray> &elements) {
    auto out = NSMutableArray::array();
    for (const auto &e : *elements) out->addObject(kr_cast<NSXMLElement>(e)->stringValue());
    return out;
}

struct FeedContext {
    FeedKind kind = FeedKind::RSS2;
    Modules modules;
    Ref<NSString> base;
    bool photoServiceFeed;
    FeedNames names;
};

// One item's fields, found in the order the feed formats prefer.
class ItemReader {
public:
    ItemReader(const FeedContext &feed, const Ref<NSXMLElement> &item) : f(feed), m(feed.modules), item(item) {}

    // The record's properties in the order they are set; nil: the item is skipped.
    bool read();
    Ref<NSString> recordGUID;
    std::vector<std::pair<const char *, id>> properties;

private:
    const FeedContext &f;
    const Modules &m;
    Ref<NSXMLElement> item, group, content, xhtml;
    Ref<NSString> itemDate, itemGUID, searchText;

    Ref<NSXMLElement> firstMedia(const Ref<NSXMLElement> &e, const char *local) const {
        return first(e, f.names.name(m.media, local));
    }
    Ref<NSXMLElement> firstMediaOfContentGroupItem(const char *local, bool itemFirst) const {
        std::vector<Ref<NSXMLElement>> order = itemFirst ? std::vector{item, content, group}
                                                         : std::vector{content, group, item};
        for (const auto &e : order)
            if (auto found = firstMedia(e, local)) return found;
        return nullptr;
    }
    Ref<NSXMLElement> singleMediaOfItemContentGroup(const char *local) const {
        for (const auto &e : {item, content, group})
            if (auto found = single(e, f.names.name(m.media, local))) return found;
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
    void put(const char *key, const id &value) {
        if (value) properties.emplace_back(key, value);
    }
};

void ItemReader::findContent() {
    group = firstMedia(item, "group");
    content = firstMedia(group, "content");
    if (!content) content = firstMedia(item, "content");
    auto type = orElse(attribute(content, "type"), attribute(content, "medium"));
    if (type && !containsIgnoringCase(type, "image")) content = nullptr;
}

void ItemReader::readKindFields() {
    auto wholeText = [&] { return unescaped(item->stringValue()); };
    switch (f.kind) {
    case FeedKind::Atom: {
        itemDate = text(single(item, "updated"_ns));
        if (!itemDate) itemDate = text(single(item, "published"_ns));
        if (!itemDate) itemDate = text(single(item, "issued"_ns));
        itemGUID = text(single(item, "id"_ns));
        auto atomContent = single(item, "content"_ns);
        if (containsIgnoringCase(attribute(atomContent, "type"), "xhtml")) xhtml = atomContent;
        searchText = atomContent ? atomContent->stringValue() : nullptr;
        if (!searchText) searchText = unescaped(text(single(item, "summary"_ns)));
        if (!searchText) searchText = wholeText();
        break;
    }
    case FeedKind::RSS2:
    case FeedKind::RDF:
        itemDate = text(single(item, f.kind == FeedKind::RSS2 ? "pubDate"_ns : "dc:date"_ns));
        if (f.kind == FeedKind::RSS2) itemGUID = text(single(item, "guid"_ns));
        searchText = unescaped(text(single(item, "description"_ns)));
        if (!searchText) searchText = wholeText();
        break;
    }
}

Ref<NSString> ItemReader::copyright() const {
    auto element = firstMediaOfContentGroupItem("copyright", false);
    auto words = orElse(text(element), nullptr);
    auto url = orElse(attribute(element, "url"), nullptr);
    if (!words && !url) {
        words = orElse(text(first(item, f.names.name(m.dc, "rights"))), nullptr);
        if (!words) words = orElse(text(first(item, f.names.name(m.store, "rights"))), nullptr);
    }
    if (words && url) return NSString::stringWithFormat("%@ -- %@"_ns, words, url);
    return words ? words : url;
}

// NO: the item names no usable image and is left out.
bool ItemReader::imageURL(Ref<NSString> *url) const {
    Ref<NSString> found = text(product(item, "image", f.names));
    if (!present(found)) {
        auto enclosure = first(item, "enclosure"_ns);
        auto type = attribute(enclosure, "type");
        if (type && !containsIgnoringCase(type, "image")) return false;
        if (type) found = cutBefore(unescaped(attribute(enclosure, "url")), "?imgmax=");
    }
    if (!present(found)) found = cutBefore(attribute(content, "url"), "?x=");
    if (!present(found)) found = text(single(item, f.names.name(m.buzz, "gallery")));
    if (!present(found)) found = text(single(item, f.names.name(m.pheed, "imgsrc")));
    if (!present(found) && m.store) {
        auto covers = item->elementsForName(f.names.name(m.store, "coverArt"));
        if (covers->count()) found = text(kr_cast<NSXMLElement>(covers->lastObject()));
    }
    if (!present(found)) {
        if (xhtml) found = KRHArchivedPhotoDB::imageLinkFromXHTML(xhtml, f.base);
        else if (present(searchText)) found = KRHArchivedPhotoDB::imageLinkFromDescription(searchText, f.base);
    }
    if (!present(found) || !present(found->lastPathComponent())) return false;
    *url = found;
    return true;
}

Ref<NSString> ItemReader::thumbnailURL() const {
    Ref<NSString> found = text(product(item, "thumbnail", f.names));
    if (!present(found) && f.photoServiceFeed && present(searchText))
        found = KRHArchivedPhotoDB::imageLinkFromDescription(searchText, f.base);
    if (!present(found)) found = attribute(firstMediaOfContentGroupItem("thumbnail", true), "url");
    if (!present(found)) found = text(single(item, f.names.name(m.buzz, "mob")));
    if (!present(found)) found = text(single(item, f.names.name(m.pheed, "thumbnail")));
    return orElse(found, nullptr);
}

void ItemReader::authorAndPublisher(Ref<NSString> *author, Ref<NSString> *publisher) const {
    if (auto a = single(item, "author"_ns)) {
        auto name = single(a, "name"_ns);
        *author = text(name ? name : a);
    } else {
        *author = text(single(item, f.names.name(m.dc, "creator")));
    }
    auto holder = content ? content : group ? group : item;
    auto credits = m.media ? holder->elementsForName(f.names.name(m.media, "credit")) : NSArray::array();
    for (const auto &c : *credits) {
        auto credit = kr_cast<NSXMLElement>(c);
        auto role = attribute(credit, "role");
        if (role && role->isEqualToString(".nimbo publisher"_ns)) *publisher = text(credit);
        else if (present(*author)) *author = text(credit);
    }
}

Ref<NSString> ItemReader::description() const {
    auto plain = [](const Ref<NSXMLElement> &e) -> Ref<NSString> {
        return e ? orElse(unescaped(krh_stringByRemovingHTMLTags(e->stringValue())), nullptr) : nullptr;
    };
    auto found = plain(single(item, f.names.name(m.media, "text")));
    return found ? found : plain(single(item, "description"_ns));
}

Ref<NSArray> ItemReader::keywords() const {
    auto categories = item->elementsForName("category"_ns);
    if (categories->count()) return texts(categories);
    if (auto list = split(text(singleMediaOfItemContentGroup("keywords")), ",")) return list;
    auto category = text(singleMediaOfItemContentGroup("category"));
    if (present(category)) return split(category, countOf(category, u'/') > countOf(category, u' ') ? "/" : " ");
    return split(text(single(item, f.names.name(m.dc, "subject"))), " ");
}

Ref<NSString> ItemReader::link() const {
    auto e = single(item, "link"_ns);
    return e ? orElse(attribute(e, "href"), e->stringValue()) : nullptr;
}

bool ItemReader::read() {
    findContent();
    readKindFields();
    Ref<NSString> image;
    if (!imageURL(&image)) return false;
    auto cropDate = text(product(item, "cropDate", f.names));
    auto photoDateText = orElse(text(product(item, "photoDate", f.names)), itemDate);
    auto originalLink = text(product(item, "originallink", f.names));
    auto originalDate = text(product(item, "originalpubdate", f.names));
    auto latest = orElse(itemDate, image);
    recordGUID = orElse(itemGUID, image);
    Ref<NSString> author, publisher;
    authorAndPublisher(&author, &publisher);
    auto itemLink = link();

    put("KRHPublishPhotoURLKey", image);
    auto uploadPath = cutBefore(image->lastPathComponent(), "?")->stringByDeletingPathExtension();
    if (present(uploadPath)) put("KRHPublishPhotoUploadPath", uploadPath);
    put("KRHPublishPhotoPreviewURLKey", thumbnailURL());
    auto version = versionNumber(orElse(cropDate, orElse(itemDate, image)));
    put("KRHContentVersionKey", version);
    put("KRHPropertiesVersionKey", version);
    put("TBPhotoDate", readDate(photoDateText, true));
    put("KRHPublishLatestDateKey", latest);
    put("KRHPublishPhotoLinkURLKey", itemLink);
    put("KRHPublishPhotoAuthorKey", author);
    put("KRHPublishPhotoPublisherKey", publisher);
    put("KRHPublishPhotoTitleKey", unescaped(text(single(item, "title"_ns))));
    put("KRHPublishPhotoCommentsKey", description());
    put("KRHPublishPhotoKeywordsKey", keywords());
    put("KRHPublishPhotoCopyrightKey", copyright());
    put("KRHOriginalPublishPhotoLinkURLKey", orElse(originalLink, itemLink));
    put("KRHOriginalPublishLatestDateKey", orElse(originalDate, latest));
    return true;
}

Ref<NSXMLDocument> parseFeed(const Ref<NSData> &data) {
    Ref<NSError> error;
    auto doc = NSXMLDocument::documentWithData(data, NSXMLDocumentTidyXML, &error);
    if (doc && !error) return doc;
    error = nullptr;
    doc = NSXMLDocument::documentWithData(data, NSXMLNodeOptionsNone, &error);
    return error ? nullptr : doc;
}

Ref<NSString> feedLink(const Ref<NSXMLElement> &channel) {
    auto links = channel->elementsForName("link"_ns);
    for (const auto &l : *links) {
        auto e = kr_cast<NSXMLElement>(l);
        auto rel = attribute(e, "rel");
        if (rel && rel->isEqualToString("alternate"_ns)) return attribute(e, "href");
    }
    return text(single(channel, "link"_ns));
}

Ref<NSString> firstText(const Ref<NSXMLElement> &e, std::initializer_list<const char *> names) {
    for (auto n : names)
        if (auto found = single(e, NSString::stringWithUTF8String(n))) return found->stringValue();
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
    auto root = doc ? doc->rootElement() : nullptr;
    if (!root) return false;
    auto rootName = root->name();
    FeedKind kind = FeedKind::RSS2;
    Ref<NSXMLElement> channel;
    Ref<NSArray> items;
    if (rootName->isEqualToString("feed"_ns)) {
        kind = FeedKind::Atom;
        channel = root;
        items = root->elementsForName("entry"_ns);
    } else if (rootName->isEqualToString("rss"_ns) || rootName->isEqualToString("rdf:RDF"_ns)) {
        kind = rootName->isEqualToString("rss"_ns) ? FeedKind::RSS2 : FeedKind::RDF;
        channel = single(root, "channel"_ns);
        items = channel ? (kind == FeedKind::RSS2 ? channel : root)->elementsForName("item"_ns) : nullptr;
    }
    if (!channel) {
        NSLog("This is not a valid RSS or Atom XML document: <%@>"_ns, KRHURLStringWithoutCredentials(url));
        return false;
    }
    FeedContext feed{kind, Modules(root), baseURLString(url), isPhotoServiceFeed(url), {}};
    readChannel(channel, url);
    for (const auto &i : *items) {
        ItemReader reader(feed, kr_cast<NSXMLElement>(i));
        if (!reader.read()) continue;
        auto record = makeRef<KRHPhotoObjectImpl>();
        record->setInformation(reader.recordGUID, KRHPublicationUIDKey.str(), false);
        addPhoto(record);
        for (const auto &[key, value] : reader.properties)
            record->setInformation(value, NSString::stringWithUTF8String(key));
    }
    return true;
}

void KRHArchivedPhotoDB::readChannel(const Ref<NSXMLElement> &channel, const Ref<NSString> &url) {
    auto title = unescaped(text(single(channel, "title"_ns)));
    auto guid = orElse(text(product(channel, "guid")), nullptr);
    if (!guid) guid = orElse(firstText(channel, {"guid", "id"}), md5Digest(url));
    auto link = orElse(feedLink(channel), nullptr);
    auto date = firstText(channel, {"issued", "modified", "pubDate"});
    setInformation(guid, KRHPublicationUIDKey.str());
    setInformation(orElse(date, guid), "KRHPublishLatestDateKey"_ns);
    setInformation(text(single(channel, "generator"_ns)), "KRHPublishApplicationVersionKey"_ns);
    setInformation(orElse(title, orElse(link, url)), KRHPublishSetNameKey.str());
    setInformation(orElse(link, url), "KRHPublishSetURLKey"_ns);
    setInformation(KRHSubscribedSetType.str(), KRHPublicationTypeKey.str());
    setInformation(text(single(channel, "author"_ns)), "KRHPublishSetAuthorKey"_ns);
    auto categories = channel->elementsForName("category"_ns);
    if (categories->count()) setInformation(texts(categories), "KRHPublishSetKeywordsKey"_ns);
}
