/*
 * Counts the program's heap by replacing the global operator new and delete: each block's usable
 * size goes into one atomic total, and a shared high-water mark follows its peaks. HeapWatch
 * lowers that mark to the current total and later reports the rise above it. The file also keeps
 * the one temporary folder of the process, made on first request and deleted at exit.
 */
#include "bench_support.h"

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <system_error>

// The replaced operator new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Constant-initialised, so they count correctly for allocations made before main.
constinit std::atomic<std::size_t> inUse{0};
constinit std::atomic<std::size_t> highWater{0};
constinit std::atomic<std::size_t> allocations{0};

// A failed exchange reloads high, so the loop ends once another thread has stored a mark at least
// as large.
void raiseHighWater(std::size_t now) {
    std::size_t high = highWater.load(std::memory_order_relaxed);
    while (now > high && !highWater.compare_exchange_weak(high, now)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    // malloc(0) may return null, which would be mistaken for exhausted memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    // The usable size can exceed the request; delete can ask for the same figure from the pointer
    // alone, so the total balances.
    const std::size_t bytes = malloc_usable_size(p);
    allocations.fetch_add(1, std::memory_order_relaxed);
    raiseHighWater(inUse.fetch_add(bytes) + bytes);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    // The size must be read before the block is freed.
    inUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace wcbench {

std::size_t heapInUse() { return inUse.load(); }

std::size_t allocationCount() { return allocations.load(); }

void HeapWatch::reset() {
    base_ = inUse.load();
    highWater.store(base_);
}

std::size_t HeapWatch::peakBytes() const {
    const std::size_t high = highWater.load();
    // A later reset through another watch can put the mark below this base; the unsigned
    // difference would then wrap, so 0 is returned.
    return high > base_ ? high - base_ : 0;
}

namespace {

class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& prefix) {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& programFolder(const std::string& prefix) {
    // Initialised once: later calls return the first folder, whatever prefix they pass.
    static const ProgramFolder folder(prefix);
    return folder.path();
}

}  // namespace wcbench
