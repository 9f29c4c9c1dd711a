#include "platform/Foundation/NSXMLNode.h"

#include "platform/Foundation/NSException.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <mutex>

KR_DEFINE_CLASS(NSXMLNode, NSObject)
KR_DEFINE_CLASS(NSXMLElement, NSXMLNode)
KR_DEFINE_CLASS(NSXMLDocument, NSXMLNode)

namespace {

constexpr NSUInteger kPreserveWhitespace = 1u << 25;

void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

const xmlChar *X(const std::string &s) { return reinterpret_cast<const xmlChar *>(s.c_str()); }

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

Ref<NSString> fromXml(const xmlChar *text) {
    if (!text) return ""_ns;
    auto s = NSString::stringWithUTF8String(reinterpret_cast<const char *>(text));
    return s ? s : ""_ns;
}

struct DocDeleter {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// ---- our tree -> libxml2 ----------------------------------------------------

xmlNode *toLibxml(const NSXMLNode &node, xmlDoc *doc);

void addLibxmlChildren(const NSXMLNode &node, xmlNode *to, xmlDoc *doc) {
    for (const auto &child : node.childNodes())
        if (xmlNode *c = toLibxml(*child, doc)) xmlAddChild(to, c);
}

xmlNode *toLibxml(const NSXMLNode &node, xmlDoc *doc) {
    std::string value = utf8(node.kind() == NSXMLElementKind ? nullptr : node.stringValue());
    switch (node.kind()) {
    case NSXMLTextKind: return xmlNewDocText(doc, X(value));
    case NSXMLCommentKind: return xmlNewDocComment(doc, X(value));
    case NSXMLElementKind: {
        xmlNode *e = xmlNewDocNode(doc, nullptr, X(utf8(node.name())), nullptr);
        const auto &element = static_cast<const NSXMLElement &>(node);
        for (const auto &a : element.attributeNodes())
            xmlNewProp(e, X(utf8(a->name())), X(utf8(a->stringValue())));
        addLibxmlChildren(node, e, doc);
        return e;
    }
    default: return nullptr;
    }
}

Ref<NSString> dumpNode(const NSXMLNode &node, NSUInteger options) {
    initLibxml();
    if (node.kind() == NSXMLAttributeKind) {
        // name="value" with the value escaped as an attribute value.
        DocPtr doc(xmlNewDoc(X("1.0")));
        xmlNode *e = xmlNewDocNode(doc.get(), nullptr, X("a"), nullptr);
        xmlDocSetRootElement(doc.get(), e);
        xmlAttr *attr = xmlNewProp(e, X(utf8(node.name())), X(utf8(node.stringValue())));
        xmlBuffer *buf = xmlBufferCreate();
        xmlAttrSerializeTxtContent(buf, doc.get(), attr, X(utf8(node.stringValue())));
        std::string out = utf8(node.name()) + "=\"" + reinterpret_cast<const char *>(xmlBufferContent(buf)) + "\"";
        xmlBufferFree(buf);
        return NSString::stringWithUTF8String(out);
    }
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode *n = toLibxml(node, doc.get());
    if (!n) return ""_ns;
    xmlBuffer *buf = xmlBufferCreate();
    xmlNodeDump(buf, doc.get(), n, 0, (options & NSXMLNodePrettyPrint) ? 1 : 0);
    auto s = fromXml(xmlBufferContent(buf));
    xmlBufferFree(buf);
    xmlFreeNode(n);
    return s;
}

// ---- libxml2 -> our tree ----------------------------------------------------

bool isBlank(const xmlChar *text) {
    for (const xmlChar *p = text; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    return true;
}

Ref<NSXMLNode> fromLibxml(const xmlNode *n, NSUInteger options);

void addChildrenFrom(NSXMLElement &to, const xmlNode *first, NSUInteger options) {
    for (const xmlNode *c = first; c; c = c->next)
        if (auto child = fromLibxml(c, options)) to.addChild(child);
}

Ref<NSXMLNode> fromLibxml(const xmlNode *n, NSUInteger options) {
    switch (n->type) {
    case XML_ELEMENT_NODE: {
        auto e = makeRef<NSXMLElement>(fromXml(n->name));
        for (const xmlAttr *a = n->properties; a; a = a->next) {
            xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
            e->addAttribute(NSXMLNode::attributeWithName(fromXml(a->name), fromXml(v)));
            xmlFree(v);
        }
        addChildrenFrom(*e, n->children, options);
        return e;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (!(options & kPreserveWhitespace) && isBlank(n->content)) return nullptr;
        return NSXMLNode::textWithStringValue(fromXml(n->content));
    case XML_COMMENT_NODE: return NSXMLNode::commentWithStringValue(fromXml(n->content));
    default: return nullptr;  // entity references, processing instructions, DTDs
    }
}

Ref<NSError> parseError(xmlParserCtxt *ctxt) {
    const xmlError *err = xmlCtxtGetLastError(ctxt);
    int code = err ? err->code : XML_ERR_DOCUMENT_EMPTY;
    auto message = err && err->message ? fromXml(reinterpret_cast<const xmlChar *>(err->message)) : "no XML"_ns;
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(message, id(NSLocalizedDescriptionKey));
    return NSError::errorWithDomain(NSXMLParserErrorDomain, code, info);
}

// Parses bytes into a libxml2 document; nil and *error on malformed input.
// encoding: nil to follow the declaration, "UTF-8" for text already decoded.
DocPtr parseBytes(const char *bytes, std::size_t length, const char *encoding, Ref<NSError> *error) {
    initLibxml();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt *)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt) return nullptr;
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    DocPtr doc(length > 0x7fffffff ? nullptr
                                   : xmlCtxtReadMemory(ctxt.get(), bytes, int(length), nullptr, encoding, flags));
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        if (error) *error = parseError(ctxt.get());
        return nullptr;
    }
    if (error) *error = nullptr;
    return doc;
}

void requireNode(const Ref<NSXMLNode> &child) {
    if (!child) NSException::raise(NSInvalidArgumentException, "nil XML node");
    if (child->parent())
        NSException::raise(NSInternalInconsistencyException, "XML node %@ already has a parent", child->name());
}

}  // namespace

// ---- NSXMLNode ----------------------------------------------------------------

NSXMLNode::NSXMLNode(NSXMLNodeKind kind) : mKind(kind) {}

NSXMLNode::~NSXMLNode() {
    for (auto &c : mChildren) c->mParent = nullptr;
}

Ref<NSXMLElement> NSXMLNode::elementWithName(const Ref<NSString> &name) { return makeRef<NSXMLElement>(name); }

Ref<NSXMLElement> NSXMLNode::elementWithName(const Ref<NSString> &name, const Ref<NSString> &stringValue) {
    return makeRef<NSXMLElement>(name, stringValue);
}

Ref<NSXMLElement> NSXMLNode::elementWithName(const Ref<NSString> &name, const Ref<NSArray> &children,
                                             const Ref<NSArray> &attributes) {
    auto e = makeRef<NSXMLElement>(name);
    e->setChildren(children);
    e->setAttributes(attributes);
    return e;
}

Ref<NSXMLNode> NSXMLNode::attributeWithName(const Ref<NSString> &name, const Ref<NSString> &stringValue) {
    auto a = makeRef<NSXMLNode>(NSXMLAttributeKind);
    a->mName = name;
    a->mValue = stringValue ? stringValue : ""_ns;
    return a;
}

Ref<NSXMLNode> NSXMLNode::textWithStringValue(const Ref<NSString> &stringValue) {
    auto t = makeRef<NSXMLNode>(NSXMLTextKind);
    t->mValue = stringValue ? stringValue : ""_ns;
    return t;
}

Ref<NSXMLNode> NSXMLNode::commentWithStringValue(const Ref<NSString> &stringValue) {
    auto t = makeRef<NSXMLNode>(NSXMLCommentKind);
    t->mValue = stringValue ? stringValue : ""_ns;
    return t;
}

Ref<NSXMLDocument> NSXMLNode::document() { return makeRef<NSXMLDocument>(); }

Ref<NSXMLDocument> NSXMLNode::documentWithRootElement(const Ref<NSXMLElement> &element) {
    return makeRef<NSXMLDocument>(element);
}

Ref<NSString> NSXMLNode::stringValue() const {
    if (mKind != NSXMLElementKind && mKind != NSXMLDocumentKind) return mValue ? mValue : ""_ns;
    auto out = NSMutableString::string();
    for (const auto &c : mChildren)
        if (c->mKind == NSXMLTextKind || c->mKind == NSXMLElementKind) out->appendString(c->stringValue());
    return out;
}

void NSXMLNode::setStringValue(const Ref<NSString> &value) {
    if (mKind != NSXMLElementKind && mKind != NSXMLDocumentKind) {
        mValue = value ? value : ""_ns;
        return;
    }
    while (!mChildren.empty()) removeNodeAtIndex(mChildren.size() - 1);
    if (value && value->length() > 0) insertNode(textWithStringValue(value), 0);
}

NSXMLDocument *NSXMLNode::rootDocument() const {
    const NSXMLNode *n = this;
    while (n->mParent) n = n->mParent;
    return n->mKind == NSXMLDocumentKind ? const_cast<NSXMLDocument *>(static_cast<const NSXMLDocument *>(n))
                                         : nullptr;
}

NSUInteger NSXMLNode::index() const {
    if (!mParent) return 0;
    const auto &siblings = mParent->mChildren;
    for (NSUInteger i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return i;
    return 0;
}

Ref<NSXMLNode> NSXMLNode::childAtIndex(NSUInteger index) const {
    return index < mChildren.size() ? mChildren[index] : nullptr;
}

Ref<NSArray> NSXMLNode::children() const {
    if (mChildren.empty()) return nullptr;
    return NSArray::arrayWithVector(std::vector<id>(mChildren.begin(), mChildren.end()));
}

void NSXMLNode::detach() {
    if (!mParent) return;
    if (mKind == NSXMLAttributeKind && mParent->mKind == NSXMLElementKind) {
        static_cast<NSXMLElement *>(mParent)->removeAttributeForName(mName);
        return;
    }
    mParent->removeNodeAtIndex(index());
}

Ref<NSString> NSXMLNode::XMLStringWithOptions(NSUInteger options) const { return dumpNode(*this, options); }

void NSXMLNode::insertNode(const Ref<NSXMLNode> &child, NSUInteger index) {
    requireNode(child);
    if (index > mChildren.size()) NSException::raise(NSRangeException, "XML child index %lu beyond the end", index);
    child->mParent = this;
    mChildren.insert(mChildren.begin() + index, child);
}

void NSXMLNode::removeNodeAtIndex(NSUInteger index) {
    if (index >= mChildren.size()) NSException::raise(NSRangeException, "XML child index %lu beyond the end", index);
    mChildren[index]->mParent = nullptr;
    mChildren.erase(mChildren.begin() + index);
}

void NSXMLNode::copyInto(NSXMLNode &to) const {
    to.mKind = mKind;
    to.mName = mName;
    to.mValue = mValue;
    for (const auto &c : mChildren) to.insertNode(kr_cast<NSXMLNode>(c->copy()), to.mChildren.size());
}

id NSXMLNode::copyWithZone(void *) const {
    auto n = makeRef<NSXMLNode>(mKind);
    copyInto(*n);
    return n;
}

// ---- NSXMLElement ---------------------------------------------------------------

NSXMLElement::NSXMLElement() : NSXMLNode(NSXMLElementKind) {}

NSXMLElement::NSXMLElement(const Ref<NSString> &name) : NSXMLNode(NSXMLElementKind) { mName = name; }

NSXMLElement::NSXMLElement(const Ref<NSString> &name, const Ref<NSString> &stringValue) : NSXMLElement(name) {
    if (stringValue && stringValue->length() > 0) mChildren.push_back(textWithStringValue(stringValue));
    for (auto &c : mChildren) c->mParent = this;
}

Ref<NSXMLElement> NSXMLElement::elementWithXMLString(const Ref<NSString> &string, Ref<NSError> *error) {
    std::string text = utf8(string);
    DocPtr doc = parseBytes(text.data(), text.size(), "UTF-8", error);
    if (!doc) return nullptr;
    return kr_cast<NSXMLElement>(fromLibxml(xmlDocGetRootElement(doc.get()), NSXMLNodeOptionsNone));
}

void NSXMLElement::addChild(const Ref<NSXMLNode> &child) { insertNode(child, mChildren.size()); }

void NSXMLElement::insertChild(const Ref<NSXMLNode> &child, NSUInteger index) { insertNode(child, index); }

void NSXMLElement::removeChildAtIndex(NSUInteger index) { removeNodeAtIndex(index); }

void NSXMLElement::setChildren(const Ref<NSArray> &children) {
    while (!mChildren.empty()) removeNodeAtIndex(mChildren.size() - 1);
    if (!children) return;
    for (const auto &c : *children) addChild(kr_cast<NSXMLNode>(c));
}

Ref<NSArray> NSXMLElement::elementsForName(const Ref<NSString> &name) const {
    std::vector<id> out;
    for (const auto &c : mChildren)
        if (c->kind() == NSXMLElementKind && c->name() && name && c->name()->isEqualToString(name)) out.push_back(c);
    return NSArray::arrayWithVector(std::move(out));
}

void NSXMLElement::addAttribute(const Ref<NSXMLNode> &attribute) {
    requireNode(attribute);
    if (attribute->kind() != NSXMLAttributeKind)
        NSException::raise(NSInvalidArgumentException, "not an XML attribute");
    removeAttributeForName(attribute->name());
    attribute->mParent = this;
    mAttributes.push_back(attribute);
}

void NSXMLElement::removeAttributeForName(const Ref<NSString> &name) {
    auto it = std::find_if(mAttributes.begin(), mAttributes.end(),
                           [&](const Ref<NSXMLNode> &a) { return a->name() && name && a->name()->isEqualToString(name); });
    if (it == mAttributes.end()) return;
    (*it)->mParent = nullptr;
    mAttributes.erase(it);
}

Ref<NSXMLNode> NSXMLElement::attributeForName(const Ref<NSString> &name) const {
    for (const auto &a : mAttributes)
        if (a->name() && name && a->name()->isEqualToString(name)) return a;
    return nullptr;
}

Ref<NSArray> NSXMLElement::attributes() const {
    if (mAttributes.empty()) return nullptr;
    return NSArray::arrayWithVector(std::vector<id>(mAttributes.begin(), mAttributes.end()));
}

void NSXMLElement::setAttributes(const Ref<NSArray> &attributes) {
    for (auto &a : mAttributes) a->mParent = nullptr;
    mAttributes.clear();
    if (!attributes) return;
    for (const auto &a : *attributes) addAttribute(kr_cast<NSXMLNode>(a));
}

id NSXMLElement::copyWithZone(void *) const {
    auto e = makeRef<NSXMLElement>();
    copyInto(*e);
    for (const auto &a : mAttributes) e->addAttribute(kr_cast<NSXMLNode>(a->copy()));
    return e;
}

// ---- NSXMLDocument --------------------------------------------------------------

NSXMLDocument::NSXMLDocument() : NSXMLNode(NSXMLDocumentKind) {}

NSXMLDocument::NSXMLDocument(const Ref<NSXMLElement> &root) : NSXMLDocument() {
    if (root) {
        requireNode(root);
        root->mParent = this;
        mChildren.push_back(root);
    }
}

namespace {

Ref<NSXMLDocument> documentFrom(const char *bytes, std::size_t length, const char *encoding, NSUInteger options,
                                Ref<NSError> *error) {
    DocPtr doc = parseBytes(bytes, length, encoding, error);
    if (!doc) return nullptr;
    auto out = makeRef<NSXMLDocument>();
    for (const xmlNode *c = doc->children; c; c = c->next)
        if (auto node = fromLibxml(c, options)) out->addChild(node);
    if (doc->version) out->setVersion(fromXml(doc->version));
    if (doc->encoding) out->setCharacterEncoding(fromXml(doc->encoding));
    out->setStandalone(doc->standalone == 1);
    return out;
}

}  // namespace

Ref<NSXMLDocument> NSXMLDocument::documentWithData(const Ref<NSData> &data, NSUInteger options, Ref<NSError> *error) {
    const char *bytes = data ? reinterpret_cast<const char *>(data->bytes()) : "";
    return documentFrom(bytes, data ? data->length() : 0, nullptr, options, error);
}

Ref<NSXMLDocument> NSXMLDocument::documentWithXMLString(const Ref<NSString> &string, NSUInteger options,
                                                        Ref<NSError> *error) {
    std::string text = utf8(string);
    // The text is already decoded: an encoding its declaration names does not apply.
    return documentFrom(text.data(), text.size(), "UTF-8", options, error);
}

Ref<NSXMLElement> NSXMLDocument::rootElement() const {
    for (const auto &c : mChildren)
        if (c->kind() == NSXMLElementKind) return kr_cast<NSXMLElement>(id(c));
    return nullptr;
}

void NSXMLDocument::addChild(const Ref<NSXMLNode> &child) { insertNode(child, mChildren.size()); }

void NSXMLDocument::setRootElement(const Ref<NSXMLElement> &root) {
    while (!mChildren.empty()) removeNodeAtIndex(mChildren.size() - 1);
    if (root) insertNode(root, 0);
}

Ref<NSData> NSXMLDocument::XMLDataWithOptions(NSUInteger options) const {
    initLibxml();
    std::string version = mVersion ? utf8(mVersion) : "1.0";
    DocPtr doc(xmlNewDoc(X(version)));
    doc->standalone = mStandalone ? 1 : -1;
    for (const auto &c : mChildren) {
        xmlNode *n = toLibxml(*c, doc.get());
        if (!n) continue;
        if (c->kind() == NSXMLElementKind) xmlDocSetRootElement(doc.get(), n);
        else xmlAddChild(reinterpret_cast<xmlNode *>(doc.get()), n);
    }
    std::string encoding = mEncoding ? utf8(mEncoding) : "UTF-8";
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &mem, &size, encoding.c_str(), (options & NSXMLNodePrettyPrint) ? 1 : 0);
    if (!mem) return nullptr;
    auto data = NSData::dataWithBytes(mem, NSUInteger(size));
    xmlFree(mem);
    return data;
}

Ref<NSString> NSXMLDocument::XMLStringWithOptions(NSUInteger options) const {
    auto data = XMLDataWithOptions(options);
    if (!data) return ""_ns;
    auto s = NSString::stringWithBytes(data->bytes(), data->length(), NSUTF8StringEncoding);
    return s ? s : ""_ns;
}

id NSXMLDocument::copyWithZone(void *) const {
    auto d = makeRef<NSXMLDocument>();
    copyInto(*d);
    d->mVersion = mVersion;
    d->mEncoding = mEncoding;
    d->mStandalone = mStandalone;
    return d;
}
