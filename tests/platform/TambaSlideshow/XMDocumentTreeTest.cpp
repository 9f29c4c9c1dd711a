// Removing texts and effects by index sets from the laid-out show's tree.
#include "platform/TambaSlideshow/XMDocumentTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const XMEffect &effect) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < effect.texts()->count(); ++i)
        out.push_back(kr_cast<NSString>(effect.texts()->objectAtIndex(i))->UTF8String());
    return out;
}

Ref<NSIndexSet> Indices(std::initializer_list<NSUInteger> list) {
    Ref<NSMutableIndexSet> set = NSMutableIndexSet::indexSet();
    for (NSUInteger i : list) set->addIndex(i);
    return set;
}

TEST(XMDocumentTreeTest, TextsGoByIndexSetAndIndexesPastTheEndAreIgnored) {
    struct Case {
        std::initializer_list<NSUInteger> removed;
        std::vector<std::string> left;
    } cases[] = {
        {{1}, {"a", "c", "d"}},
        {{0, 2}, {"b", "d"}},
        {{3, 7}, {"a", "b", "c"}},
        {{}, {"a", "b", "c", "d"}},
        {{0, 1, 2, 3}, {}},
    };
    for (const Case &c : cases) {
        Ref<XMEffect> effect = XMEffect::effectWithEffectID(NSString::stringWithUTF8String("LowerCaption"));
        for (const char *t : {"a", "b", "c", "d"}) effect->addText(NSString::stringWithUTF8String(t));
        effect->removeTextsAtIndices(Indices(c.removed));
        EXPECT_EQ(Texts(*effect), c.left);
    }
    Ref<XMEffect> effect = XMEffect::effectWithEffectID(NSString::stringWithUTF8String("LowerCaption"));
    effect->addText(NSString::stringWithUTF8String("a"));
    effect->removeTextsAtIndices(nullptr);
    EXPECT_EQ(Texts(*effect), std::vector<std::string>{"a"});
}

TEST(XMDocumentTreeTest, EffectsGoByIndexSetAndTheRestAreNumberedAgain) {
    Ref<XMEffectContainer> container = makeRef<XMEffectContainer>();
    std::vector<Ref<XMEffect>> effects;
    for (const char *name : {"Slide", "LowerCaption", "Slide", "LowerCaption"}) {
        effects.push_back(XMEffect::effectWithEffectID(NSString::stringWithUTF8String(name)));
        container->addEffect(effects.back());
    }
    container->removeEffectsAtIndices(Indices({1, 3, 9}));
    ASSERT_EQ(container->effects().size(), 2u);
    EXPECT_EQ(container->effects()[0].get(), effects[0].get());
    EXPECT_EQ(container->effects()[1].get(), effects[2].get());
    EXPECT_EQ(container->effects()[1]->zIndex(), 1);
    EXPECT_EQ(effects[2]->parentContainer(), container.get());
    EXPECT_EQ(effects[1]->parentContainer(), nullptr) << "a removed effect leaves its container";
    EXPECT_EQ(effects[3]->parentContainer(), nullptr);
    container->removeEffectsAtIndices(Indices({0}));
    EXPECT_EQ(effects[2]->zIndex(), 0);
}

}  // namespace
