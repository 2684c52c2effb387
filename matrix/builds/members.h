// The functions of one build: for each operation an entry, which checks the arguments, and its
// workers for packed and for any (`_S2`) element strides, which trust them.
//
// Included once for each build, with ZEQ_BUILD defined as its number. MEMBER(name) is then
// k<number>_name.

#include "matrix/builds/entries.h"
#include "matrix/builds/plans.h"
#include "matrix/kernels/transpose.h"
#include "matrix/transpose_bands.h"

// Each operation runs down the same ladder. The entry tests its arguments and returns the first
// error it meets, before any worker is called; then it picks the packed worker when the element
// strides allow it, and the `_S2` worker otherwise. A worker bundles pointers, strides and sizes
// into one braced argument for a kernel template, and the build's plan, a compile-time constant,
// fixes the order of the arithmetic there. The functions share no mutable state; what differs
// between builds comes from the plan and from the compiler's target.
#define MEMBER_NAME(build, name) k##build##_##name
// The detour through a second macro is needed because operands of ## are not expanded. Pasting
// ZEQ_BUILD directly would give kZEQ_BUILD_plan; passed on once more it is already a number, so in
// the fifth build MEMBER(plan) becomes k5_plan.
#define MEMBER_OF(build, name) MEMBER_NAME(build, name)
#define MEMBER(name) MEMBER_OF(ZEQ_BUILD, name)

// NOLINTBEGIN(misc-definitions-in-headers): each inclusion defines other names
namespace zeq {
extern "C" {

// ---- Matrix product ----

vskStatus MEMBER(ownvskmMul_mm_32f)(const float* src1, i32 src1RowStride, i32 src1Width,
                                    i32 src1Height, const float* src2, i32 src2RowStride,
                                    i32 src2Width, i32 /*src2Height*/, float* dst,
                                    i32 dstRowStride) {
    // The three sizes go in as rows, shared length and columns: a first matrix 3 wide and 2 high
    // with a second 4 wide passes 2, 3, 4. The second height is left unnamed because the entry has
    // already found it equal to `src1Width`.
    multiply_matrices<MEMBER(plan).packed_product>(
        {as_matrix(src1, src1RowStride), as_matrix(src2, src2RowStride),
         as_matrix(dst, dstRowStride), src1Height, src1Width, src2Width});
    return vsk_ok;
}

// This worker follows `strided_product`, not `packed_product`. The two plans can order or fuse the
// sums differently, so the same numbers may differ in their last bits when they are laid out with
// gaps. Merging the two workers would change results.
vskStatus MEMBER(ownvskmMul_mm_32f_S2)(const float* src1, i32 src1RowStride, i32 src1ElemStride,
                                       i32 src1Width, i32 src1Height, const float* src2,
                                       i32 src2RowStride, i32 src2ElemStride, i32 src2Width,
                                       i32 /*src2Height*/, float* dst, i32 dstRowStride,
                                       i32 dstElemStride) {
    multiply_matrices<MEMBER(plan).strided_product>({as_matrix(src1, src1RowStride, src1ElemStride),
                                                     as_matrix(src2, src2RowStride, src2ElemStride),
                                                     as_matrix(dst, dstRowStride, dstElemStride),
                                                     src1Height, src1Width, src2Width});
    return vsk_ok;
}

// The result is `src1Height` rows of `src2Width` values. No size is passed for `dst`, so the
// caller must provide that much room.
vskStatus MEMBER(vskmMul_mm_32f)(const float* src1, i32 src1RowStride, i32 src1ElemStride,
                                 i32 src1Width, i32 src1Height, const float* src2,
                                 i32 src2RowStride, i32 src2ElemStride, i32 src2Width,
                                 i32 src2Height, float* dst, i32 dstRowStride, i32 dstElemStride) {
    if (any_null(src1, src2, dst)) return vsk_err_null;
    // Sizes are tested before they are compared, so a `src2Height` of 0 against a `src1Width` of 3
    // gives vsk_err_size, not vsk_err_size_mismatch.
    if (any_below_one(src1Height, src1Width, src2Width, src2Height)) return vsk_err_size;
    if (src1Width != src2Height) return vsk_err_size_mismatch;
    if (any_bad_stride(src1RowStride, src1ElemStride, src2RowStride, src2ElemStride, dstRowStride,
                       dstElemStride)) {
        return vsk_err_stride;
    }
    // Only element strides decide here. Rows with padding between them still take the packed
    // worker, while a gap between the elements of just one operand sends all three to the strided
    // one.
    if (all_packed(src1ElemStride, src2ElemStride, dstElemStride)) {
        return MEMBER(ownvskmMul_mm_32f)(src1, src1RowStride, src1Width, src1Height, src2,
                                         src2RowStride, src2Width, src2Height, dst, dstRowStride);
    }
    return MEMBER(ownvskmMul_mm_32f_S2)(src1, src1RowStride, src1ElemStride, src1Width, src1Height,
                                        src2, src2RowStride, src2ElemStride, src2Width, src2Height,
                                        dst, dstRowStride, dstElemStride);
}

// ---- Transpose ----

void MEMBER(owniTranspose_32s_asm)(const float* src, i32 srcRowStride, float* dst, i32 dstRowStride,
                                   i32 width, i32 rows) {
    transpose_band({as_matrix(src, srcRowStride), as_matrix(dst, dstRowStride), width, rows});
}

// The parameters match those of `owniTranspose_32s_asm`, because `walk_bands` is handed either
// function as its first argument. Change both together.
void MEMBER(owniTranspose_32s_NT)(const float* src, i32 srcRowStride, float* dst, i32 dstRowStride,
                                  i32 width, i32 rows) {
    transpose_band_past_caches(src, srcRowStride, dst, dstRowStride, width, rows);
}

// Out of line, so that a square need not save the registers of the bands.
[[gnu::noinline]] void MEMBER(ownm_Transpose_32s)(const float* src, i32 srcRowStride, float* dst,
                                                  i32 dstRowStride, i32 width, i32 height) {
    // Only the first build's plan allows bypassing the caches, with 64 rows to a band; the others
    // keep the defaults, 32 rows and no bypass. As the plan is constexpr, the condition below is
    // known to be false in those builds.
    constexpr transpose_plan plan = MEMBER(plan).transpose;
    if (plan.may_bypass_caches && is_large_both_ways(width, height)) {
        const band_plan bands = plan_bands(plan.band_rows, width, height);
        // Large dimensions alone are not enough: `plan_bands` has the last word. If it declines,
        // its row count is dropped too, and the ordinary walk below uses the plan's own.
        if (bands.bypasses_caches) {
            // The return keeps the ordinary walk from transposing everything a second time.
            return walk_bands(MEMBER(owniTranspose_32s_NT), bands.rows, src, srcRowStride, dst,
                              dstRowStride, width, height);
        }
    }
    walk_bands(MEMBER(owniTranspose_32s_asm), plan.band_rows, src, srcRowStride, dst, dstRowStride,
               width, height);
}

// Flattening inlines the calls in this body, so the unrolled squares run without further calls.
// The band walk stays a real call because its noinline attribute holds against flattening.
[[gnu::flatten]] vskStatus MEMBER(ownvskmTranspose_m_32f)(const float* src, i32 srcRowStride,
                                                          i32 width, i32 height, float* dst,
                                                          i32 dstRowStride) {
    // Both dimensions are tested, so a matrix that is not square goes to the band walk even when
    // it is tiny.
    if (is_unrolled_square(width, height)) {
        transpose_unrolled<packed>(
            {as_matrix(src, srcRowStride), as_matrix(dst, dstRowStride), width, height});
    } else {
        MEMBER(ownm_Transpose_32s)(src, srcRowStride, dst, dstRowStride, width, height);
    }
    return vsk_ok;
}

// No plan is consulted here: gapped elements go through one kernel whatever the size, with neither
// bands nor a bypass. A transpose only moves values, so unlike in the products its order cannot
// change the result.
vskStatus MEMBER(ownvskmTranspose_m_32f_S2)(const float* src, i32 srcRowStride, i32 srcElemStride,
                                            i32 width, i32 height, float* dst, i32 dstRowStride,
                                            i32 dstElemStride) {
    transpose_strided({as_matrix(src, srcRowStride, srcElemStride),
                       as_matrix(dst, dstRowStride, dstElemStride), width, height});
    return vsk_ok;
}

// `width` and `height` describe the source. The destination has them exchanged: a source 3 wide
// and 2 high fills 3 rows of 2 values, and `dstRowStride` has to suit those shorter or longer
// rows.
vskStatus MEMBER(vskmTranspose_m_32f)(const float* src, i32 srcRowStride, i32 srcElemStride,
                                      i32 width, i32 height, float* dst, i32 dstRowStride,
                                      i32 dstElemStride) {
    if (any_null(src, dst)) return vsk_err_null;
    if (any_below_one(width, height)) return vsk_err_size;
    if (any_bad_stride(srcRowStride, srcElemStride, dstRowStride, dstElemStride)) {
        return vsk_err_stride;
    }
    if (all_packed(srcElemStride, dstElemStride)) {
        return MEMBER(ownvskmTranspose_m_32f)(src, srcRowStride, width, height, dst, dstRowStride);
    }
    return MEMBER(ownvskmTranspose_m_32f_S2)(src, srcRowStride, srcElemStride, width, height, dst,
                                             dstRowStride, dstElemStride);
}

// ---- Back substitution ----

vskStatus MEMBER(ownvskmLUBackSubst_mv_32f)(const float* lu, i32 luRowStride, const i32* pivotIndex,
                                            const float* rhs, float* dst, i32 size) {
    // The plan and the `packed` tag are separate template arguments: one sets the order of the
    // sums, the other the layout.
    substitute<MEMBER(plan).packed_substitution, packed>(
        {as_matrix(lu, luRowStride), as_vector(pivotIndex), as_vector(rhs), as_vector(dst), size});
    return vsk_ok;
}

// The pivots have no stride parameter. They are read as a contiguous array even when the matrix
// and both vectors have gaps, which matches how the decomposition is given them.
vskStatus MEMBER(ownvskmLUBackSubst_mv_32f_S2)(const float* lu, i32 luRowStride, i32 luElemStride,
                                               const i32* pivotIndex, const float* rhs,
                                               i32 rhsElemStride, float* dst, i32 dstElemStride,
                                               i32 size) {
    substitute<MEMBER(plan).strided_substitution, strided>(
        {as_matrix(lu, luRowStride, luElemStride), as_vector(pivotIndex),
         as_vector(rhs, rhsElemStride), as_vector(dst, dstElemStride), size});
    return vsk_ok;
}

// `lu` and `pivotIndex` are meant to be the pair that the decomposition wrote. The status covers
// the arguments only: past the checks both workers return vsk_ok whatever the numbers are, so the
// decomposition's own status has to be looked at first.
vskStatus MEMBER(vskmLUBackSubst_mv_32f)(const float* lu, i32 luRowStride, i32 luElemStride,
                                         const i32* pivotIndex, const float* rhs, i32 rhsElemStride,
                                         float* dst, i32 dstElemStride, i32 size) {
    if (any_null(lu, rhs, dst, pivotIndex)) return vsk_err_null;
    if (any_below_one(size)) return vsk_err_size;
    if (any_bad_stride(luRowStride, luElemStride, rhsElemStride, dstElemStride)) {
        return vsk_err_stride;
    }
    if (all_packed(luElemStride, rhsElemStride, dstElemStride)) {
        return MEMBER(ownvskmLUBackSubst_mv_32f)(lu, luRowStride, pivotIndex, rhs, dst, size);
    }
    return MEMBER(ownvskmLUBackSubst_mv_32f_S2)(lu, luRowStride, luElemStride, pivotIndex, rhs,
                                                rhsElemStride, dst, dstElemStride, size);
}

#if ZEQ_BUILD != 2  // which borrows the last two operations from the third

// ---- Matrix-vector product ----

vskStatus MEMBER(ownvskmMul_mv_32f)(const float* src1, i32 src1RowStride, i32 src1Width,
                                    i32 src1Height, const float* src2, i32 /*src2Length*/,
                                    float* dst) {
    // Rows come before columns: `src1Height` is the number of results written to `dst`, and
    // `src1Width` is the length of each sum. The unnamed vector length equals the latter once the
    // entry has passed it.
    multiply_vector<MEMBER(plan).packed_vector_product>(
        {as_matrix(src1, src1RowStride), as_vector(src2), as_vector(dst), src1Height, src1Width});
    return vsk_ok;
}

vskStatus MEMBER(ownvskmMul_mv_32f_S2)(const float* src1, i32 src1RowStride, i32 src1ElemStride,
                                       i32 src1Width, i32 src1Height, const float* src2,
                                       i32 src2ElemStride, i32 /*src2Length*/, float* dst,
                                       i32 dstElemStride) {
    // As with the matrix product, the strided plan is separate from the packed one, so layout can
    // affect the last bits.
    multiply_vector<MEMBER(plan).strided_vector_product>(
        {as_matrix(src1, src1RowStride, src1ElemStride), as_vector(src2, src2ElemStride),
         as_vector(dst, dstElemStride), src1Height, src1Width});
    return vsk_ok;
}

vskStatus MEMBER(vskmMul_mv_32f)(const float* src1, i32 src1RowStride, i32 src1ElemStride,
                                 i32 src1Width, i32 src1Height, const float* src2,
                                 i32 src2ElemStride, i32 src2Length, float* dst,
                                 i32 dstElemStride) {
    if (any_null(src1, src2, dst)) return vsk_err_null;
    if (any_below_one(src2Length, src1Width, src1Height)) return vsk_err_size;
    // The vector needs one value per matrix column: a matrix 4 wide and 2 high takes 4 values and
    // yields 2.
    if (src1Width != src2Length) return vsk_err_size_mismatch;
    if (any_bad_stride(src1RowStride, src1ElemStride, src2ElemStride, dstElemStride)) {
        return vsk_err_stride;
    }
    if (all_packed(src1ElemStride, src2ElemStride, dstElemStride)) {
        return MEMBER(ownvskmMul_mv_32f)(src1, src1RowStride, src1Width, src1Height, src2,
                                         src2Length, dst);
    }
    return MEMBER(ownvskmMul_mv_32f_S2)(src1, src1RowStride, src1ElemStride, src1Width, src1Height,
                                        src2, src2ElemStride, src2Length, dst, dstElemStride);
}

// ---- Decomposition; the `_com` workers take the sizes that are not unrolled ----

vskStatus MEMBER(ownvskmLUDecomp_m_32f_S_com)(const float* src, i32 srcRowStride, i32* pivotIndex,
                                              float* dst, i32 dstRowStride, i32 size) {
    // Unlike the product, transpose and substitution workers, the decomposition workers hand back
    // the kernel's status, so an outcome found during the arithmetic can reach the caller.
    return decompose_looped<MEMBER(plan).decomposition, packed>(
        {as_matrix(src, srcRowStride), as_vector(pivotIndex), as_matrix(dst, dstRowStride), size});
}

vskStatus MEMBER(ownvskmLUDecomp_m_32f)(const float* src, i32 srcRowStride, i32* pivotIndex,
                                        float* dst, i32 dstRowStride, i32 size) {
    // The split is by size alone. Both branches use the same `decomposition` plan, and so do the
    // strided workers; there is no separate plan per layout as there is for the products.
    if (!is_unrolled_square(size)) {
        return MEMBER(ownvskmLUDecomp_m_32f_S_com)(src, srcRowStride, pivotIndex, dst, dstRowStride,
                                                   size);
    }
    return decompose_unrolled<MEMBER(plan).decomposition, packed>(
        {as_matrix(src, srcRowStride), as_vector(pivotIndex), as_matrix(dst, dstRowStride), size});
}

vskStatus MEMBER(ownvskmLUDecomp_m_32f_S2_com)(const float* src, i32 srcRowStride,
                                               i32 srcElemStride, i32* pivotIndex, float* dst,
                                               i32 dstRowStride, i32 dstElemStride, i32 size) {
    return decompose_looped<MEMBER(plan).decomposition, strided>(
        {as_matrix(src, srcRowStride, srcElemStride), as_vector(pivotIndex),
         as_matrix(dst, dstRowStride, dstElemStride), size});
}

// This mirrors the packed worker step by step with the `strided` tag, so a change to the choice of
// sizes belongs in both.
vskStatus MEMBER(ownvskmLUDecomp_m_32f_S2)(const float* src, i32 srcRowStride, i32 srcElemStride,
                                           i32* pivotIndex, float* dst, i32 dstRowStride,
                                           i32 dstElemStride, i32 size) {
    if (!is_unrolled_square(size)) {
        return MEMBER(ownvskmLUDecomp_m_32f_S2_com)(src, srcRowStride, srcElemStride, pivotIndex,
                                                    dst, dstRowStride, dstElemStride, size);
    }
    return decompose_unrolled<MEMBER(plan).decomposition, strided>(
        {as_matrix(src, srcRowStride, srcElemStride), as_vector(pivotIndex),
         as_matrix(dst, dstRowStride, dstElemStride), size});
}

// One `size` serves for both dimensions, so there is no mismatch to test. The source is const and
// the factors go to `dst`; `pivotIndex` must have room for the row exchanges, without gaps, and is
// needed again for back substitution.
vskStatus MEMBER(vskmLUDecomp_m_32f)(const float* src, i32 srcRowStride, i32 srcElemStride,
                                     i32* pivotIndex, float* dst, i32 dstRowStride,
                                     i32 dstElemStride, i32 size) {
    if (any_null(src, dst, pivotIndex)) return vsk_err_null;
    if (any_below_one(size)) return vsk_err_size;
    if (any_bad_stride(srcRowStride, srcElemStride, dstRowStride, dstElemStride)) {
        return vsk_err_stride;
    }
    // Source and destination must both be free of gaps; a packed source written to a gapped
    // destination takes the strided worker.
    if (all_packed(srcElemStride, dstElemStride)) {
        return MEMBER(ownvskmLUDecomp_m_32f)(src, srcRowStride, pivotIndex, dst, dstRowStride,
                                             size);
    }
    return MEMBER(ownvskmLUDecomp_m_32f_S2)(src, srcRowStride, srcElemStride, pivotIndex, dst,
                                            dstRowStride, dstElemStride, size);
}

#endif

}  // extern "C"
}  // namespace zeq
// NOLINTEND(misc-definitions-in-headers)

#undef ZEQ_BUILD
