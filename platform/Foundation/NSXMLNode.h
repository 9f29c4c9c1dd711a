// XML trees: NSXMLNode (text, comment, attribute and the base of the others),
// NSXMLElement and NSXMLDocument. The tree is our own (nodes are NSObjects
// held by their parent); libxml2 parses text into it and writes it out, so
// escaping and encodings follow the XML rules.
//
// - A node has at most one parent: adding a node that already has one raises
//   NSInternalInconsistencyException (detach() it first, or add a copy()).
// - Parsing never fetches anything from the network or from files, never
//   substitutes external entities and reports malformed text as nil plus an
//   NSError (domain "NSXMLParserErrorDomain", the parser's code).
// - Names are qualified names as written ("media:content"); an element keeps
//   the namespace declarations it carries as namespace nodes (name: the
//   prefix, "" for the default namespace; value: the URI).
// - XPath queries run over a copy in libxml2 and answer our own nodes;
//   unprefixed names match elements whatever default namespace is declared.
// - The tree is not thread-safe; share a document between threads only while
//   nobody changes it.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <vector>

enum NSXMLNodeKind : NSUInteger {
    NSXMLInvalidKind = 0,
    NSXMLDocumentKind,
    NSXMLElementKind,
    NSXMLAttributeKind,
    NSXMLNamespaceKind,
    NSXMLProcessingInstructionKind,
    NSXMLCommentKind,
    NSXMLTextKind,
};

// Options of the platform that the writer honours.
inline constexpr NSUInteger NSXMLNodeOptionsNone = 0;
inline constexpr NSUInteger NSXMLNodePrettyPrint = 1u << 17;
inline constexpr NSUInteger NSXMLNodeCompactEmptyElement = 1u << 2;
// Reading options: recover what a malformed document still holds, or read the
// text as HTML (tags and attribute names in lower case).
inline constexpr NSUInteger NSXMLDocumentTidyHTML = 1u << 9;
inline constexpr NSUInteger NSXMLDocumentTidyXML = 1u << 10;

inline constexpr NSStringConstant NSXMLParserErrorDomain{"NSXMLParserErrorDomain"};

class NSXMLElement;
class NSXMLDocument;

class NSXMLNode : public NSObject {
    KR_DECLARE_CLASS(NSXMLNode, NSObject)
public:
    NSXMLNode() = default;
    explicit NSXMLNode(NSXMLNodeKind kind);
    ~NSXMLNode() override;

    static Ref<NSXMLElement> elementWithName(const Ref<NSString> &name);
    static Ref<NSXMLElement> elementWithName(const Ref<NSString> &name, const Ref<NSString> &stringValue);
    // children and attributes may be nil; their nodes are added in order.
    static Ref<NSXMLElement> elementWithName(const Ref<NSString> &name, const Ref<NSArray> &children,
                                             const Ref<NSArray> &attributes);
    static Ref<NSXMLNode> attributeWithName(const Ref<NSString> &name, const Ref<NSString> &stringValue);
    static Ref<NSXMLNode> textWithStringValue(const Ref<NSString> &stringValue);
    static Ref<NSXMLNode> commentWithStringValue(const Ref<NSString> &stringValue);
    // A namespace node: name is the prefix ("" or nil: the default namespace).
    static Ref<NSXMLNode> namespaceWithName(const Ref<NSString> &name, const Ref<NSString> &stringValue);
    // "media:content" -> "content" and "media"; a name without colon is its
    // own local name and has the prefix "".
    static Ref<NSString> localNameForName(const Ref<NSString> &name);
    static Ref<NSString> prefixForName(const Ref<NSString> &name);
    static Ref<NSXMLDocument> document();
    static Ref<NSXMLDocument> documentWithRootElement(const Ref<NSXMLElement> &element);

    NSXMLNodeKind kind() const { return mKind; }
    // Elements and attributes have names; other kinds answer nil.
    Ref<NSString> name() const { return mName; }
    void setName(const Ref<NSString> &name) { mName = name; }
    Ref<NSString> localName() const { return mName ? localNameForName(mName) : nullptr; }
    Ref<NSString> prefix() const { return mName ? prefixForName(mName) : nullptr; }
    // The namespace URI the element's or attribute's prefix is bound to in
    // its scope (nil when unbound or for other kinds).
    Ref<NSString> URI() const;
    // Text, comment and attribute: their text. Element and document: the text
    // of all text descendants joined in document order ("" when none).
    virtual Ref<NSString> stringValue() const;
    // Element and document: replaces the children by one text node (none for
    // nil or ""). Other kinds: the node's text.
    virtual void setStringValue(const Ref<NSString> &value);
    Ref<NSString> objectValue() const { return stringValue(); }

    NSXMLNode *parent() const { return mParent; }  // not retained
    NSXMLDocument *rootDocument() const;           // nil when not in a document
    NSUInteger index() const;                      // position among the parent's children, 0 without parent
    NSUInteger childCount() const { return mChildren.size(); }
    Ref<NSXMLNode> childAtIndex(NSUInteger index) const;  // nil beyond the end
    Ref<NSArray> children() const;                        // nil when the node has none
    const std::vector<Ref<NSXMLNode>> &childNodes() const { return mChildren; }
    void detach();  // removes the node from its parent

    // The nodes the XPath expression selects with this node as context, in
    // document order; nil and *error set for an invalid expression or one
    // that does not select nodes. Prefixes bound in scope may be used.
    Ref<NSArray> nodesForXPath(const Ref<NSString> &xpath, Ref<NSError> *error) const;

    Ref<NSString> XMLString() const { return XMLStringWithOptions(NSXMLNodeOptionsNone); }
    virtual Ref<NSString> XMLStringWithOptions(NSUInteger options) const;
    Ref<NSString> description() const override { return XMLString(); }
    id copyWithZone(void *zone) const override;  // a deep copy without parent

protected:
    friend class NSXMLElement;
    friend class NSXMLDocument;
    void insertNode(const Ref<NSXMLNode> &child, NSUInteger index);
    void removeNodeAtIndex(NSUInteger index);
    void copyInto(NSXMLNode &to) const;

    NSXMLNodeKind mKind = NSXMLInvalidKind;
    Ref<NSString> mName;
    Ref<NSString> mValue;  // text, comment, attribute
    NSXMLNode *mParent = nullptr;
    std::vector<Ref<NSXMLNode>> mChildren;
};

class NSXMLElement : public NSXMLNode {
    KR_DECLARE_CLASS(NSXMLElement, NSXMLNode)
public:
    NSXMLElement();
    explicit NSXMLElement(const Ref<NSString> &name);
    NSXMLElement(const Ref<NSString> &name, const Ref<NSString> &stringValue);
    ~NSXMLElement() override;
    // The one element the text holds (surrounding white space allowed); nil
    // and *error set when the text is not well-formed XML with an element.
    static Ref<NSXMLElement> elementWithXMLString(const Ref<NSString> &string, Ref<NSError> *error);

    void addChild(const Ref<NSXMLNode> &child);  // nil raises NSInvalidArgumentException
    void insertChild(const Ref<NSXMLNode> &child, NSUInteger index);
    void removeChildAtIndex(NSUInteger index);  // beyond the end raises NSRangeException
    void setChildren(const Ref<NSArray> &children);
    // The child elements of that name, in order (empty array when none).
    Ref<NSArray> elementsForName(const Ref<NSString> &name) const;

    void addAttribute(const Ref<NSXMLNode> &attribute);  // replaces one of the same name
    void removeAttributeForName(const Ref<NSString> &name);
    Ref<NSXMLNode> attributeForName(const Ref<NSString> &name) const;
    Ref<NSArray> attributes() const;  // nil when none
    void setAttributes(const Ref<NSArray> &attributes);
    const std::vector<Ref<NSXMLNode>> &attributeNodes() const { return mAttributes; }

    // Namespace declarations carried by this element.
    void addNamespace(const Ref<NSXMLNode> &aNamespace);  // replaces one of the same prefix
    void removeNamespaceForPrefix(const Ref<NSString> &prefix);
    Ref<NSArray> namespaces() const;  // nil when none
    const std::vector<Ref<NSXMLNode>> &namespaceNodes() const { return mNamespaces; }
    // The declaration of the prefix here or in an ancestor (nil when none).
    Ref<NSXMLNode> resolveNamespaceForPrefix(const Ref<NSString> &prefix) const;
    // The prefix bound to the URI here or in an ancestor, the nearest
    // declaration first ("" for a default namespace; nil when none).
    Ref<NSString> resolvePrefixForNamespaceURI(const Ref<NSString> &namespaceURI) const;

    id copyWithZone(void *zone) const override;

private:
    std::vector<Ref<NSXMLNode>> mAttributes;
    std::vector<Ref<NSXMLNode>> mNamespaces;
};

class NSXMLDocument : public NSXMLNode {
    KR_DECLARE_CLASS(NSXMLDocument, NSXMLNode)
public:
    NSXMLDocument();
    explicit NSXMLDocument(const Ref<NSXMLElement> &root);
    // nil and *error set when the data or text is not a well-formed document.
    // NSXMLDocumentTidyXML keeps what a malformed document still holds;
    // NSXMLDocumentTidyHTML reads the text as HTML.
    static Ref<NSXMLDocument> documentWithData(const Ref<NSData> &data, NSUInteger options, Ref<NSError> *error);
    static Ref<NSXMLDocument> documentWithXMLString(const Ref<NSString> &string, NSUInteger options,
                                                    Ref<NSError> *error);

    Ref<NSXMLElement> rootElement() const;
    void setRootElement(const Ref<NSXMLElement> &root);  // replaces every child
    void addChild(const Ref<NSXMLNode> &child);           // comments around the root element
    Ref<NSString> version() const { return mVersion; }
    void setVersion(const Ref<NSString> &version) { mVersion = version; }
    Ref<NSString> characterEncoding() const { return mEncoding; }
    void setCharacterEncoding(const Ref<NSString> &encoding) { mEncoding = encoding; }
    bool isStandalone() const { return mStandalone; }
    void setStandalone(bool standalone) { mStandalone = standalone; }

    // The document as bytes in its character encoding (UTF-8 by default),
    // with the XML declaration.
    Ref<NSData> XMLData() const { return XMLDataWithOptions(NSXMLNodeOptionsNone); }
    Ref<NSData> XMLDataWithOptions(NSUInteger options) const;
    Ref<NSString> XMLStringWithOptions(NSUInteger options) const override;

    id copyWithZone(void *zone) const override;

private:
    Ref<NSString> mVersion;
    Ref<NSString> mEncoding;
    bool mStandalone = false;
};
