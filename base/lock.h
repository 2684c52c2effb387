// A mutex held for a scope.
#pragma once

#include <pthread.h>

namespace zeq {

struct scoped_lock {
    explicit scoped_lock(pthread_mutex_t& mutex) : held(mutex) { pthread_mutex_lock(&held); }
    ~scoped_lock() { pthread_mutex_unlock(&held); }
    scoped_lock(const scoped_lock&) = delete;
    scoped_lock& operator=(const scoped_lock&) = delete;

    pthread_mutex_t& held;
};

}  // namespace zeq
