// Arguments for the length of one call. Each record and array gets an allocation of exactly its
// size, so that the address sanitizer sees a read past its end, and a pointer that was kept.
#pragma once

#include <memory>

#include "sim/frame.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

class loan {
public:
    // Each set bit withholds one of the pointers, counted in the order in which they are lent.
    explicit loan(u64 withheld = 0) : withheld_(withheld) {}

    // A copy; null for null, and when it is withheld.
    template <class Item>
    Item* lend(const Item* items, size_t count = 1) {
        const bool withhold = (withheld_ & 1) != 0;
        withheld_ >>= 1;
        if (items == nullptr || withhold) return nullptr;
        const std::shared_ptr<Item[]> copy(new Item[count]);
        std::copy_n(items, count, copy.get());
        copies_.push_back(copy);
        return copy.get();
    }

    template <class Record>
    Record* lend(const std::optional<Record>& record) {
        return lend(record ? &*record : nullptr);
    }

    // Null for no bytes.
    const oq_data_blob* lend(const bytes& data);

    // The statistics with all that they point at.
    oq_zeq_frame_statistics lend(oq_zeq_frame_statistics statistics);

private:
    u64 withheld_;
    std::vector<std::shared_ptr<void>> copies_;
};

}  // namespace fuzz
