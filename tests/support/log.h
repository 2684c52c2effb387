// Collects the log's messages for a scope.
#pragma once

#include <oq_log.h>

#include <string>
#include <vector>

namespace zeq::test {

struct captured_log {
    captured_log() { oq_log_set_sink(append, this); }
    ~captured_log() { oq_log_set_sink(nullptr, nullptr); }
    captured_log(const captured_log&) = delete;
    captured_log& operator=(const captured_log&) = delete;

    static void append(void* self, int level, const char* message) {
        static_cast<captured_log*>(self)->lines.push_back(std::to_string(level) + " " + message);
    }

    std::vector<std::string> lines;  // each "<level> <message>"
};

}  // namespace zeq::test
