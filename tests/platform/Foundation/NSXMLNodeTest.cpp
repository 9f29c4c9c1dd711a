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
