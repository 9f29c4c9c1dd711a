// For readers that walk a parsed document in libxml2's own tree instead of
// ours (large documents read once, such as feeds): the parse that
// NSXMLDocument::documentWithData makes, and our element for one of the
// libxml2 elements, read exactly as parsing reads it.
#pragma once

#include "platform/Foundation/NSXMLNode.h"

#include <cstddef>
#include <memory>
#include <string>

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;

namespace kr {

struct XMLDocFree {
    void operator()(_xmlDoc *doc) const;
};
using XMLDocPtr = std::unique_ptr<_xmlDoc, XMLDocFree>;

// Told of each element of a document as the parse reads its end, with
// everything below it read. The document around the element is only read.
class XMLElementEnded {
public:
    virtual void elementEnded(_xmlNode *element) = 0;

protected:
    ~XMLElementEnded() = default;
};
// Drops an element whose end the parse has read from the document, with
// everything below it: the memory it held serves the rest of the parse. Its
// parent's last child stays there, emptied, as the text that follows it would
// be joined to a text before it. YES: the element stays.
bool dropEndedXMLElement(_xmlNode *element);

// The document the bytes hold, parsed with documentWithData's options (never
// the network, no external entities; NSXMLDocumentTidyXML recovers); nil
// exactly when documentWithData answers nil. ended: told of each element's end.
XMLDocPtr readXMLDocument(const void *bytes, std::size_t length, NSUInteger options,
                          XMLElementEnded *ended = nullptr);

// Whether an element of the document is one our tree keeps (a recovering
// read may leave names that are empty or no UTF-8: such elements are left
// out, with everything below them).
bool isKeptXMLElement(const _xmlNode *element);

// Whether the element's name, as our tree spells it ("media:content" with the
// prefix the document wrote), is the qualified name given.
bool XMLElementHasName(const _xmlNode *element, const char *qualifiedName);

// The element's stringValue in our tree: the text of the text descendants
// our tree keeps (not white space alone), joined in document order.
std::u16string XMLElementStringValue(const _xmlNode *element);

// The value of the element's attribute of that (unprefixed) name as
// attributeForName answers it; nil when it has none.
Ref<NSString> XMLElementAttribute(const _xmlNode *element, const char *name);

// The attribute of that (unprefixed) name whose value attributeForName
// answers (of several, the last); null when it has none. For readers that
// look into a value without making a string of it.
const _xmlAttr *XMLElementAttributeNode(const _xmlNode *element, const char *name);
// The attribute's value as the document holds it when that is one text
// alone (mostly), "" when it is empty: libxml2's own UTF-8, not checked.
// Null when the value is put together from several parts (entity
// references): XMLAttributeValue answers it then.
const char *XMLAttributeText(const _xmlAttr *attribute);
// The attribute's value as attributeForName answers it.
Ref<NSString> XMLAttributeValue(const _xmlAttr *attribute);

// Our copy of the element and everything below it, without parent.
Ref<NSXMLElement> XMLElementFromLibxml(const _xmlNode *element);

}  // namespace kr
