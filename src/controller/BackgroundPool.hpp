// The controller's pool of threads for the installed copies' discovery and verification.
#pragma once

#include "controller/WorkerThreads.hpp"

// Independent background work that may take seconds, such as finding and verifying the installed
// copies: each job runs on a pool thread, in parallel with the others and never behind the
// session's serial executor, and its result comes back to the event-loop thread.
class BackgroundPool : public WorkerThreads {
public:
    // Enough threads that every copy the discovery returns is verified at once, beside one search.
    static constexpr int maximumThreads = 16;

    BackgroundPool()
        : WorkerThreads(maximumThreads)
    { }
};
