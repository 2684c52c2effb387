// How the conversions answer: always with a value, and with a status that says whether it is real.
#pragma once

#include <oq_types.h>

#include <type_traits>

namespace zeq {

template <class T>
oq_status answer(T* output, std::type_identity_t<T> value) {
    if (output == nullptr) return oq_status_bad_argument;
    *output = value;
    return oq_status_ok;
}

template <class T>
oq_status refuse(T* output, std::type_identity_t<T> stand_in) {
    answer(output, stand_in);
    return oq_status_bad_argument;
}

}  // namespace zeq
