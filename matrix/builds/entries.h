// The entry of each operation in each build. The second build has no matrix-vector product and no
// decomposition. Like every function of a build, they have C names, by which a host may find them.
#pragma once

#include <oq_vsk.h>

namespace zeq {
extern "C" {

decltype(vskmMul_mm_32f) k1_vskmMul_mm_32f, k2_vskmMul_mm_32f, k3_vskmMul_mm_32f, k4_vskmMul_mm_32f,
    k5_vskmMul_mm_32f, k6_vskmMul_mm_32f;

decltype(vskmMul_mv_32f) k1_vskmMul_mv_32f, k3_vskmMul_mv_32f, k4_vskmMul_mv_32f, k5_vskmMul_mv_32f,
    k6_vskmMul_mv_32f;

decltype(vskmTranspose_m_32f) k1_vskmTranspose_m_32f, k2_vskmTranspose_m_32f,
    k3_vskmTranspose_m_32f, k4_vskmTranspose_m_32f, k5_vskmTranspose_m_32f, k6_vskmTranspose_m_32f;

decltype(vskmLUDecomp_m_32f) k1_vskmLUDecomp_m_32f, k3_vskmLUDecomp_m_32f, k4_vskmLUDecomp_m_32f,
    k5_vskmLUDecomp_m_32f, k6_vskmLUDecomp_m_32f;

decltype(vskmLUBackSubst_mv_32f) k1_vskmLUBackSubst_mv_32f, k2_vskmLUBackSubst_mv_32f,
    k3_vskmLUBackSubst_mv_32f, k4_vskmLUBackSubst_mv_32f, k5_vskmLUBackSubst_mv_32f,
    k6_vskmLUBackSubst_mv_32f;

}  // extern "C"
}  // namespace zeq
