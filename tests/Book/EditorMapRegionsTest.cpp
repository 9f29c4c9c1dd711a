// The land regions of a book's maps: while the editor's view is installed
// the region datastore's "loaded" message (heard on the main thread) makes
// every map of the project and the installed view draw anew. The message is
// sent here as the datastore sends it.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Location/KRMapRegionDatastore.h"

#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

namespace {

class EditorMapRegions : public ::testing::Test {
protected:
    void SetUp() override
    {
        DVThread::mainThread()->addSubscriber(
            &mListener, [this](const Ref<DVMessage> &) { ++mHeard; }, KRMapRegionDatastore::messageCategory(),
            KRMapRegionDatastore::kLoadedTask);
        mBook = KRBook::init();
        mBook->setBookSize(NSMakeSize(400, 300));
        mBook->addPage(KRPage::initWithBook(mBook.get(), {}));
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 400, 300));
        mEditor = makeRef<KRBookController>();
        mEditor->setInstalledBookView(mView.get());
        mEditor->setBook(mBook.get());
    }
    void TearDown() override
    {
        mEditor = nullptr;
        DVThread::mainThread()->removeSubscriber(&mListener);
    }
    // Whether the installed view was marked for drawing by a "loaded" message
    // (once the main thread has delivered it to every subscriber).
    bool viewRedrawnByLoadedRegions()
    {
        mView->clearInvalidRect();
        const int before = mHeard;
        DVMessage::sendMessageWithCategory(KRMapRegionDatastore::messageCategory(), KRMapRegionDatastore::kLoadedTask);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return mHeard > before; }, 30));
        return mView->needsDisplay();
    }

    NSObject mListener;
    int mHeard = 0;
    Ref<KRBook> mBook;
    Ref<KRBookView> mView;
    Ref<KRBookController> mEditor;
};

TEST_F(EditorMapRegions, LoadedRegionsRedrawTheViewOnlyWhileItIsInstalled)
{
    EXPECT_FALSE(viewRedrawnByLoadedRegions()) << "not heard before the view is installed";
    mEditor->viewWasInstalled();
    EXPECT_TRUE(viewRedrawnByLoadedRegions());
    mEditor->viewWasRemoved();
    EXPECT_FALSE(viewRedrawnByLoadedRegions()) << "no longer heard";
}

}  // namespace
