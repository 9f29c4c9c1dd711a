// Memory environment, library objects, diagnostics and memory blocks.
#include "Rira/MemBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool AllZero(const void* p, std::size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

// An environment whose blocks are filled with a pattern, never zeroed: shows
// that zeroing requested from a block does not rely on the allocator.
class DirtyEnv : public CMemEnv {
public:
    void* Allocate(std::size_t size, unsigned char) override
    {
        void* h = CMemEnv::Allocate(size, 0);
        if (h)
            std::memset(Ref2Ptr(h), 0xA5, size);
        return h;
    }
};

// An environment that refuses every lock with a code.
class RefusingEnv : public CMemEnv {
public:
    int Lock(void*) override { return 9; }
};

// A hook environment counting what passes through it; Dispose is a notice.
class HookEnv : public CMemEnv {
public:
    void* Allocate(std::size_t size, unsigned char zero) override
    {
        ++allocs;
        return zero ? std::calloc(size, 1) : std::malloc(size);
    }
    void Dispose(void*) override { ++disposals; }
    int allocs = 0;
    int disposals = 0;
};

TEST(MemEnvTest, AllocateCountsAndHandlesAreMaskedAddresses)
{
    CMemEnv env;
    EXPECT_EQ(env.Count(), 0);
    void* h = env.Allocate(64, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(env.Count(), 1);
    void* p = env.Ref2Ptr(h);
    EXPECT_NE(p, h);
    EXPECT_TRUE(AllZero(p, 64));
    env.Dispose(h);
    EXPECT_EQ(env.Count(), 0);
}

// Blocks around the size from which unzeroed blocks come from large pages:
// each is usable to its last byte, a zeroed one reads zero, all are given back.
TEST(MemEnvTest, LargeBlocksAreWholeAndZeroedWhenAsked)
{
    CMemEnv env;
    for (std::size_t size : {(std::size_t(4) << 20) - 1, std::size_t(4) << 20, (std::size_t(4) << 20) + 1,
                             (std::size_t(9) << 20) + 17})
        for (unsigned char zero : {0, 1}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, zero " << int(zero));
            void* h = env.Allocate(size, zero);
            ASSERT_NE(h, nullptr);
            unsigned char* p = static_cast<unsigned char*>(env.Ref2Ptr(h));
            if (zero) {
                EXPECT_TRUE(AllZero(p, size));
            }
            std::memset(p, 0x5A, size);
            EXPECT_EQ(p[size - 1], 0x5A);
            env.Dispose(h);
        }
    EXPECT_EQ(env.Count(), 0);
}

TEST(MemEnvTest, StaticObjectAndDataRoutinesBalanceTheirCount)
{
    const long before = CMemEnv::ExCount();
    void* o = CMemEnv::AllocObj(32, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(AllZero(o, 32));
    EXPECT_EQ(CMemEnv::ExCount(), before + 1);
    CMemEnv::DisposeObj(o);
    EXPECT_EQ(CMemEnv::ExCount(), before);

    void* h = CMemEnv::AllocDat(16, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(AllZero(CMemEnv::Mask(h), 16));
    EXPECT_EQ(CMemEnv::ExCount(), before + 1);
    CMemEnv::DisposeDat(h);
    CMemEnv::DisposeDat(nullptr);
    EXPECT_EQ(CMemEnv::ExCount(), before);
}

TEST(MemEnvTest, ObjectHookSeesAllocationsButNotItsOwnDisposal)
{
    HookEnv* hook = new HookEnv();
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(CMemEnv::SetObjectsEnv(hook), hook);
    void* o = CMemEnv::AllocObj(8, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(hook->allocs, 1);
    CMemEnv::DisposeObj(o);
    EXPECT_EQ(hook->disposals, 1);
    CMemEnv::SetObjectsEnv(nullptr);
    CMemEnv::SetObjectsEnv(hook);
    CMemEnv::DestroyObjectsEnv(); // deletes the hook without notifying it
    CMemEnv::SetObjectsEnv(nullptr);
}

TEST(MemEnvTest, ObjectsAreZeroFilledAndAddressRangeIsRecorded)
{
    struct Obj : CBaseObject {
        int a, b;
    };
    Obj* o = new Obj;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->a, 0);
    EXPECT_EQ(o->b, 0);
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(o);
    EXPECT_LE(CBaseObject::minaddr.load(), a);
    EXPECT_GE(CBaseObject::maxaddr.load(), a);
    delete o;
}

TEST(BaseRefTest, DeletionHonoursTheReferenceCount)
{
    CBaseRef* r = CBaseRef::Allocate();
    ASSERT_NE(r, nullptr);
    r->Retain();
    EXPECT_EQ(r->RefCount(), 1);
    delete r; // only lowers the count
    EXPECT_EQ(r->RefCount(), 0);
    r->Retain();
    r->Release(); // reaches 0: destroyed
    CBaseRef* s = CBaseRef::Allocate();
    ASSERT_NE(s, nullptr);
    s->Release(); // at 0: the count goes to -1, nothing is freed
    EXPECT_EQ(s->RefCount(), -1);
    delete s;
}

struct ReportCase {
    void (*call)(const char*, unsigned);
    const char* expect;
};

TEST(DiagnosticsTest, ReportersPrintOneLine)
{
    testing::internal::CaptureStdout();
    Verify_("f.cpp", 3);
    AssertR_("f.cpp", 4, "bad");
    NotifyF_("f.cpp", 5, 1.5);
    DebugN_("f.cpp", 6, 42);
    DebugR_("f.cpp", 7, "unimplemented");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n== Verify: [f.cpp]-[3]"
                   "\n== AssertR: [f.cpp]-[4] - [bad]"
                   "\n-- NotifyF: [f.cpp]-[5] - [1.500000]"
                   "\n-- NotifyN: [f.cpp]-[6] - [42]"
                   "\n== DebugR: [f.cpp]-[7] - [unimplemented]");
}

TEST(DiagnosticsTest, OsReportersPrintTheStatusCellExceptSilentCodes)
{
    const int saved = err_;
    const struct {
        int code;
        const char* expect;
    } cases[] = {{7, "\n== AssertOS: [g.cpp]-[9] - Code: [7]"}, {16, ""}, {15, ""}, {17, ""}, {0, "\n== AssertOS: [g.cpp]-[9] - Code: [0]"}};
    for (const auto& c : cases) {
        err_ = c.code;
        testing::internal::CaptureStdout();
        AssertOS_("g.cpp", 9);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expect) << c.code;
    }
    err_ = saved;
}

TEST(MemDescriptorTest, SettersFillSizeFromTheOuterStride)
{
    CMemDescriptor d;
    d.Set2D(nullptr, 100, 3, 4, 400, 0, 0);
    EXPECT_EQ(d.size, 1200u);
    EXPECT_EQ(d.dimensions, 2u);
    d.Set2D(nullptr, 100, 3, 4, 400, 77, 0);
    EXPECT_EQ(d.size, 77u);
    // a negative row distance (bottom-up rows) still spans its bytes
    d.Set2D(nullptr, 10, 5, 1, -16, 0, 0);
    EXPECT_EQ(d.strides[1], -16);
    EXPECT_EQ(d.size, 80u);
}

TEST(MemBlockTest, AlignmentAndOffset)
{
    CMemEnv env;
    const struct {
        std::size_t asked, used;
    } cases[] = {{32, 32}, {48, 16}, {16, 16}, {64, 64}};
    for (const auto& c : cases) {
        CMemBlock* b = new CMemBlock(&env, 100, 0, c.asked);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->Valid());
        ASSERT_EQ(b->Lock(), 0);
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(b->Base());
        EXPECT_EQ(b->Alignment(), c.used);
        EXPECT_EQ(base % c.used, 0u);
        const CMemDescriptor d = b->Description();
        EXPECT_GE(d.offset, 1u);
        EXPECT_LE(d.offset, c.used);
        b->Unlock();
        EXPECT_EQ(b->Base(), nullptr);
        delete b;
    }
    EXPECT_EQ(env.Count(), 0);
}

TEST(MemBlockTest, ZeroingIsDeferredToTheFirstLock)
{
    DirtyEnv env;
    CMemBlock* b = new CMemBlock(&env, 64, 1, 16);
    ASSERT_TRUE(b->Valid());
    ASSERT_EQ(b->Lock(), 0);
    EXPECT_TRUE(AllZero(b->Base(), 64));
    std::memset(b->Base(), 1, 64);
    b->Unlock();
    b->Zero();
    EXPECT_TRUE(b->IsZero());
    ASSERT_EQ(b->Lock(), 0);
    EXPECT_FALSE(b->IsZero());
    EXPECT_TRUE(AllZero(b->Base(), 64));
    // nested lock neither moves the data nor asks the environment
    void* first = b->Base();
    ASSERT_EQ(b->Lock(), 0);
    EXPECT_EQ(b->Base(), first);
    b->Unlock();
    EXPECT_EQ(b->Base(), first);
    b->Unlock();
    EXPECT_EQ(b->Base(), nullptr);
    delete b;
}

TEST(MemBlockTest, ResizeKeepsAndClears)
{
    DirtyEnv env;
    const struct {
        std::size_t from, to;
        bool keep, zero;
        std::size_t kept, cleared;
    } cases[] = {{100, 40, true, false, 40, 0}, {40, 100, true, true, 40, 60}, {40, 40, false, true, 0, 40}};
    for (const auto& c : cases) {
        CMemBlock* b = new CMemBlock(&env, c.from, 0, 16);
        ASSERT_EQ(b->Lock(), 0);
        for (std::size_t i = 0; i < c.from; ++i)
            static_cast<unsigned char*>(b->Base())[i] = (unsigned char)(i + 1);
        b->Unlock();
        ASSERT_EQ(b->Resize(c.to, c.keep, c.zero), 0);
        EXPECT_EQ(b->Size(), c.to);
        ASSERT_EQ(b->Lock(), 0);
        const unsigned char* p = static_cast<unsigned char*>(b->Base());
        for (std::size_t i = 0; i < c.kept; ++i)
            EXPECT_EQ(p[i], (unsigned char)(i + 1));
        EXPECT_TRUE(AllZero(p + c.kept, c.cleared));
        b->Unlock();
        delete b;
    }
    EXPECT_EQ(env.Count(), 0);
}

TEST(MemBlockTest, TypedBlockCountsElements)
{
    CMemEnv env;
    CMemBlockT<float>* b = new CMemBlockT<float>(&env, 8, 0, 16);
    ASSERT_EQ(b->Resize(10, 0, 0), 0);
    EXPECT_EQ(b->Size(), 40u);
    ASSERT_EQ(b->Lock(), 0);
    const CMemDescriptor d = b->Description();
    EXPECT_EQ(d.counts[0], 10u);
    EXPECT_EQ(d.strides[0], 4);
    b->Unlock();
    // a count whose byte size does not fit is refused, not wrapped
    EXPECT_EQ(b->Resize(SIZE_MAX / 2, 0, 0), 7);
    EXPECT_EQ(b->Size(), 40u);
    delete b;
}

TEST(MemBlockTest, OverflowingSizeIsRefused)
{
    CMemEnv env;
    CMemBlock* b = new CMemBlock(&env, SIZE_MAX - 4, 0, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->Valid());
    delete b;
    EXPECT_EQ(env.Count(), 0);
}

TEST(MemBlockTest, RefusedLockLeavesGuardsUnlocked)
{
    RefusingEnv env;
    CMemBlock* b = new CMemBlock(&env, 16, 0, 16);
    ASSERT_TRUE(b->Valid());
    {
        CLock lock(b);
        EXPECT_FALSE(lock.locked);
        EXPECT_EQ(err_.load(), 9);
    }
    EXPECT_TRUE(b->Unlocked());
    EXPECT_EQ(b->Resize(32, 0, 0), 7);
    CLock none(nullptr);
    EXPECT_TRUE(none.locked);
    err_ = 0;
    delete b;
}

} // namespace
