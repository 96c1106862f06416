// The number of processors a process may use follows its CPU affinity (a container's cpuset, taskset), not the
// machine's processor count: the picture's drawing helpers are counted from it.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "Processes.h"

TEST(ProcessorCountTest, FollowsTheAffinityOfTheProcess) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableProcessorCount(), static_cast<unsigned>(CPU_COUNT(&all)));
  // Narrowed to the first one or two processors it may use, on a thread of its own (the affinity is per thread).
  for (int wanted : {1, 2}) {
    if (CPU_COUNT(&all) < wanted) continue;
    SCOPED_TRACE(wanted);
    unsigned counted = 0;
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++taken;
      if (sched_setaffinity(0, sizeof some, &some) == 0) counted = UsableProcessorCount();
    }).join();
    EXPECT_EQ(counted, static_cast<unsigned>(wanted));
  }
}
