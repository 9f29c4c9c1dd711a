// The library window's batch changes: the question's wording by whether a
// chosen photo has changes, Cancel changing nothing, OK reverting the photos
// to their originals with the undo stack started afresh; positions read
// again from the files (written by exiv2).
#include "tests/Archive/ArchiveWindowFixture.h"

#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace archive_test;

class RevertCommandsTest : public ArchiveWindowTest {
protected:
    void answer(const std::string &button, std::vector<std::string> &texts)
    {
        mScreen->script(
            [&texts, button] {
                if (!buttonTitled(button))
                    return false;
                for (NSTextField *field : visibleViews<NSTextField>())
                    texts.push_back(field->stringValue()->UTF8String());
                return true;
            },
            "alert with " + button);
        mScreen->scriptClick([button] { return buttonTitled(button); }, button);
    }
    static bool contains(const std::vector<std::string> &texts, const char *text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool hasOriginal(Key key)
    {
        db->beginTransaction();
        const bool kept = db->photoForKey(key)->hasImage(kKRImageOriginal);
        db->endTransaction();
        return kept;
    }
};

TEST_F(RevertCommandsTest, TheQuestionSaysRevertForChangedPhotosAndOnlyOKReverts)
{
    Album *library = mgr->archiveAlbum();
    doc->setCurrentAlbum(library);
    c->selectAlbum(library);
    c->photoView()->selectRowIndexes(NSIndexSet::indexSetWithIndex(0).get(), false);
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    KRPhotoInfo *photo = c->selectedPhotos()[0];
    const Key key = photo->key();
    ASSERT_FALSE(hasOriginal(key));

    // Nothing changed: the reprocess wording, Cancel does nothing.
    std::vector<std::string> texts;
    answer("Cancel", texts);
    c->revertImage(nullptr);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_TRUE(contains(texts, "Reprocess the originals?"));

    // An original kept aside: the revert wording; OK gives it back.
    db->beginWriteTransaction();
    ASSERT_EQ(photo->ensureOriginal(1), 0);
    db->endTransaction();
    ASSERT_TRUE(hasOriginal(key));
    c->documentUndoManager()->registerUndo(this, [] {});
    texts.clear();
    answer("Cancel", texts);
    c->revertImage(nullptr);
    EXPECT_TRUE(contains(texts, "Revert to the original?"));
    EXPECT_TRUE(hasOriginal(key)) << "cancelled: nothing reverted";
    EXPECT_TRUE(c->documentUndoManager()->canUndo());

    texts.clear();
    answer("OK", texts);
    c->revertImage(nullptr);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_FALSE(hasOriginal(key)) << "back to its original";
    EXPECT_FALSE(c->documentUndoManager()->canUndo()) << "the undo stack starts afresh";
}

TEST_F(RevertCommandsTest, APositionInTheFileIsReadAgainAndAFileWithoutOneChangesNothing)
{
    Album *library = mgr->archiveAlbum();
    doc->setCurrentAlbum(library);
    c->selectAlbum(library);
    auto rows = NSMutableIndexSet::indexSet();
    rows->addIndex(0);
    rows->addIndex(1);
    c->photoView()->selectRowIndexes(rows.get(), false);
    std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
    ASSERT_EQ(chosen.size(), 2u);
    db->beginTransaction();
    const std::string file = chosen[0]->imagePath(kKRPathResolve)->UTF8String();
    const int32_t untouchedState = chosen[1]->needsLocationLookup();
    const double untouchedLatitude = chosen[1]->gpsLatitude();
    db->endTransaction();
    // 48 deg 51' 24" N, 2 deg 21' 0" E, written by exiv2.
    const std::string command = "exiv2 -M'set Exif.GPSInfo.GPSLatitude 48/1 51/1 24/1' "
                                "-M'set Exif.GPSInfo.GPSLatitudeRef N' -M'set Exif.GPSInfo.GPSLongitude 2/1 21/1 0/1' "
                                "-M'set Exif.GPSInfo.GPSLongitudeRef E' '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    c->reprocessLocation(nullptr);
    db->beginTransaction();
    EXPECT_NEAR(chosen[0]->gpsLatitude(), 48 + 51 / 60.0 + 24 / 3600.0, 1e-4);
    EXPECT_NEAR(chosen[0]->gpsLongitude(), 2 + 21 / 60.0, 1e-4);
    EXPECT_EQ(chosen[0]->needsLocationLookup(), 3);
    EXPECT_EQ(chosen[1]->needsLocationLookup(), untouchedState);
    EXPECT_EQ(chosen[1]->gpsLatitude(), untouchedLatitude);
    db->endTransaction();
}

}  // namespace
