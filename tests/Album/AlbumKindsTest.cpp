// The album kinds on their own: roll albums of older archives, the trash's
// states, the latest-event switch, the print settings and the stored
// slideshow, in their dictionary forms.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSImage.h"

namespace {

class AlbumKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumRegisterClasses();
    }
};

// Writes a roll album of class version 0: the album part, then the roll number as one more object.
class OldRollWriter : public NSObject {
    KR_DECLARE_CLASS(OldRollWriter, NSObject)
public:
    OldRollWriter() = default;
    void encodeWithCoder(NSCoder &c) const override {
        auto d = NSMutableDictionary::dictionary();
        d->setObject("Roll 7"_ns, "Name"_ns);
        d->setObject(NSNumber::numberWithUnsignedLong(77), "Key"_ns);
        c.encodeObject(d);
        c.encodeObject(KeyClass::keyWithUnsignedLong(7));
    }
};
KR_DEFINE_CLASS(OldRollWriter, NSObject)

}  // namespace

TEST_F(AlbumKindsTest, RollAlbumsOfOlderArchives) {
    // Version 1 and later: the roll number and key photo in the dictionary (as numbers or key objects).
    auto roll = makeRef<RollAlbum>();
    roll->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        KeyClass::keyWithUnsignedLong(10), "Roll"_ns, NSNumber::numberWithUnsignedLong(4), "Key Photo"_ns));
    EXPECT_EQ(roll->rollID(), 10u);
    EXPECT_EQ(roll->keyPhotoID(), 4u);
    EXPECT_FALSE(roll->isVisible());
    EXPECT_EQ(roll->group(), kRollGroup);
    EXPECT_TRUE(kr_cast<NSString>(roll->attribute("Type"_ns))->isEqualToString("Roll"_ns));
    // The default name follows the roll number and is stored empty.
    EXPECT_TRUE(roll->name()->isEqualToString("Roll 10"_ns));
    roll->setName("Roll 10"_ns);
    EXPECT_EQ(roll->Album::name()->length(), 0u);
    roll->setRollID(11);
    EXPECT_TRUE(roll->name()->isEqualToString("Roll 11"_ns));
    auto out = NSMutableDictionary::dictionary();
    roll->encodeWithDictionary(out);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("Roll"_ns))->unsignedIntValue(), 11u);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("Key Photo"_ns))->unsignedIntValue(), 4u);

    // Version 0: the roll number is one more archived object after the album.
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeClassName("OldRollWriter", "RollAlbum");
    NSClass *cls = OldRollWriter::classObject();
    cls->setVersion(0);
    a->encodeObject(makeRef<OldRollWriter>());
    a->encodeObject("after"_ns);
    NSUnarchiver u(a->archiverData());
    auto old = kr_cast<RollAlbum>(u.decodeObject());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->rollID(), 7u);
    EXPECT_EQ(old->key(), 77u);
    EXPECT_TRUE(kr_cast<NSString>(u.decodeObject())->isEqualToString("after"_ns));

    // Roll 3 before roll 10: unsigned numbers, not texts.
    auto three = makeRef<RollAlbum>(), ten = makeRef<RollAlbum>();
    three->setRollID(3);
    ten->setRollID(10);
    EXPECT_EQ(three->rollIDCompare(*ten), NSOrderedAscending);
    EXPECT_EQ(ten->rollIDCompare(*three), NSOrderedDescending);
    EXPECT_EQ(ten->rollIDCompare(*ten), NSOrderedSame);
}

TEST_F(AlbumKindsTest, TrashStatesAndLooks) {
    auto trash = makeRef<TrashAlbum>();
    EXPECT_FALSE(trash->isRemovable());
    EXPECT_FALSE(trash->allowsModification());
    struct Step {
        int32_t set;
        int32_t state;
        const char *icon;
        const char *name;
    } steps[] = {{0, 1, "sl-icon-small_trash-empty", "Trash"},
                 {3, 3, "sl-icon-small_trash-eject", "Eject"},
                 {4, 4, "sl-icon-small_trash-eject", "Unmount Library"},
                 {0, 1, "sl-icon-small_trash-empty", "Trash"}};
    for (const auto &s : steps) {
        trash->setTrashState(s.set);
        EXPECT_EQ(trash->trashState(), s.state) << s.set;
        EXPECT_TRUE(trash->name()->isEqualToString(ns(s.name))) << s.set;
    }
    trash->_setKeys(KeyMgr::keyMgrWithKey(5));
    trash->setTrashState(0);
    EXPECT_EQ(trash->trashState(), 2);
    EXPECT_EQ(trash->visiblePhotoAtIndex(0), 5u);
    EXPECT_EQ(trash->visiblePhotoAtIndex(1), 0u);
    EXPECT_EQ(trash->visibleIndexOfPhoto(6), -1);
    EXPECT_TRUE(trash->invisibleImageRecs().empty());
    EXPECT_FALSE(trash->acceptAlbumDrop({}));
}

TEST_F(AlbumKindsTest, LatestEventSwitch) {
    auto latest = makeRef<LatestEventAlbum>();
    const Album &asAlbum = *latest;  // as the source list asks
    auto named = [](const Ref<NSImage> &image) { return image ? std::string(image->name()->UTF8String()) : "nil"; };
    EXPECT_TRUE(latest->updateEnabled());
    EXPECT_EQ(latest->ejectAction(), 6);
    EXPECT_FALSE(asAlbum.isEjectable());
    for (bool highlighted : {false, true}) {
        EXPECT_EQ(named(asAlbum.ejectIcon(highlighted)), "event-latestFollowEnabled");
        EXPECT_EQ(named(asAlbum.ejectClickedIcon(highlighted)), "event-latestFollowEnabled");
        EXPECT_EQ(named(asAlbum.ejectHighlightedIcon(highlighted)), "event-latestFollowEnabled");
    }
    latest->eject();
    EXPECT_FALSE(latest->updateEnabled());
    EXPECT_EQ(named(asAlbum.ejectIcon(false)), "event-latestFollowDisabled");
    EXPECT_EQ(named(asAlbum.ejectHighlightedIcon(true)), "event-latestFollowDisabled");
    latest->eject();
    EXPECT_TRUE(latest->updateEnabled());
    latest->setEjectAction(1);  // any other action: no switch to show
    EXPECT_EQ(named(asAlbum.ejectIcon(false)), "nil");
    auto off = makeRef<LatestEventAlbum>();
    off->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(false), "LEAUpdateEnabledKey"_ns));
    EXPECT_FALSE(off->updateEnabled());
    auto out = NSMutableDictionary::dictionary();
    off->encodeWithDictionary(out);
    EXPECT_FALSE(kr_cast<NSNumber>(out->objectForKey("LEAUpdateEnabledKey"_ns))->boolValue());
}

TEST_F(AlbumKindsTest, PrintSettingsInTheirDictionaryForm) {
    auto fresh = makeRef<PrintAlbum>();
    EXPECT_EQ(fresh->photoLayoutPreference(), 1);
    EXPECT_EQ(fresh->numberOfContactSheetColumns(), 3);
    EXPECT_EQ(fresh->group(), kPrinterGroup);
    auto empty = makeRef<PrintAlbum>();
    empty->initWithDictionary(NSDictionary::dictionary());
    EXPECT_EQ(empty->photoLayoutPreference(), 0);
    EXPECT_EQ(empty->numberOfContactSheetColumns(), 0);
    auto out = NSMutableDictionary::dictionary();
    empty->encodeWithDictionary(out);
    EXPECT_FALSE(out->objectForKey("PaperSize"_ns));
    EXPECT_FALSE(out->objectForKey("PhotoRect"_ns));

    fresh->setNumberOfContactSheetColumns(4);
    fresh->setPaperSize(NSMakeSize(612, 792));
    fresh->setPhotoRect(NSMakeRect(10, 20, 300, 400));
    fresh->setPrinter("Office"_ns);
    fresh->setPresetID("Glossy"_ns);
    out = NSMutableDictionary::dictionary();
    fresh->encodeWithDictionary(out);
    auto back = makeRef<PrintAlbum>();
    back->initWithDictionary(out);
    EXPECT_EQ(back->numberOfContactSheetColumns(), 4);
    EXPECT_EQ(back->paperSize().width, 612);
    EXPECT_EQ(back->paperSize().height, 792);
    EXPECT_EQ(back->photoRect().origin.y, 20);
    EXPECT_EQ(back->photoRect().size.height, 400);
    EXPECT_TRUE(back->printer()->isEqualToString("Office"_ns));
    EXPECT_TRUE(back->presetID()->isEqualToString("Glossy"_ns));
    EXPECT_FALSE(back->paperID());
}

TEST_F(AlbumKindsTest, SavedSlideshowKeepsItsStoredDictionary) {
    auto stored = NSDictionary::dictionaryWithObjectsAndKeys(NSArray::array(), "Slides"_ns, "x"_ns, "Note"_ns);
    auto show = makeRef<SlideshowAlbum>();
    show->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(stored, "SlideshowData"_ns, "Show"_ns, "Name"_ns,
                                                                        NSNumber::numberWithInt(3), "Sort_Order"_ns));
    EXPECT_TRUE(show->slideshowDict()->isEqual(stored));
    EXPECT_EQ(show->sortOrder(), 0);
    EXPECT_EQ(show->group(), kSlideshowGroup);
    auto out = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(out);
    EXPECT_TRUE(out->objectForKey("SlideshowData"_ns)->isEqual(stored));
    // The older transition names map to the engine's and back.
    show->setAttribute("Transition_ID"_ns, "Mosaic Flip Small"_ns);
    show->setAttribute("Seconds_Per_Slide"_ns, NSNumber::numberWithInt(7));
    show->upgradeSlideshowAttributes();
    EXPECT_TRUE(kr_cast<NSString>(show->attribute("XylaraTransitionID"_ns))->isEqualToString("TileFlip"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(show->attribute("XylaraTransitionDuration"_ns))->intValue(), 7);
    EXPECT_TRUE(show->slideshowTransitionIdentifier()->isEqualToString("Mosaic Flip Large"_ns));
}

TEST_F(AlbumKindsTest, EventAlbumKeepsItsEventKey) {
    auto party = makeRef<EventAlbum>();
    EXPECT_EQ(party->group(), kEventGroup);
    EXPECT_TRUE(party->isPersistent());
    party->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(KeyClass::keyWithUnsignedLong(13), "EARollKey"_ns,
                                                                         "Party"_ns, "Name"_ns));
    EXPECT_EQ(party->rollID(), 13u);
    EXPECT_TRUE(party->name()->isEqualToString("Party"_ns));  // no library: its own name
    party->setName(""_ns);
    EXPECT_TRUE(party->name()->isEqualToString("Party"_ns));
    auto out = NSMutableDictionary::dictionary();
    party->encodeWithDictionary(out);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("EARollKey"_ns))->unsignedIntValue(), 13u);
}
