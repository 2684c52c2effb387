// The pattern of every analysis that is computed once per frame, by whichever thread asks first.
#pragma once

#include <oq_log.h>
#include <pthread.h>

namespace zeq {

// A mutex that fails is reported, and the work goes on.
inline void lock_frame_mutex(pthread_mutex_t& mutex) {
    if (pthread_mutex_lock(&mutex) != 0) oq_log(oq_log_error, "Mutex lock failed!");
}

inline void unlock_frame_mutex(pthread_mutex_t& mutex) {
    if (pthread_mutex_unlock(&mutex) != 0) oq_log(oq_log_error, "Mutex unlock failed!");
}

// Runs `action` while holding `mutex`.
template <class Action>
void with_frame_mutex(pthread_mutex_t& mutex, Action action) {
    lock_frame_mutex(mutex);
    action();
    unlock_frame_mutex(mutex);
}

// Runs `compute` unless `done` is set, and sets it. What it stored may be read after the call.
template <class Compute>
void once_per_frame(pthread_mutex_t& mutex, bool& done, Compute compute) {
    with_frame_mutex(mutex, [&] {
        if (!done) compute();
        done = true;
    });
}

}  // namespace zeq
