// The laid-out show's tree: texts, filters and effects go by index sets;
// filters, animation paths and transitions belong to one owner at a time;
// texts keep their style and the owned their owner through the archive.
#include "platform/TambaSlideshow/XMDocumentTree.h"

#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const XMEffect &effect) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < effect.texts()->count(); ++i)
        out.push_back(effect.textAtIndex(i)->string()->UTF8String());
    return out;
}

Ref<XMText> Plain(const char *characters) {
    return XMText::textWithAttributedString(
        NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(characters)));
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
        for (const char *t : {"a", "b", "c", "d"}) effect->addText(Plain(t));
        effect->removeTextsAtIndices(Indices(c.removed));
        EXPECT_EQ(Texts(*effect), c.left);
    }
    Ref<XMEffect> effect = XMEffect::effectWithEffectID(NSString::stringWithUTF8String("LowerCaption"));
    effect->addText(Plain("a"));
    effect->removeTextsAtIndices(nullptr);
    EXPECT_EQ(Texts(*effect), std::vector<std::string>{"a"});
}

TEST(XMDocumentTreeTest, AnEffectsTextsKeepTheirCharactersAndStyleThroughTheArchive) {
    Ref<NSDictionary> style = NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::labelFontOfSize(31), NSFontAttributeName, NSColor::colorWithCalibratedRed(1, 0, 0, 1),
        NSForegroundColorAttributeName);
    Ref<XMEffect> effect = XMEffect::effectWithEffectID(NSString::stringWithUTF8String("LowerCaption"));
    effect->addText(XMText::textWithAttributedString(
        NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String("Lake Bled"), style)));
    effect->addText(Plain(""));
    auto back = kr_cast<XMEffect>(NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(effect)));
    ASSERT_TRUE(back);
    EXPECT_EQ(Texts(*back), (std::vector<std::string>{"Lake Bled", ""}));
    Ref<NSAttributedString> first = back->textAtIndex(0)->attributedString();
    auto font = kr_cast<NSFont>(first->attributeAtIndex(NSString::stringWithUTF8String(NSFontAttributeName.UTF8String()), 8, nullptr));
    ASSERT_TRUE(font);
    EXPECT_FLOAT_EQ(font->pointSize(), 31);
    auto colour = kr_cast<NSColor>(first->attributeAtIndex(NSString::stringWithUTF8String(NSForegroundColorAttributeName.UTF8String()), 0, nullptr));
    ASSERT_TRUE(colour);
    EXPECT_FLOAT_EQ(colour->redComponent(), 1);
    EXPECT_EQ(back->textAtIndex(2), nullptr);
}

TEST(XMDocumentTreeTest, PlainAndStyledStringsBecomeTextsOfTheirCharacters) {
    Ref<XMEffect> effect = XMEffect::effectWithEffectID(NSString::stringWithUTF8String("Title"));
    effect->setTexts(NSArray::arrayWithObjects(id(NSString::stringWithUTF8String("Summer")), id(NSNumber::numberWithInt(3)),
                                               id(NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String("2026")))));
    EXPECT_EQ(Texts(*effect), (std::vector<std::string>{"Summer", "2026"})) << "what is no text is dropped";
    effect->setTexts(nullptr);
    EXPECT_EQ(effect->texts()->count(), 0u);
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

struct FilterPlace {
    std::string id;
    int index;
    bool onSlide;
    bool operator==(const FilterPlace &) const = default;
};

std::vector<FilterPlace> Places(const XMSlide &slide) {
    std::vector<FilterPlace> out;
    for (NSUInteger i = 0; i < slide.filters()->count(); ++i) {
        auto filter = kr_cast<XMFilter>(slide.filters()->objectAtIndex(i));
        out.push_back({filter->filterID()->UTF8String(), filter->index(), filter->parentSlide() == &slide});
    }
    return out;
}

TEST(XMDocumentTreeTest, FiltersGoByIndexSetLeaveTheirSlideAndTheRestAreNumberedAgain) {
    struct Case {
        std::initializer_list<NSUInteger> removed;
        std::vector<FilterPlace> left;
    } cases[] = {
        {{1}, {{"Sepia", 0, true}, {"Blur", 1, true}}},
        {{0, 2}, {{"Mono", 0, true}}},
        {{2, 5}, {{"Sepia", 0, true}, {"Mono", 1, true}}},
        {{}, {{"Sepia", 0, true}, {"Mono", 1, true}, {"Blur", 2, true}}},
    };
    for (const Case &c : cases) {
        Ref<XMSlide> slide = XMSlide::slideWithPath(NSString::stringWithUTF8String("kestro://1"));
        std::vector<Ref<XMFilter>> made;
        Ref<NSMutableArray> list = NSMutableArray::array();
        for (const char *name : {"Sepia", "Mono", "Blur"}) {
            made.push_back(XMFilter::filterWithFilterID(NSString::stringWithUTF8String(name)));
            list->addObject(made.back());
        }
        slide->setFilters(list);
        slide->removeFiltersAtIndices(Indices(c.removed));
        EXPECT_EQ(Places(*slide), c.left);
        for (NSUInteger i : c.removed) {
            if (i < made.size()) {
                EXPECT_EQ(made[i]->parentSlide(), nullptr) << "a removed filter leaves its slide";
            }
        }
    }
}

TEST(XMDocumentTreeTest, AFilterGivenToAnotherSlideOrOutlivingItsSlideHasNoStaleParent) {
    Ref<XMFilter> sepia = XMFilter::filterWithFilterID(NSString::stringWithUTF8String("Sepia"));
    Ref<XMSlide> first = XMSlide::slideWithPath(NSString::stringWithUTF8String("kestro://1"));
    first->setFilters(NSArray::arrayWithObject(sepia));
    Ref<XMSlide> second = XMSlide::slideWithPath(NSString::stringWithUTF8String("kestro://1"));
    second->setFilters(NSArray::arrayWithObject(sepia));
    first->setFilters(nullptr);  // the filter is the second slide's by now
    EXPECT_EQ(sepia->parentSlide(), second.get());
    second = nullptr;
    EXPECT_EQ(sepia->parentSlide(), nullptr);
    first = nullptr;
}

TEST(XMDocumentTreeTest, ATransitionBelongsToOneContainerAtATime) {
    Ref<XMTransition> cube = XMTransition::transitionWithTransitionID(NSString::stringWithUTF8String("Cube"));
    Ref<XMEffectContainer> first = makeRef<XMEffectContainer>(), second = makeRef<XMEffectContainer>();
    first->setTransition(cube);
    EXPECT_EQ(cube->parentContainer(), first.get());
    second->setTransition(cube);
    EXPECT_EQ(cube->parentContainer(), second.get());
    first->setTransition(nullptr);  // no longer its own: the second keeps it
    EXPECT_EQ(cube->parentContainer(), second.get());
    auto back = kr_cast<XMEffectContainer>(
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(second)));
    ASSERT_TRUE(back && back->transition());
    EXPECT_EQ(back->transition()->parentContainer(), back.get());
    second = nullptr;
    EXPECT_EQ(cube->parentContainer(), nullptr) << "a container that goes lets go of its transition";
}

TEST(XMDocumentTreeTest, AnAnimationPathBelongsToOneSlideAtATimeUnderItsKey) {
    Ref<NSString> zoom = NSString::stringWithUTF8String("kXMSlideAnimatedCropZoomKey");
    Ref<XMAnimationPath> path = makeRef<XMAnimationPath>();
    path->addScalarKeyframe(2, 0);
    Ref<XMSlide> first = XMSlide::slideWithPath(NSString::stringWithUTF8String("kestro://1"));
    Ref<XMSlide> second = XMSlide::slideWithPath(NSString::stringWithUTF8String("kestro://1"));
    first->setAnimationPath(path, zoom);
    EXPECT_EQ(path->parentSlide(), first.get());
    first->removeAnimationPathForKey(zoom);
    EXPECT_EQ(path->parentSlide(), nullptr);
    EXPECT_FALSE(first->animationPathForKey(zoom));
    second->setAnimationPath(path, zoom);
    first->setAnimationPath(makeRef<XMAnimationPath>(), zoom);  // another path under the same key elsewhere
    EXPECT_EQ(path->parentSlide(), second.get());
    auto back = kr_cast<XMSlide>(NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(second)));
    ASSERT_TRUE(back && back->animationPathForKey(zoom));
    EXPECT_EQ(back->animationPathForKey(zoom)->parentSlide(), back.get());
    EXPECT_EQ(back->animationPathForKey(zoom)->keyframes()[0].x, 2.0f);
    second = nullptr;
    EXPECT_EQ(path->parentSlide(), nullptr) << "a slide that goes lets go of its paths";
}

TEST(XMDocumentTreeTest, AnArchivedSlidesFiltersComeBackItsOwnInOrder) {
    Ref<XMSlide> slide = XMSlide::slideWithPath(NSString::stringWithUTF8String("kestro://4"));
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const char *name : {"Sepia", "Mono"})
        list->addObject(XMFilter::filterWithFilterID(NSString::stringWithUTF8String(name)));
    slide->setFilters(list);
    auto back = kr_cast<XMSlide>(NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(slide)));
    ASSERT_TRUE(back);
    EXPECT_EQ(Places(*back), (std::vector<FilterPlace>{{"Sepia", 0, true}, {"Mono", 1, true}}));
}

}  // namespace
