#include "tests/model/ModelTestSupport.h"

namespace {

TEST_F(ModelTest, DuplicateEntryRemovedKeepsMembership) {
    KRPhotoInfo *p = addPhoto(1, 100.0);
    KRPhotoList *list = KRPhotoListNew();
    EXPECT_TRUE(list->usesMembershipIndex());
    list->insertPhoto(p, false, -1, false, false);
    list->insertPhoto(p, false, -1, false, false);
    EXPECT_EQ(p->retainCount(), 3);
    list->removeAtIndex(0);
    EXPECT_TRUE(list->contains(p));
    EXPECT_EQ(list->indexOf(p), 0);
    list->removeAtIndex(0);
    EXPECT_FALSE(list->contains(p));
    EXPECT_EQ(p->retainCount(), 1);
    KRPhotoListDelete(list);
    EXPECT_EQ(KRPhotoListCount(nullptr), 0);
    EXPECT_EQ(KRPhotoListPhotoAtIndex(nullptr, 0), nullptr);
}

}  // namespace
