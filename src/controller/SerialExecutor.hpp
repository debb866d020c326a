// The session's serial executor: its calls run one by one on a single worker thread.
#pragma once

#include "controller/WorkerThreads.hpp"

// One worker thread with a FIFO queue. It gives the synchronous session its actor semantics:
// every call runs on the worker, one at a time, in the order the calls were queued, and the
// result travels back to the event-loop thread.
class SerialExecutor : public WorkerThreads {
public:
    SerialExecutor()
        : WorkerThreads(1)
    { }
};
