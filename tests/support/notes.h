// A maker-note container for a test, and typed reading of its records.
#pragma once

#include <oq_mkn.h>

#include <vector>

#include "util/maker_note.h"

namespace zeq::test {

// The elements of a record; none when it is absent or has another format.
template <class Element>
std::vector<Element> read_record(const oq_data_blob& blob, u16 id) {
    oq_mkn_record_header header{0, note_format<Element>(), 0, id};
    oq_mkn_get_record(&blob, 0, &header, nullptr);
    std::vector<Element> elements(header.size / sizeof(Element));
    if (!elements.empty()) oq_mkn_get_record(&blob, 0, &header, elements.data());
    return elements;
}

struct notes {
    explicit notes(u32 capacity = 1 << 20) : handle(oq_mkn_init(0, capacity, 0)) {}
    ~notes() { oq_mkn_uninit(handle); }
    notes(const notes&) = delete;
    notes& operator=(const notes&) = delete;

    // Tests give the number itself, since outside tools rely on it.
    template <class Element>
    [[nodiscard]] std::vector<Element> read(u16 id) const {
        return read_record<Element>(oq_mkn_prepare(handle, 0), id);
    }

    oq_mkn_handle handle;
};

}  // namespace zeq::test
