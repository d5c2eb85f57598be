// Freed memory really leaves the process's count: the pages go back to the system, and the
// threads share a bounded number of heap arenas, so that what one frees can serve another.
// Read from /proc/self/status and the C library's own account on the library that has the
// calls; sanitizers bring their own allocator.
#include "repair/process/FreedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "support/Sanitized.h"

namespace mendwell {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// The process's anonymous resident memory, in bytes.
int64_t AnonymousMemory() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "RssAnon:") {
      int64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// Small blocks (never mapped one by one) filling `bytes`, each written so that it counts.
std::vector<void*> FillSmallBlocks(int64_t bytes) {
  constexpr size_t kBlock = 1024;
  std::vector<void*> blocks;
  blocks.reserve(static_cast<size_t>(bytes / kBlock));
  for (int64_t done = 0; done < bytes; done += kBlock) {
    void* block = std::malloc(kBlock);
    std::memset(block, 0x5a, kBlock);
    blocks.push_back(block);
  }
  return blocks;
}

void FreeBlocks(std::vector<void*>& blocks) {
  for (void* block : blocks) std::free(block);
  blocks.clear();
}

bool Measurable() {
#if defined(__GLIBC__)
  return !test::kSanitized && AnonymousMemory() >= 0;
#else
  return false;
#endif
}

TEST(FreedMemory, FreedPagesGoBackToTheSystem) {
  if (!Measurable()) GTEST_SKIP() << "needs the C library's own allocator and /proc";
  std::vector<void*> blocks = FillSmallBlocks(64 * kMiB);
  void* kept = std::malloc(1024);  // above the freed blocks: the heap's end cannot shrink
  std::memset(kept, 1, 1024);
  FreeBlocks(blocks);
  const int64_t beforeReturn = AnonymousMemory();
  ReturnFreedMemory();
  const int64_t afterReturn = AnonymousMemory();
  EXPECT_GT(beforeReturn - afterReturn, 48 * kMiB)
      << "before " << beforeReturn << ", after " << afterReturn;
  std::free(kept);
}

// The heap arenas the C library keeps, from its own account of them.
int HeapArenas() {
#if defined(__GLIBC__)
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return -1;
  malloc_info(0, out);
  std::fclose(out);
  int arenas = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++arenas;
  std::free(text);
  return arenas;
#else
  return -1;
#endif
}

TEST(FreedMemory, ManyThreadsAllocateFromTwoArenas) {
  if (!Measurable()) GTEST_SKIP() << "needs the C library's own allocator and /proc";
  BoundHeapArenas();  // before any thread of this process allocates
  // Tests run before in this process may have made arenas already: none is added.
  const int before = HeapArenas();
  ASSERT_GT(before, 0);
  constexpr int kThreads = 8;
  std::latch allocated(kThreads + 1);
  std::latch counted(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::vector<void*> blocks = FillSmallBlocks(4 * kMiB);
      allocated.count_down();
      counted.wait();  // every thread holds its blocks while the arenas are counted
      FreeBlocks(blocks);
    });
  allocated.arrive_and_wait();
  const int during = HeapArenas();
  counted.count_down();
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(during, std::max(before, kHeapArenas))
      << kThreads << " threads at once allocated from " << during << " arenas";
}

}  // namespace
}  // namespace mendwell
