// Basic types of the library database engine.
#pragma once

#include <cstdint>
#include <vector>

// Primary key of every table row and the key of the engine's record maps;
// 0 means none. SQL binds and reads keys as 64-bit integers (zero-extended),
// so keys above 2^31 survive every statement unchanged.
using DatabaseKey = uint32_t;

// Ordered list of keys, in the order SQLite returned them.
using KeyList = std::vector<DatabaseKey>;

// A record's tag once it has been destroyed.
inline constexpr uint32_t kSqDestroyedTag = 0xbaadbeef;

// The library store that owns a SqDB: asked before every SQL use to confirm
// that the calling thread holds a library transaction. The answer is advisory
// (the store may only warn); the engine goes on either way.
class SqDBDelegate {
public:
    virtual ~SqDBDelegate() = default;
    virtual void requireTransaction() = 0;
};
