#pragma once
// The lock-free queues and the lightweight semaphore of the concurrentqueue package, included in the
// order they need (the semaphore header compiles only after concurrentqueue.h and <cassert>).
#include <cassert>

#include <concurrentqueue/concurrentqueue.h>

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>
