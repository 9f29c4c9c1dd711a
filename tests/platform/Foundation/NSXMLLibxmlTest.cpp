// The direct libxml2 readers answer as our tree answers for the same bytes.
#include "platform/Foundation/NSXMLLibxml.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::vector<const xmlNode *> keptChildren(const xmlNode *e) {
    std::vector<const xmlNode *> out;
    for (const xmlNode *c = e->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && kr::isKeptXMLElement(c)) out.push_back(c);
    return out;
}

// Walks our tree and libxml2's side by side.
void expectSameTree(const Ref<NSXMLElement> &ours, const xmlNode *theirs) {
    const std::string name = text(ours->name());
    SCOPED_TRACE(name);
    EXPECT_TRUE(kr::XMLElementHasName(theirs, name.c_str()));
    EXPECT_FALSE(kr::XMLElementHasName(theirs, (name + "x").c_str()));
    EXPECT_EQ(text(NSString::stringWithUTF16(kr::XMLElementStringValue(theirs))), text(ours->stringValue()));
    for (const char *a : {"url", "type", "src"}) {
        auto attribute = ours->attributeForName(NSString::stringWithUTF8String(a));
        const std::string value = text(attribute ? attribute->stringValue() : nullptr);
        EXPECT_EQ(text(kr::XMLElementAttribute(theirs, a)), value) << a;
        const xmlAttr *node = kr::XMLElementAttributeNode(theirs, a);
        ASSERT_EQ(node != nullptr, attribute != nullptr) << a;
        if (!node) continue;
        EXPECT_EQ(text(kr::XMLAttributeValue(node)), value) << a;
        // The document's own text, where it stands alone, is the value's UTF-8.
        if (const char *own = kr::XMLAttributeText(node)) {
            EXPECT_EQ(own, value) << a;
        }
    }
    std::vector<Ref<NSXMLElement>> elements;
    for (const auto &c : ours->childNodes())
        if (c->kind() == NSXMLElementKind) elements.push_back(kr_cast<NSXMLElement>(id(c)));
    auto children = keptChildren(theirs);
    ASSERT_EQ(children.size(), elements.size());
    for (size_t i = 0; i < children.size(); ++i) expectSameTree(elements[i], children[i]);
}

TEST(NSXMLLibxmlTest, ElementsTextsAndAttributesReadAsOurTreeReadsThem) {
    const char *documents[] = {
        "<a> <b>x</b> <!--c--> y&amp;<![CDATA[z]]><?pi data?></a>",
        ("<rss xmlns:m=\"urn:m\" xmlns:n=\"urn:n\"><m:content url=\"u1\" m:url=\"u2\" type=\"\"/>"
         "<media:content url=\"unbound\"/><n:x xmlns:n=\"urn:other\">in <i>side</i></n:x></rss>"),
        "<!DOCTYPE r [<!ENTITY e \"ent<b>x</b>\">]><r>t&e;u<s url=\"a&amp;b&#233;\">&e;</s></r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xe9<img src=\"\xe9.jpg\"/></r>",
        "<r xmlns=\"urn:default\"><c>\n\t</c><c> keep </c></r>",
        "<r><open>cut off <b>here",
        "<r><c><![CDATA[only]]></c><e url=\"\" type=\"&#233;\" src=\"a&lt;b\"/><f>&#x1F389;</f><g> </g></r>",
    };
    for (const char *doc : documents) {
        SCOPED_TRACE(doc);
        auto data = NSData::dataWithBytes(doc, std::strlen(doc));
        Ref<NSError> error;
        auto ours = NSXMLDocument::documentWithData(data, NSXMLDocumentTidyXML, &error);
        auto theirs = kr::readXMLDocument(data->bytes(), data->length(), NSXMLDocumentTidyXML);
        ASSERT_TRUE(ours && theirs);
        expectSameTree(ours->rootElement(), xmlDocGetRootElement(theirs.get()));
    }
}

TEST(NSXMLLibxmlTest, HandWorkedValues) {
    const std::string doc = "<a xmlns:m=\"urn:m\"> <b>x</b> <!--c--> y&amp;<![CDATA[z]]><m:c url=\"1\" url2=\"2\"/></a>";
    auto parsed = kr::readXMLDocument(doc.data(), doc.size(), NSXMLNodeOptionsNone);
    ASSERT_TRUE(parsed);
    const xmlNode *a = xmlDocGetRootElement(parsed.get());
    EXPECT_EQ(text(NSString::stringWithUTF16(kr::XMLElementStringValue(a))), "x y&z");
    auto children = keptChildren(a);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(kr::XMLElementHasName(children[1], "m:c"));
    EXPECT_FALSE(kr::XMLElementHasName(children[1], "c"));
    EXPECT_FALSE(kr::XMLElementHasName(children[1], "m:"));
    EXPECT_EQ(text(kr::XMLElementAttribute(children[1], "url")), "1");
    EXPECT_EQ(text(kr::XMLElementAttribute(children[1], "src")), "(nil)");
}

// Texts about as long as two pointers, the most libxml2 keeps inside a text
// node, read whole both ways, also where references and CDATA sections join
// them to their neighbours; a text node has no attributes.
TEST(NSXMLLibxmlTest, ShortTextsReadWholeAndTextNodesHaveNoAttributes) {
    std::string doc = "<r>";
    std::vector<std::string> expected;
    for (size_t n = 13; n <= 18; ++n) {
        const std::string t(n, 'x');
        doc += "<t>" + t + "</t><t>" + t.substr(0, 5) + "&amp;" + t.substr(5) + "</t><t><![CDATA[" + t +
               "]]>yz</t><t>" + t + "&#233;</t><t u=\"" + t + "\">" + t.substr(0, 2) + "<!--c-->" + t + "</t>";
        for (const std::string &v : {t, t.substr(0, 5) + "&" + t.substr(5), t + "yz", t + "\xc3\xa9", "xx" + t})
            expected.push_back(v);
    }
    doc += "<c><!--" + std::string(9, 'c') + "--></c></r>";
    auto data = NSData::dataWithBytes(doc.data(), doc.size());
    Ref<NSError> error;
    auto ours = NSXMLDocument::documentWithData(data, NSXMLNodeOptionsNone, &error);
    auto theirs = kr::readXMLDocument(data->bytes(), data->length(), NSXMLNodeOptionsNone);
    ASSERT_TRUE(ours && theirs);
    auto children = keptChildren(xmlDocGetRootElement(theirs.get()));
    ASSERT_EQ(children.size(), expected.size() + 1);
    const auto &elements = ours->rootElement()->childNodes();
    ASSERT_EQ(elements.size(), children.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(NSString::stringWithUTF16(kr::XMLElementStringValue(children[i]))), expected[i]);
        EXPECT_EQ(text(elements[i]->stringValue()), expected[i]);
        const std::string u = i % 5 == 4 ? expected[i].substr(2) : "(nil)";
        EXPECT_EQ(text(kr::XMLElementAttribute(children[i], "u")), u);
        for (const xmlNode *c = children[i]->children; c; c = c->next) {
            EXPECT_EQ(kr::XMLElementAttributeNode(c, "u"), nullptr);
            EXPECT_EQ(kr::XMLElementAttribute(c, "u"), nullptr);
        }
    }
    const xmlNode *comment = children.back()->children;
    ASSERT_TRUE(comment && comment->type == XML_COMMENT_NODE);
    EXPECT_EQ(kr::XMLElementAttributeNode(comment, "u"), nullptr);
}

// Tells each element's end with the children it has then, and drops the
// named elements either at their own end or at the next one's (the last at
// the root's end), noting whether each stayed ("=") or went ("-").
struct EndsTold : kr::XMLElementEnded {
    const char *dropped;
    bool atNextEnd;
    std::string told;
    xmlNode *held = nullptr;
    EndsTold(const char *name, bool next) : dropped(name), atNextEnd(next) {}
    void drop(xmlNode *e) {
        const std::string name = (const char *)e->name;  // a dropped element is gone
        told += std::string(kr::dropEndedXMLElement(e) ? " =" : " -") + name;
    }
    void elementEnded(xmlNode *e) override {
        size_t children = 0;
        for (const xmlNode *c = e->children; c; c = c->next) ++children;
        told += std::string(told.empty() ? "" : " ") + (const char *)e->name + "(" + std::to_string(children) + ")";
        const bool named = std::strcmp((const char *)e->name, dropped) == 0;
        if (!atNextEnd) {
            if (named) drop(e);
            return;
        }
        const bool root = e->parent && e->parent->type == XML_DOCUMENT_NODE;
        if (held && (named || root)) drop(held);
        if (named) held = e;
    }
};

// The root's children: 'text', element(its child count).
std::string rootChildren(const xmlDoc *doc) {
    std::string out;
    for (const xmlNode *c = xmlDocGetRootElement(doc)->children; c; c = c->next) {
        if (!out.empty()) out += " ";
        if (c->type == XML_TEXT_NODE) {
            out += "'" + std::string((const char *)c->content) + "'";
            continue;
        }
        size_t children = 0;
        for (const xmlNode *g = c->children; g; g = g->next) ++children;
        out += std::string((const char *)c->name) + "(" + std::to_string(children) + ")";
    }
    return out;
}

// A reader is told of each end with everything below the element read; an
// element it drops goes from the document but for its parent's last child,
// which stays, emptied, so that the text after it stays a text of its own.
TEST(NSXMLLibxmlTest, ElementsEndedAreToldAndDroppedElementsGo) {
    struct Case {
        const char *doc;
        bool atNextEnd;
        NSUInteger options;
        const char *told, *children;
    } cases[] = {
        {"<r>a<i>1</i>b<i>2<j/></i>c</r>", false, NSXMLNodeOptionsNone, "i(1) =i j(0) i(2) =i r(5)",
         "'a' i(0) 'b' i(0) 'c'"},
        {"<r>a<i>1</i>b<i>2<j/></i>c</r>", true, NSXMLNodeOptionsNone, "i(1) j(0) i(2) -i r(4) -i", "'a' 'b' 'c'"},
        {"<r><i u=\"1\">x</i><i>y</i></r>", true, NSXMLNodeOptionsNone, "i(1) i(1) -i r(1) =i", "i(0)"},
        // A recovering read never reaches the end of what the bytes leave open.
        {"<r><i>1</i>t<i>2<j>3", true, NSXMLDocumentTidyXML, "i(1)", "i(1) 't' i(2)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc);
        EndsTold ends("i", c.atNextEnd);
        auto doc = kr::readXMLDocument(c.doc, std::strlen(c.doc), c.options, &ends);
        ASSERT_TRUE(doc);
        EXPECT_EQ(ends.told, c.told);
        EXPECT_EQ(rootChildren(doc.get()), c.children);
    }
}

TEST(NSXMLLibxmlTest, DocumentsOurTreeRefusesAreRefused) {
    for (const char *doc : {"", "not xml", "<a><b></a>", "<!-- only a comment -->"}) {
        SCOPED_TRACE(doc);
        auto data = NSData::dataWithBytes(doc, std::strlen(doc));
        for (NSUInteger options : {NSXMLNodeOptionsNone, NSXMLDocumentTidyXML}) {
            Ref<NSError> error;
            bool ours = NSXMLDocument::documentWithData(data, options, &error) != nullptr;
            EXPECT_EQ(kr::readXMLDocument(data->bytes(), data->length(), options) != nullptr, ours) << options;
        }
    }
}

}  // namespace
