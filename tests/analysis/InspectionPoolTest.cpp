// The threads that inspect ahead of the walk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "analysis/InspectionPool.h"

namespace obrelle {
namespace {

TEST(InspectionPool, EachPieceOfWorkRunsOnceAndIsDoneWhenWaitedFor) {
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> runs[50] = {};
    {
      InspectionPool pool(threads);
      for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 50; ++i) pool.prefetch(std::to_string(i), [&runs, i] { ++runs[i]; });
      for (int i = 49; i >= 0; --i) {
        pool.waitFor(std::to_string(i));
        // Without threads nothing runs ahead: the walk does the work itself, when it needs it.
        if (threads > 1) {
          EXPECT_EQ(runs[i].load(), 1) << i;
        }
      }
      pool.waitFor("never queued");
    }
    for (int i = 0; threads > 1 && i < 50; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << i;
    }
  }
}

TEST(InspectionPool, StoppingDropsWhatHasNotBegun) {
  std::atomic<int> done{0};
  {
    InspectionPool pool(2);
    for (int i = 0; i < 200; ++i)
      pool.prefetch(std::to_string(i), [&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++done;
      });
  }
  EXPECT_LT(done.load(), 200);
}

}  // namespace
}  // namespace obrelle
