// The public operations: each passes its arguments on to the build in the slot that is in force.

#include <oq_vsk.h>

#include "matrix/builds/entries.h"

using namespace zeq;

// Each public function makes one indirect call through its operation's table, and this one index
// selects the build for all five tables. It starts at the default slot and can be changed at run
// time, while the tables are constant. They have seven entries, so it must stay within 0 to 6; the
// calls use it as it is. Being a plain integer, it should be settled before other threads call in.
constinit int32_t vskJumpIndexForMergedLibs = vsk_slot_default;
constinit int32_t vskJumpIndexForMergedLibsLP = 0;

// Slots 0 and 1 both lead to the first build; from there on slot n holds build n, so slot 5 calls
// the fifth.
constinit decltype(vskmMul_mm_32f)* const vskmMul_mm_32f_arraddr[] = {
    k1_vskmMul_mm_32f, k1_vskmMul_mm_32f, k2_vskmMul_mm_32f, k3_vskmMul_mm_32f,
    k4_vskmMul_mm_32f, k5_vskmMul_mm_32f, k6_vskmMul_mm_32f};

// Slot 2 holds the third build's entry, as the second has none. Their plans are equal, so the
// borrowed entry keeps the same order of sums.
constinit decltype(vskmMul_mv_32f)* const vskmMul_mv_32f_arraddr[] = {
    k1_vskmMul_mv_32f, k1_vskmMul_mv_32f, k3_vskmMul_mv_32f, k3_vskmMul_mv_32f,
    k4_vskmMul_mv_32f, k5_vskmMul_mv_32f, k6_vskmMul_mv_32f};

constinit decltype(vskmTranspose_m_32f)* const vskmTranspose_m_32f_arraddr[] = {
    k1_vskmTranspose_m_32f, k1_vskmTranspose_m_32f, k2_vskmTranspose_m_32f, k3_vskmTranspose_m_32f,
    k4_vskmTranspose_m_32f, k5_vskmTranspose_m_32f, k6_vskmTranspose_m_32f};

// Slot 2 borrows from the third build here as well.
constinit decltype(vskmLUDecomp_m_32f)* const vskmLUDecomp_m_32f_arraddr[] = {
    k1_vskmLUDecomp_m_32f, k1_vskmLUDecomp_m_32f, k3_vskmLUDecomp_m_32f, k3_vskmLUDecomp_m_32f,
    k4_vskmLUDecomp_m_32f, k5_vskmLUDecomp_m_32f, k6_vskmLUDecomp_m_32f};

// Here slot 2 has its own entry again, and so it works on factors that the third build's
// decomposition produced.
constinit decltype(vskmLUBackSubst_mv_32f)* const vskmLUBackSubst_mv_32f_arraddr[] = {
    k1_vskmLUBackSubst_mv_32f, k1_vskmLUBackSubst_mv_32f, k2_vskmLUBackSubst_mv_32f,
    k3_vskmLUBackSubst_mv_32f, k4_vskmLUBackSubst_mv_32f, k5_vskmLUBackSubst_mv_32f,
    k6_vskmLUBackSubst_mv_32f};

// Arguments pass through untested; the build's entry checks them and its status is returned
// unchanged.
vskStatus vskmMul_mm_32f(const float* src1, int32_t src1RowStride, int32_t src1ElemStride,
                         int32_t src1Width, int32_t src1Height, const float* src2,
                         int32_t src2RowStride, int32_t src2ElemStride, int32_t src2Width,
                         int32_t src2Height, float* dst, int32_t dstRowStride,
                         int32_t dstElemStride) {
    return vskmMul_mm_32f_arraddr[vskJumpIndexForMergedLibs](
        src1, src1RowStride, src1ElemStride, src1Width, src1Height, src2, src2RowStride,
        src2ElemStride, src2Width, src2Height, dst, dstRowStride, dstElemStride);
}

vskStatus vskmMul_mv_32f(const float* src1, int32_t src1RowStride, int32_t src1ElemStride,
                         int32_t src1Width, int32_t src1Height, const float* src2,
                         int32_t src2ElemStride, int32_t src2Length, float* dst,
                         int32_t dstElemStride) {
    return vskmMul_mv_32f_arraddr[vskJumpIndexForMergedLibs](
        src1, src1RowStride, src1ElemStride, src1Width, src1Height, src2, src2ElemStride,
        src2Length, dst, dstElemStride);
}

vskStatus vskmTranspose_m_32f(const float* src, int32_t srcRowStride, int32_t srcElemStride,
                              int32_t width, int32_t height, float* dst, int32_t dstRowStride,
                              int32_t dstElemStride) {
    return vskmTranspose_m_32f_arraddr[vskJumpIndexForMergedLibs](
        src, srcRowStride, srcElemStride, width, height, dst, dstRowStride, dstElemStride);
}

// The index is read anew on each call. If the slot changes between this call and the back
// substitution, the two run in different builds.
vskStatus vskmLUDecomp_m_32f(const float* src, int32_t srcRowStride, int32_t srcElemStride,
                             int32_t* pivotIndex, float* dst, int32_t dstRowStride,
                             int32_t dstElemStride, int32_t size) {
    return vskmLUDecomp_m_32f_arraddr[vskJumpIndexForMergedLibs](
        src, srcRowStride, srcElemStride, pivotIndex, dst, dstRowStride, dstElemStride, size);
}

vskStatus vskmLUBackSubst_mv_32f(const float* lu, int32_t luRowStride, int32_t luElemStride,
                                 const int32_t* pivotIndex, const float* rhs, int32_t rhsElemStride,
                                 float* dst, int32_t dstElemStride, int32_t size) {
    return vskmLUBackSubst_mv_32f_arraddr[vskJumpIndexForMergedLibs](
        lu, luRowStride, luElemStride, pivotIndex, rhs, rhsElemStride, dst, dstElemStride, size);
}
