/*
 * Caps the pool's threads and blocks destruction until its jobs are done.
 */
#include "controller/BackgroundPool.hpp"

BackgroundPool::BackgroundPool()
{
    pool_.setMaxThreadCount(maximumThreads);
}

BackgroundPool::~BackgroundPool()
{
    pool_.waitForDone();
}
