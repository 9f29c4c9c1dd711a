// Asking the memory system ahead for objects a loop will read soon.
#pragma once

#include <cstddef>
#include <cstdint>

// Asks for every cache line of `size` bytes from `start` (a hint: it reads
// nothing; a null start asks for nothing). GCC drops a __builtin_prefetch
// whose line nothing else reads, so on x86-64 the instruction is written out.
inline void SupportPrefetch(const void *start, size_t size) {
    if (!start) return;
    constexpr uintptr_t kLine = 64;
    const uintptr_t from = reinterpret_cast<uintptr_t>(start);
    for (uintptr_t line = from & ~(kLine - 1); line < from + size; line += kLine) {
#if defined(__x86_64__)
        asm volatile("prefetcht0 %0" ::"m"(*reinterpret_cast<const char *>(line)));
#else
        __builtin_prefetch(reinterpret_cast<const void *>(line));
#endif
    }
}
