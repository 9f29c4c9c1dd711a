#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSXMLNode.h"

#include <gtest/gtest.h>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

TEST(NSXMLNodeTest, BuildsAndWritesElementsWithEscapedText) {
    auto roll = NSXMLNode::elementWithName("roll"_ns);
    roll->addChild(NSXMLNode::elementWithName("name"_ns, "Tom & <Jerry>"_ns));
    roll->addChild(NSXMLNode::elementWithName("rollID"_ns, "7"_ns));
    roll->addAttribute(NSXMLNode::attributeWithName("id"_ns, "a\"b"_ns));
    EXPECT_EQ(text(roll->XMLString()),
              "<roll id=\"a&quot;b\"><name>Tom &amp; &lt;Jerry&gt;</name><rollID>7</rollID></roll>");
    EXPECT_EQ(text(roll->stringValue()), "Tom & <Jerry>7");
    EXPECT_EQ(roll->elementsForName("name"_ns)->count(), 1u);
    EXPECT_EQ(text(kr_cast<NSXMLElement>(roll->elementsForName("name"_ns)->objectAtIndex(0))->parent()->name()), "roll");
}

TEST(NSXMLNodeTest, ParsesElementsAndReportsMalformedText) {
    Ref<NSError> error;
    auto e = NSXMLElement::elementWithXMLString(
        "<slideshowSettings>\n  <Song_Path>/a &amp; b</Song_Path>\n  <Seconds_Per_Slide>7.9</Seconds_Per_Slide>\n</slideshowSettings>"_ns,
        &error);
    ASSERT_TRUE(e);
    EXPECT_FALSE(error);
    ASSERT_EQ(e->childCount(), 2u);  // white space between elements is dropped
    EXPECT_EQ(text(e->childAtIndex(0)->stringValue()), "/a & b");
    EXPECT_EQ(text(e->childAtIndex(1)->name()), "Seconds_Per_Slide");

    for (const char *bad : {"", "<a>", "<a></b>", "not xml", "<a x='1' x='2'/>"}) {
        error = nullptr;
        EXPECT_FALSE(NSXMLElement::elementWithXMLString(NSSTR(bad), &error)) << bad;
        ASSERT_TRUE(error) << bad;
        EXPECT_TRUE(error->domain()->isEqualToString(NSXMLParserErrorDomain));
    }
}

TEST(NSXMLNodeTest, DoesNotExpandExternalEntities) {
    Ref<NSError> error;
    auto doc = NSXMLDocument::documentWithXMLString(
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>"_ns, 0, &error);
    ASSERT_TRUE(doc);
    EXPECT_EQ(text(doc->rootElement()->stringValue()), "");
}

TEST(NSXMLNodeTest, DocumentRoundTripKeepsTreeAndRejectsSecondParent) {
    auto root = NSXMLNode::elementWithName("albums"_ns);
    auto child = NSXMLNode::elementWithName("album"_ns, "é"_ns);
    root->addChild(child);
    EXPECT_THROW(root->addChild(child), NSExceptionError);
    auto doc = NSXMLNode::documentWithRootElement(root);
    auto data = doc->XMLData();
    ASSERT_TRUE(data);
    Ref<NSError> error;
    auto back = NSXMLDocument::documentWithData(data, 0, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(text(back->rootElement()->XMLString()), "<albums><album>é</album></albums>");
    EXPECT_EQ(child->rootDocument(), doc.get());
    child->detach();
    EXPECT_EQ(root->childCount(), 0u);
    EXPECT_EQ(child->parent(), nullptr);
}

}  // namespace

namespace {

const char *kFeed =
    "<?xml version=\"1.0\"?>\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\"\n"
    "         xmlns:m=\"http://search.yahoo.com/mrss/\">\n"
    "  <channel><title>T</title></channel>\n"
    "  <item><m:content url=\"http://h/a.jpg\" m:medium=\"image\"/></item>\n"
    "  <item><m:content url=\"http://h/b.jpg\"/></item>\n"
    "</rdf:RDF>\n";

Ref<NSXMLDocument> parse(const char *xml, NSUInteger options = 0) {
    Ref<NSError> error;
    auto doc = NSXMLDocument::documentWithXMLString(NSSTR(xml), options, &error);
    EXPECT_FALSE(error) << xml;
    return doc;
}

TEST(NSXMLNodeTest, KeepsQualifiedNamesAndNamespaceDeclarations) {
    auto doc = parse(kFeed);
    ASSERT_TRUE(doc);
    auto root = doc->rootElement();
    EXPECT_EQ(text(root->name()), "rdf:RDF");
    EXPECT_EQ(text(root->localName()), "RDF");
    EXPECT_EQ(text(root->prefix()), "rdf");
    EXPECT_EQ(text(root->URI()), "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    ASSERT_TRUE(root->namespaces());
    EXPECT_EQ(root->namespaces()->count(), 3u);
    EXPECT_EQ(text(root->resolvePrefixForNamespaceURI("http://search.yahoo.com/mrss/"_ns)), "m");
    EXPECT_EQ(text(root->resolvePrefixForNamespaceURI("http://purl.org/rss/1.0/"_ns)), "");
    EXPECT_EQ(text(root->resolvePrefixForNamespaceURI("http://purl.org/dc/elements/1.1/"_ns)), "(nil)");

    auto items = root->elementsForName("item"_ns);
    ASSERT_EQ(items->count(), 2u);
    auto item = kr_cast<NSXMLElement>(items->objectAtIndex(0));
    auto contents = item->elementsForName("m:content"_ns);
    ASSERT_EQ(contents->count(), 1u);
    auto content = kr_cast<NSXMLElement>(contents->objectAtIndex(0));
    // The declaration on the root is found from below it.
    EXPECT_EQ(text(content->resolvePrefixForNamespaceURI("http://search.yahoo.com/mrss/"_ns)), "m");
    EXPECT_EQ(text(content->URI()), "http://search.yahoo.com/mrss/");
    EXPECT_EQ(text(content->attributeForName("m:medium"_ns)->stringValue()), "image");
    EXPECT_EQ(text(content->attributeForName("m:medium"_ns)->URI()), "http://search.yahoo.com/mrss/");
    EXPECT_EQ(text(content->attributeForName("url"_ns)->URI()), "(nil)");
    EXPECT_EQ(text(item->URI()), "http://purl.org/rss/1.0/");
}

TEST(NSXMLNodeTest, WritesNamespacesBackSoTheTextReadsTheSame) {
    auto doc = parse(kFeed);
    ASSERT_TRUE(doc);
    auto again = parse(doc->XMLString()->UTF8String().c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(text(again->XMLString()), text(doc->XMLString()));
    auto item = kr_cast<NSXMLElement>(again->rootElement()->elementsForName("item"_ns)->objectAtIndex(0));
    EXPECT_EQ(item->elementsForName("m:content"_ns)->count(), 1u);

    // Built by hand: the prefix is declared once, on the element carrying it.
    auto root = NSXMLNode::elementWithName("rss"_ns);
    root->addNamespace(NSXMLNode::namespaceWithName("media"_ns, "http://search.yahoo.com/mrss/"_ns));
    auto media = NSXMLNode::elementWithName("media:title"_ns, "x"_ns);
    root->addChild(media);
    EXPECT_EQ(text(root->XMLString()),
              "<rss xmlns:media=\"http://search.yahoo.com/mrss/\"><media:title>x</media:title></rss>");
    // Written alone, the element still declares its prefix.
    EXPECT_EQ(text(media->XMLString()),
              "<media:title xmlns:media=\"http://search.yahoo.com/mrss/\">x</media:title>");
    EXPECT_EQ(text(root->namespaces()->objectAtIndex(0)->description()),
              "xmlns:media=\"http://search.yahoo.com/mrss/\"");
    auto copy = kr_cast<NSXMLElement>(root->copy());
    EXPECT_EQ(text(copy->resolvePrefixForNamespaceURI("http://search.yahoo.com/mrss/"_ns)), "media");
}

TEST(NSXMLNodeTest, XPathAnswersTheTreesOwnNodes) {
    auto doc = parse(
        "<html><body><div xmlns=\"http://www.w3.org/1999/xhtml\"><p>a</p><img alt=\"no\"/>"
        "<img src=\"one.jpg\"/><img src=\"two.jpg\"/></div></body></html>");
    ASSERT_TRUE(doc);
    Ref<NSError> error;
    auto found = doc->nodesForXPath("//img[@src]"_ns, &error);
    ASSERT_TRUE(found) << text(error ? error->localizedDescription() : nullptr);
    ASSERT_EQ(found->count(), 2u);
    auto first = kr_cast<NSXMLElement>(found->objectAtIndex(0));
    EXPECT_EQ(text(first->attributeForName("src"_ns)->stringValue()), "one.jpg");
    EXPECT_EQ(first->rootDocument(), doc.get());  // our node, not a copy

    // Relative to a context element; attributes come back as our attribute nodes.
    auto body = kr_cast<NSXMLElement>(doc->rootElement()->childAtIndex(0));
    auto srcs = body->nodesForXPath("div/img/@src"_ns, &error);
    ASSERT_TRUE(srcs);
    ASSERT_EQ(srcs->count(), 2u);
    EXPECT_EQ(kr_cast<NSXMLNode>(srcs->objectAtIndex(1))->kind(), NSXMLAttributeKind);
    EXPECT_EQ(text(kr_cast<NSXMLNode>(srcs->objectAtIndex(1))->stringValue()), "two.jpg");
    EXPECT_EQ(body->nodesForXPath("//nothing"_ns, &error)->count(), 0u);
    EXPECT_FALSE(error);

    // Prefixes bound in scope may be used; bad expressions are errors.
    auto feed = parse(kFeed);
    auto contents = feed->rootElement()->nodesForXPath("//m:content[@url]"_ns, &error);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->count(), 2u);
    for (const char *bad : {"//img[", "count(//img)", "//q:img"}) {
        error = nullptr;
        EXPECT_FALSE(doc->nodesForXPath(NSSTR(bad), &error)) << bad;
        EXPECT_TRUE(error) << bad;
    }
    // A loose element is its own root.
    auto loose = kr_cast<NSXMLElement>(first->copy());
    EXPECT_EQ(loose->nodesForXPath("//img[@src]"_ns, &error)->count(), 1u);
}

TEST(NSXMLNodeTest, TidyingRecoversBrokenXMLAndReadsHTML) {
    const char *broken = "<rss><channel><title>A &amp; B</title><item><title>x</item></channel></rss>";
    Ref<NSError> error;
    EXPECT_FALSE(NSXMLDocument::documentWithXMLString(NSSTR(broken), 0, &error));
    EXPECT_TRUE(error);
    auto tidy = NSXMLDocument::documentWithXMLString(NSSTR(broken), NSXMLDocumentTidyXML, &error);
    ASSERT_TRUE(tidy);
    EXPECT_FALSE(error);
    EXPECT_EQ(text(tidy->rootElement()->name()), "rss");
    EXPECT_TRUE(tidy->nodesForXPath("/rss/channel/title"_ns, &error)->count() == 1u);
    EXPECT_EQ(text(kr_cast<NSXMLNode>(tidy->nodesForXPath("/rss/channel/title"_ns, &error)->objectAtIndex(0))
                       ->stringValue()),
              "A & B");
    // Nothing to recover is still an error, and so is a root without a name.
    EXPECT_FALSE(NSXMLDocument::documentWithXMLString("no markup"_ns, NSXMLDocumentTidyXML, &error));
    EXPECT_TRUE(error);
    error = nullptr;
    const char nameless[] = "<p\xf1Lo:ok <IMG SRC=\"/a b.\"><br>&axmp; more";
    EXPECT_FALSE(NSXMLDocument::documentWithData(NSData::dataWithBytes(nameless, sizeof nameless - 1),
                                                 NSXMLDocumentTidyXML, &error));
    EXPECT_TRUE(error);

    const char *html = "Look: <P>at <IMG SRC=\"/pics/a b.jpg\" width=3><br>this &amp; that";
    auto page = NSXMLDocument::documentWithXMLString(NSSTR(html), NSXMLDocumentTidyHTML, &error);
    ASSERT_TRUE(page);
    auto imgs = page->rootElement()->nodesForXPath("//img[@src]"_ns, &error);
    ASSERT_TRUE(imgs);
    ASSERT_EQ(imgs->count(), 1u);
    EXPECT_EQ(text(kr_cast<NSXMLElement>(imgs->objectAtIndex(0))->attributeForName("src"_ns)->stringValue()),
              "/pics/a b.jpg");
    EXPECT_EQ(text(page->rootElement()->name()), "html");
    EXPECT_EQ(text(page->rootElement()->stringValue()), "Look: at this & that");
}

TEST(NSXMLNodeTest, TidyingFetchesNothingAndExpandsNoExternalEntity) {
    Ref<NSError> error;
    for (NSUInteger options : {NSXMLDocumentTidyXML, NSXMLDocumentTidyHTML}) {
        auto doc = NSXMLDocument::documentWithXMLString(
            "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;<b>k</b></a>"_ns, options, &error);
        ASSERT_TRUE(doc) << options;
        EXPECT_EQ(text(doc->rootElement()->stringValue()).find("root:"), std::string::npos) << options;
    }
}

}  // namespace
