// Freed memory really leaves the process's count: the pages go back to the system, and a
// thread's freed memory serves another thread's allocations. Read from /proc/self/status on
// the C library that has the calls; sanitizers bring their own allocator.
#include "repair/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

TEST(FreedMemory, WhatOneThreadFreesServesAnother) {
  if (!Measurable()) GTEST_SKIP() << "needs the C library's own allocator and /proc";
  ShareOneArena();  // before any thread of this process allocates
  void* kept = nullptr;
  std::thread([&kept] {
    std::vector<void*> blocks = FillSmallBlocks(48 * kMiB);
    kept = std::malloc(1024);
    std::memset(kept, 1, 1024);
    FreeBlocks(blocks);
  }).join();
  const int64_t afterThread = AnonymousMemory();
  std::vector<void*> blocks = FillSmallBlocks(48 * kMiB);  // on this thread
  const int64_t grown = AnonymousMemory() - afterThread;
  EXPECT_LT(grown, 16 * kMiB) << "this thread's 48 MiB did not reuse the other thread's";
  FreeBlocks(blocks);
  std::free(kept);
}

}  // namespace
}  // namespace mendwell
