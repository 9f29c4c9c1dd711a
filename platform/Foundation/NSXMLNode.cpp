#include "platform/Foundation/NSXMLNode.h"

#include "platform/Foundation/KRUTF.h"
#include "platform/Foundation/NSXMLLibxml.h"

#include "platform/Foundation/NSException.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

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

const Ref<NSString> &xmlNamespaceURI() {
    static const Ref<NSString> uri = "http://www.w3.org/XML/1998/namespace"_ns;
    return uri;
}

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

// Builds a libxml2 copy of our nodes; when asked, remembers which libxml2 node
// stands for which of ours (both ways), so that XPath answers map back.
struct LibxmlBuilder {
    xmlDoc *doc;
    std::unordered_map<const void *, NSXMLNode *> *toOurs = nullptr;
    std::unordered_map<const NSXMLNode *, void *> *toTheirs = nullptr;

    void remember(const NSXMLNode &ours, void *theirs) const {
        if (toOurs) (*toOurs)[theirs] = const_cast<NSXMLNode *>(&ours);
        if (toTheirs) (*toTheirs)[&ours] = theirs;
    }

    // The libxml2 namespace for a qualified name's prefix at e: declared in the
    // libxml2 tree, else declared above the subtree in ours (re-declared on e).
    xmlNs *namespaceFor(xmlNode *e, const NSXMLElement &ours, const std::string &prefix) const {
        if (prefix.empty()) return nullptr;
        if (xmlNs *ns = xmlSearchNs(doc, e, X(prefix))) return ns;
        auto declared = ours.resolveNamespaceForPrefix(NSString::stringWithUTF8String(prefix));
        return declared ? xmlNewNs(e, X(utf8(declared->stringValue())), X(prefix)) : nullptr;
    }

    void nameElement(xmlNode *e, const NSXMLElement &ours) const {
        std::string prefix = utf8(NSXMLNode::prefixForName(ours.name()));
        if (xmlNs *ns = namespaceFor(e, ours, prefix)) {
            xmlNodeSetName(e, X(utf8(NSXMLNode::localNameForName(ours.name()))));
            xmlSetNs(e, ns);
        }
    }

    void addAttribute(xmlNode *e, const NSXMLElement &element, const NSXMLNode &a) const {
        std::string prefix = utf8(NSXMLNode::prefixForName(a.name()));
        std::string value = utf8(a.stringValue());
        xmlAttr *attr = nullptr;
        if (xmlNs *ns = namespaceFor(e, element, prefix))
            attr = xmlNewNsProp(e, ns, X(utf8(NSXMLNode::localNameForName(a.name()))), X(value));
        else
            attr = xmlNewProp(e, X(utf8(a.name())), X(value));
        remember(a, attr);
    }

    xmlNode *element(const NSXMLElement &ours, xmlNode *parent) const {
        xmlNode *e = xmlNewDocNode(doc, nullptr, X(utf8(ours.name())), nullptr);
        if (parent) xmlAddChild(parent, e);
        else xmlDocSetRootElement(doc, e);
        for (const auto &ns : ours.namespaceNodes()) {
            std::string prefix = utf8(ns->name());
            xmlNewNs(e, X(utf8(ns->stringValue())), prefix.empty() ? nullptr : X(prefix));
        }
        nameElement(e, ours);
        for (const auto &a : ours.attributeNodes()) addAttribute(e, ours, *a);
        for (const auto &child : ours.childNodes()) build(*child, e);
        return e;
    }

    // parent nil: an element becomes the document's root, other nodes stay loose.
    xmlNode *build(const NSXMLNode &node, xmlNode *parent) const {
        xmlNode *n = nullptr;
        switch (node.kind()) {
        case NSXMLTextKind: n = xmlNewDocText(doc, X(utf8(node.stringValue()))); break;
        case NSXMLCommentKind: n = xmlNewDocComment(doc, X(utf8(node.stringValue()))); break;
        case NSXMLElementKind: n = element(static_cast<const NSXMLElement &>(node), parent); break;
        default: return nullptr;
        }
        if (parent && node.kind() != NSXMLElementKind) xmlAddChild(parent, n);
        remember(node, n);
        return n;
    }

    // The document's children: comments around the root element.
    void buildDocument(const NSXMLNode &document) const {
        for (const auto &c : document.childNodes()) {
            xmlNode *n = build(*c, nullptr);
            if (n && c->kind() != NSXMLElementKind) xmlAddChild(reinterpret_cast<xmlNode *>(doc), n);
        }
        remember(document, doc);
    }
};

std::string quotedAttribute(const std::string &name, const std::string &value) {
    // name="value" with the value escaped as an attribute value.
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode *e = xmlNewDocNode(doc.get(), nullptr, X("a"), nullptr);
    xmlDocSetRootElement(doc.get(), e);
    xmlAttr *attr = xmlNewProp(e, X("a"), X(value));
    xmlBuffer *buf = xmlBufferCreate();
    xmlAttrSerializeTxtContent(buf, doc.get(), attr, X(value));
    std::string out = name + "=\"" + reinterpret_cast<const char *>(xmlBufferContent(buf)) + "\"";
    xmlBufferFree(buf);
    return out;
}

Ref<NSString> dumpNode(const NSXMLNode &node, NSUInteger options) {
    initLibxml();
    if (node.kind() == NSXMLAttributeKind)
        return NSString::stringWithUTF8String(quotedAttribute(utf8(node.name()), utf8(node.stringValue())));
    if (node.kind() == NSXMLNamespaceKind) {
        std::string prefix = utf8(node.name());
        return NSString::stringWithUTF8String(
            quotedAttribute(prefix.empty() ? "xmlns" : "xmlns:" + prefix, utf8(node.stringValue())));
    }
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode *n = LibxmlBuilder{doc.get()}.build(node, nullptr);
    if (!n) return ""_ns;
    xmlBuffer *buf = xmlBufferCreate();
    xmlNodeDump(buf, doc.get(), n, 0, (options & NSXMLNodePrettyPrint) ? 1 : 0);
    auto s = fromXml(xmlBufferContent(buf));
    xmlBufferFree(buf);
    if (node.kind() != NSXMLElementKind) xmlFreeNode(n);
    return s;
}

// ---- libxml2 -> our tree ----------------------------------------------------

bool isBlank(const xmlChar *text) {
    for (const xmlChar *p = text; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    return true;
}

Ref<NSString> qualifiedName(const xmlNs *ns, const xmlChar *name) {
    if (!ns || !ns->prefix) return fromXml(name);
    auto qualified = NSString::stringWithUTF8String(std::string(reinterpret_cast<const char *>(ns->prefix)) + ":" +
                                                    reinterpret_cast<const char *>(name));
    return qualified ? qualified : ""_ns;
}

Ref<NSXMLNode> fromLibxml(const xmlNode *n, NSUInteger options);

void addChildrenFrom(NSXMLElement &to, const xmlNode *first, NSUInteger options) {
    for (const xmlNode *c = first; c; c = c->next)
        if (auto child = fromLibxml(c, options)) to.addChild(child);
}

// A recovering read may leave names that are empty or no UTF-8: such elements
// and attributes are left out.
Ref<NSXMLElement> elementFromLibxml(const xmlNode *n, NSUInteger options) {
    auto name = qualifiedName(n->ns, n->name);
    if (name->length() == 0) return nullptr;
    auto e = makeRef<NSXMLElement>(name);
    for (const xmlNs *ns = n->nsDef; ns; ns = ns->next)
        e->addNamespace(NSXMLNode::namespaceWithName(ns->prefix ? fromXml(ns->prefix) : ""_ns, fromXml(ns->href)));
    for (const xmlAttr *a = n->properties; a; a = a->next) {
        auto attributeName = qualifiedName(a->ns, a->name);
        if (attributeName->length() == 0) continue;
        xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
        e->addAttribute(NSXMLNode::attributeWithName(attributeName, fromXml(v)));
        xmlFree(v);
    }
    addChildrenFrom(*e, n->children, options);
    return e;
}

Ref<NSXMLNode> fromLibxml(const xmlNode *n, NSUInteger options) {
    switch (n->type) {
    case XML_ELEMENT_NODE: return elementFromLibxml(n, options);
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

// The tree builder's end of an element, then the reader's.
void elementEnded(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri) {
    auto *ctxt = static_cast<xmlParserCtxt *>(context);
    xmlNode *element = ctxt->node;
    xmlSAX2EndElementNs(context, localName, prefix, uri);
    if (element && element->type == XML_ELEMENT_NODE)
        static_cast<kr::XMLElementEnded *>(ctxt->_private)->elementEnded(element);
}

// Parsed documents are only read (into our tree, or walked where they stand),
// never changed but for the elements a reader drops: short texts are kept
// inside their nodes (libxml2's compact form), which saves an allocation and
// a cache line for each.
xmlDoc *readXML(xmlParserCtxt *ctxt, const char *bytes, int length, const char *encoding, NSUInteger options,
                kr::XMLElementEnded *ended) {
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    if (options & NSXMLDocumentTidyXML) flags |= XML_PARSE_RECOVER;
    if (ended) {
        ctxt->_private = ended;
        ctxt->sax->endElementNs = elementEnded;
    }
    return xmlCtxtReadMemory(ctxt, bytes, length, nullptr, encoding, flags);
}

xmlDoc *readHTML(xmlParserCtxt *ctxt, const char *bytes, int length, const char *encoding) {
    int flags = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    return htmlCtxtReadMemory(ctxt, bytes, length, nullptr, encoding, flags);
}

// Parses bytes into a libxml2 document; nil and *error on malformed input.
// encoding: nil to follow the declaration, "UTF-8" for text already decoded.
DocPtr parseBytes(const char *bytes, std::size_t length, const char *encoding, NSUInteger options,
                  Ref<NSError> *error, kr::XMLElementEnded *ended = nullptr) {
    initLibxml();
    bool html = options & NSXMLDocumentTidyHTML;
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt *)> ctxt(html ? htmlNewParserCtxt() : xmlNewParserCtxt(),
                                                                   html ? htmlFreeParserCtxt : xmlFreeParserCtxt);
    if (!ctxt) return nullptr;
    DocPtr doc;
    if (length <= 0x7fffffff)
        doc.reset(html ? readHTML(ctxt.get(), bytes, int(length), encoding)
                       : readXML(ctxt.get(), bytes, int(length), encoding, options, ended));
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

Ref<NSXMLNode> NSXMLNode::namespaceWithName(const Ref<NSString> &name, const Ref<NSString> &stringValue) {
    auto n = makeRef<NSXMLNode>(NSXMLNamespaceKind);
    n->mName = name ? name : ""_ns;
    n->mValue = stringValue ? stringValue : ""_ns;
    return n;
}

Ref<NSString> NSXMLNode::localNameForName(const Ref<NSString> &name) {
    if (!name) return nullptr;
    NSRange colon = name->rangeOfString(":"_ns);
    return colon.location == NSNotFound ? name : name->substringFromIndex(colon.location + 1);
}

Ref<NSString> NSXMLNode::prefixForName(const Ref<NSString> &name) {
    if (!name) return nullptr;
    NSRange colon = name->rangeOfString(":"_ns);
    return colon.location == NSNotFound ? ""_ns : name->substringToIndex(colon.location);
}

Ref<NSString> NSXMLNode::URI() const {
    const NSXMLNode *scope = mKind == NSXMLAttributeKind ? mParent : this;
    if ((mKind != NSXMLElementKind && mKind != NSXMLAttributeKind) || !scope || !mName) return nullptr;
    auto p = prefix();
    if (mKind == NSXMLAttributeKind && p->length() == 0) return nullptr;  // no default namespace for attributes
    if (p->isEqualToString("xml"_ns)) return xmlNamespaceURI();
    auto declared = static_cast<const NSXMLElement *>(scope)->resolveNamespaceForPrefix(p);
    return declared ? declared->stringValue() : nullptr;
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
    if (mKind == NSXMLNamespaceKind && mParent->mKind == NSXMLElementKind) {
        static_cast<NSXMLElement *>(mParent)->removeNamespaceForPrefix(mName);
        return;
    }
    mParent->removeNodeAtIndex(index());
}

Ref<NSString> NSXMLNode::XMLStringWithOptions(NSUInteger options) const { return dumpNode(*this, options); }

namespace {

void ignoreXPathError(void *, xmlError *) {}

Ref<NSError> xpathError(int code, const char *message) {
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(NSString::stringWithUTF8String(message),
                                                           id(NSLocalizedDescriptionKey));
    return NSError::errorWithDomain(NSXMLParserErrorDomain, code, info);
}

// Binds every prefix in scope at the context so that the expression may use it.
void registerNamespaces(xmlXPathContext *ctx, xmlDoc *doc, xmlNode *context) {
    xmlNode *scope = context && context->type == XML_ELEMENT_NODE ? context : xmlDocGetRootElement(doc);
    if (!scope) return;
    xmlNs **list = xmlGetNsList(doc, scope);
    for (xmlNs **ns = list; ns && *ns; ++ns)
        if ((*ns)->prefix) xmlXPathRegisterNs(ctx, (*ns)->prefix, (*ns)->href);
    xmlFree(list);
}

}  // namespace

Ref<NSArray> NSXMLNode::nodesForXPath(const Ref<NSString> &xpath, Ref<NSError> *error) const {
    initLibxml();
    if (error) *error = nullptr;
    const NSXMLNode *top = this;
    while (top->mParent) top = top->mParent;
    std::unordered_map<const void *, NSXMLNode *> toOurs;
    std::unordered_map<const NSXMLNode *, void *> toTheirs;
    DocPtr doc(xmlNewDoc(X("1.0")));
    LibxmlBuilder builder{doc.get(), &toOurs, &toTheirs};
    if (top->mKind == NSXMLDocumentKind) builder.buildDocument(*top);
    else if (top->mKind == NSXMLElementKind) builder.build(*top, nullptr);
    auto context = toTheirs.find(this);
    if (context == toTheirs.end()) {
        if (error) *error = xpathError(XPATH_INVALID_CTXT, "the node is no XPath context");
        return nullptr;
    }
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext *)> ctx(xmlXPathNewContext(doc.get()),
                                                                       xmlXPathFreeContext);
    ctx->node = static_cast<xmlNode *>(context->second);
    ctx->error = ignoreXPathError;
    registerNamespaces(ctx.get(), doc.get(), ctx->node);
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject *)> result(
        xmlXPathEvalExpression(X(utf8(xpath)), ctx.get()), xmlXPathFreeObject);
    if (!result || result->type != XPATH_NODESET) {
        if (error) *error = xpathError(XPATH_EXPR_ERROR, result ? "the XPath selects no nodes" : "invalid XPath");
        return nullptr;
    }
    std::vector<id> out;
    for (int i = 0; result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
        auto found = toOurs.find(result->nodesetval->nodeTab[i]);
        if (found != toOurs.end()) out.push_back(id(found->second));
    }
    return NSArray::arrayWithVector(std::move(out));
}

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

NSXMLElement::~NSXMLElement() {
    for (auto &a : mAttributes) a->mParent = nullptr;
    for (auto &n : mNamespaces) n->mParent = nullptr;
}

Ref<NSXMLElement> NSXMLElement::elementWithXMLString(const Ref<NSString> &string, Ref<NSError> *error) {
    std::string text = utf8(string);
    DocPtr doc = parseBytes(text.data(), text.size(), "UTF-8", NSXMLNodeOptionsNone, error);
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

void NSXMLElement::addNamespace(const Ref<NSXMLNode> &aNamespace) {
    requireNode(aNamespace);
    if (aNamespace->kind() != NSXMLNamespaceKind)
        NSException::raise(NSInvalidArgumentException, "not an XML namespace");
    removeNamespaceForPrefix(aNamespace->name());
    aNamespace->mParent = this;
    mNamespaces.push_back(aNamespace);
}

void NSXMLElement::removeNamespaceForPrefix(const Ref<NSString> &prefix) {
    auto it = std::find_if(mNamespaces.begin(), mNamespaces.end(),
                           [&](const Ref<NSXMLNode> &n) { return sameText(n->name(), prefix ? prefix : ""_ns); });
    if (it == mNamespaces.end()) return;
    (*it)->mParent = nullptr;
    mNamespaces.erase(it);
}

Ref<NSArray> NSXMLElement::namespaces() const {
    if (mNamespaces.empty()) return nullptr;
    return NSArray::arrayWithVector(std::vector<id>(mNamespaces.begin(), mNamespaces.end()));
}

Ref<NSXMLNode> NSXMLElement::resolveNamespaceForPrefix(const Ref<NSString> &prefix) const {
    auto wanted = prefix ? prefix : ""_ns;
    for (const NSXMLNode *n = this; n && n->kind() == NSXMLElementKind; n = n->parent())
        for (const auto &ns : static_cast<const NSXMLElement *>(n)->mNamespaces)
            if (sameText(ns->name(), wanted)) return ns;
    return nullptr;
}

Ref<NSString> NSXMLElement::resolvePrefixForNamespaceURI(const Ref<NSString> &namespaceURI) const {
    if (!namespaceURI) return nullptr;
    for (const NSXMLNode *n = this; n && n->kind() == NSXMLElementKind; n = n->parent())
        for (const auto &ns : static_cast<const NSXMLElement *>(n)->mNamespaces)
            if (sameText(ns->stringValue(), namespaceURI)) return ns->name();
    return sameText(namespaceURI, xmlNamespaceURI()) ? "xml"_ns : nullptr;
}

id NSXMLElement::copyWithZone(void *) const {
    auto e = makeRef<NSXMLElement>();
    copyInto(*e);
    for (const auto &a : mAttributes) e->addAttribute(kr_cast<NSXMLNode>(a->copy()));
    for (const auto &n : mNamespaces) e->addNamespace(kr_cast<NSXMLNode>(n->copy()));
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
    DocPtr doc = parseBytes(bytes, length, encoding, options, error);
    if (!doc) return nullptr;
    auto out = makeRef<NSXMLDocument>();
    for (const xmlNode *c = doc->children; c; c = c->next)
        if (auto node = fromLibxml(c, options)) out->addChild(node);
    if (!out->rootElement()) {
        if (error)
            *error = NSError::errorWithDomain(NSXMLParserErrorDomain, XML_ERR_DOCUMENT_EMPTY,
                                              NSDictionary::dictionaryWithObjectsAndKeys(
                                                  "no element"_ns, id(NSLocalizedDescriptionKey)));
        return nullptr;
    }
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
    LibxmlBuilder{doc.get()}.buildDocument(*this);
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

// ---- libxml2 documents read directly ------------------------------------------

void kr::XMLDocFree::operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }

bool kr::dropEndedXMLElement(xmlNode *element) {
    if (element->parent && element->parent->last == element) {
        xmlFreeNodeList(element->children);
        element->children = element->last = nullptr;
        xmlFreePropList(element->properties);
        element->properties = nullptr;
        return true;
    }
    xmlUnlinkNode(element);
    xmlFreeNode(element);
    return false;
}

kr::XMLDocPtr kr::readXMLDocument(const void *bytes, std::size_t length, NSUInteger options, XMLElementEnded *ended) {
    DocPtr doc = parseBytes(bytes ? static_cast<const char *>(bytes) : "", bytes ? length : 0, nullptr,
                            options & ~NSXMLDocumentTidyHTML, nullptr, ended);
    if (!doc || !isKeptXMLElement(xmlDocGetRootElement(doc.get()))) return nullptr;
    return XMLDocPtr(doc.release());
}

bool kr::isKeptXMLElement(const xmlNode *element) {
    return element && element->type == XML_ELEMENT_NODE && qualifiedName(element->ns, element->name)->length() > 0;
}

// Compared a character at a time: most names differ in their first.
bool kr::XMLElementHasName(const xmlNode *element, const char *qualified) {
    if (!element || element->type != XML_ELEMENT_NODE || !element->name || !qualified) return false;
    const char *q = qualified;
    if (element->ns && element->ns->prefix) {
        for (const xmlChar *p = element->ns->prefix; *p; ++p, ++q)
            if (*q != char(*p)) return false;
        if (*q++ != ':') return false;
    }
    for (const xmlChar *l = element->name; *l; ++l, ++q)
        if (*q != char(*l)) return false;
    return *q == 0;
}

namespace {

void appendUTF8(const xmlChar *text, std::u16string &out) {
    bool valid = true;
    std::u16string chars = kr::utf8ToUtf16(reinterpret_cast<const char *>(text), &valid);
    if (valid) out += chars;  // text that is no UTF-8 reads as ""
}

void appendStringValue(const xmlNode *element, std::u16string &out) {
    for (const xmlNode *c = element->children; c; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && !isBlank(c->content))
            appendUTF8(c->content, out);
        else if (c->type == XML_ELEMENT_NODE && kr::isKeptXMLElement(c))
            appendStringValue(c, out);
    }
}

}  // namespace

std::u16string kr::XMLElementStringValue(const xmlNode *element) {
    std::u16string out;
    if (!element) return out;
    // Mostly one text alone: converted straight into the answer.
    const xmlNode *c = element->children;
    if (c && !c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)) {
        if (isBlank(c->content)) return out;
        bool valid = true;
        out = kr::utf8ToUtf16(reinterpret_cast<const char *>(c->content), &valid);
        if (!valid) out.clear();  // text that is no UTF-8 reads as ""
        return out;
    }
    appendStringValue(element, out);
    return out;
}

const xmlAttr *kr::XMLElementAttributeNode(const xmlNode *element, const char *name) {
    // A text node's attribute field may hold its compact text.
    if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
    const xmlAttr *found = nullptr;  // a later attribute of the name replaces an earlier one
    for (const xmlAttr *a = element->properties; a; a = a->next)
        if ((!a->ns || !a->ns->prefix) && a->name && std::strcmp(reinterpret_cast<const char *>(a->name), name) == 0)
            found = a;
    return found;
}

const char *kr::XMLAttributeText(const xmlAttr *attribute) {
    const xmlNode *c = attribute->children;
    if (!c) return "";
    return !c->next && c->type == XML_TEXT_NODE ? reinterpret_cast<const char *>(c->content) : nullptr;
}

Ref<NSString> kr::XMLAttributeValue(const xmlAttr *attribute) {
    // Mostly one text alone, which is the value as it stands.
    const xmlNode *c = attribute->children;
    if (c && !c->next && c->type == XML_TEXT_NODE) return fromXml(c->content);
    xmlChar *v = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    auto value = fromXml(v);
    xmlFree(v);
    return value;
}

Ref<NSString> kr::XMLElementAttribute(const xmlNode *element, const char *name) {
    const xmlAttr *found = XMLElementAttributeNode(element, name);
    return found ? XMLAttributeValue(found) : nullptr;
}

Ref<NSXMLElement> kr::XMLElementFromLibxml(const xmlNode *element) {
    return isKeptXMLElement(element) ? elementFromLibxml(element, NSXMLNodeOptionsNone) : nullptr;
}
