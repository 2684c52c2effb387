#include <oq_log.h>

#include <array>
#include <cstdarg>
#include <cstdio>

#include "base/lock.h"

namespace {

pthread_mutex_t sink_mutex = PTHREAD_MUTEX_INITIALIZER;
oq_log_sink installed_sink = nullptr;
void* sink_context = nullptr;

}  // namespace

void oq_log(int level, const char* format, ...) {
    if (format == nullptr) return;
    std::array<char, 512> message{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message.data(), message.size(), format, arguments);
    va_end(arguments);

    const zeq::scoped_lock lock(sink_mutex);
    if (installed_sink != nullptr) {
        installed_sink(sink_context, level, message.data());
    } else if (level == oq_log_error) {
        std::fprintf(stderr, "%s\n", message.data());
    }
}

void oq_log_set_sink(oq_log_sink sink, void* context) {
    const zeq::scoped_lock lock(sink_mutex);
    installed_sink = sink;
    sink_context = context;
}
