/* Small single-precision matrix operations, and the choice of the processor build that runs them.
 *
 * Element (i, j) of a matrix lies at base + i * RowStride + j * ElemStride, element i of a vector
 * at base + i * ElemStride. Strides count bytes and are positive multiples of 4; a matrix stored
 * column by column is described by exchanging its two. Element strides of 4 run fastest. Sizes are
 * at least 1, and no address needs any alignment.
 *
 * The caller owns every operand. Nothing outside the elements is read or written, and nothing is
 * allocated, kept or logged. A destination must not overlap a source, except where stated; this is
 * not checked. Any number of threads may call at once on separate destinations.
 *
 * Infinities and NaNs propagate unreported. Each build adds products in a fixed order of its own,
 * so the last bits of a result depend on the build, on whether all element strides are 4, and on
 * the place of a row in its matrix. They are the same on 32 and 64 bits. */
#ifndef OQ_VSK_H
#define OQ_VSK_H

#include <oq_types.h>

OQ_BEGIN_DECLARATIONS

/* The first four errors are tested in this order, before anything is read or written. */
enum OQ_SIZED(vskStatus, int32_t) {
    vsk_ok = 0,
    vsk_err_null = -8,            /* a null pointer */
    vsk_err_size = -6,            /* a size below 1 */
    vsk_err_size_mismatch = -204, /* the inner sizes of a product differ */
    vsk_err_stride = -182,        /* a stride that is not a positive multiple of 4 */
    vsk_err_singular = -195,      /* the decomposition met too small a pivot */
    vsk_cpu_foreign = 20,         /* another vendor's processor; a build was chosen all the same */
    vsk_cpu_code_unlisted = 21,   /* not a processor-type code */
    vsk_cpu_unsupported = 36,     /* the processor, or the type named, lacks what the call needs */
    vsk_cache_not_found = 37,     /* the processor describes no data cache */
};

/* ---- Matrix operations ---- */

/* dst = src1 * src2, with `src1Height` rows and `src2Width` columns. */
vskStatus vskmMul_mm_32f(const float* src1, int32_t src1RowStride, int32_t src1ElemStride,
                         int32_t src1Width, int32_t src1Height, const float* src2,
                         int32_t src2RowStride, int32_t src2ElemStride, int32_t src2Width,
                         int32_t src2Height, float* dst, int32_t dstRowStride,
                         int32_t dstElemStride);

/* dst = src1 * src2 for a vector `src2`, with `src1Height` elements. The last bits also depend on
 * the address of `src2` modulo 32. */
vskStatus vskmMul_mv_32f(const float* src1, int32_t src1RowStride, int32_t src1ElemStride,
                         int32_t src1Width, int32_t src1Height, const float* src2,
                         int32_t src2ElemStride, int32_t src2Length, float* dst,
                         int32_t dstElemStride);

/* dst(j, i) = src(i, j), bit for bit. `width` and `height` are those of `src`. */
vskStatus vskmTranspose_m_32f(const float* src, int32_t srcRowStride, int32_t srcElemStride,
                              int32_t width, int32_t height, float* dst, int32_t dstRowStride,
                              int32_t dstElemStride);

/* LU decomposition of a square matrix with row pivoting. Rows are not moved: row `pivotIndex[k]` of
 * `dst` receives row k of both factors, L (without its unit diagonal) in the columns before k and U
 * in the others. `pivotIndex` has `size` entries. `dst` may be `src` with the same strides; for
 * sizes 3 to 6 the two may overlap in any way.
 *
 * A pivot is singular when its magnitude is below 2^-125 for sizes 3 to 6, and at most 2^-23 for
 * all others; a NaN never is. After `vsk_err_singular`, sizes 3 to 6 have written only the rows of
 * the pivots that passed, and the others leave the whole partly reduced matrix. */
vskStatus vskmLUDecomp_m_32f(const float* src, int32_t srcRowStride, int32_t srcElemStride,
                             int32_t* pivotIndex, float* dst, int32_t dstRowStride,
                             int32_t dstElemStride, int32_t size);

/* Solves A * dst = rhs, given what `vskmLUDecomp_m_32f` made of A. `pivotIndex` is trusted to be a
 * permutation, and a zero on the diagonal gives infinities or NaNs with `vsk_ok`. The last bits
 * also depend on the address of `dst` modulo 32. */
vskStatus vskmLUBackSubst_mv_32f(const float* lu, int32_t luRowStride, int32_t luElemStride,
                                 const int32_t* pivotIndex, const float* rhs, int32_t rhsElemStride,
                                 float* dst, int32_t dstElemStride, int32_t size);

/* ---- The choice of build ----
 *
 * The library never chooses by itself: the SSE2 build runs until the host calls `vskInit` or
 * `vskInitCpu`. The calls of this section take no lock, so make them before other threads use the
 * library. The last choice holds. */

enum vsk_slot {
    vsk_slot_default = 0, /* nothing chosen, or no SSE2 found; runs the SSE2 build too */
    vsk_slot_sse2 = 1,
    vsk_slot_ssse3 = 2,
    vsk_slot_ssse3_movbe = 3,
    vsk_slot_sse41 = 4,
    vsk_slot_avx = 5,
    vsk_slot_avx2_fma = 6,
    vsk_slot_count = 7,
};

/* The `vsk_slot` in force, read unchecked by every operation. */
extern int32_t vskJumpIndexForMergedLibs;
/* 1 while `vsk_slot_ssse3_movbe` is chosen, else 0. For the host's information only. */
extern int32_t vskJumpIndexForMergedLibsLP;

/* What each operation calls in each slot. */
extern vskStatus (*const vskmMul_mm_32f_arraddr[vsk_slot_count])(const float*, int32_t, int32_t,
                                                                 int32_t, int32_t, const float*,
                                                                 int32_t, int32_t, int32_t, int32_t,
                                                                 float*, int32_t, int32_t);
extern vskStatus (*const vskmMul_mv_32f_arraddr[vsk_slot_count])(const float*, int32_t, int32_t,
                                                                 int32_t, int32_t, const float*,
                                                                 int32_t, int32_t, float*, int32_t);
extern vskStatus (*const vskmTranspose_m_32f_arraddr[vsk_slot_count])(const float*, int32_t,
                                                                      int32_t, int32_t, int32_t,
                                                                      float*, int32_t, int32_t);
extern vskStatus (*const vskmLUDecomp_m_32f_arraddr[vsk_slot_count])(const float*, int32_t, int32_t,
                                                                     int32_t*, float*, int32_t,
                                                                     int32_t, int32_t);
extern vskStatus (*const vskmLUBackSubst_mv_32f_arraddr[vsk_slot_count])(const float*, int32_t,
                                                                         int32_t, const int32_t*,
                                                                         const float*, int32_t,
                                                                         float*, int32_t, int32_t);

/* The bits of a feature mask. */
enum OQ_SIZED(vsk_feature, uint32_t) {
    vsk_feature_mmx = 1 << 0,
    vsk_feature_sse = 1 << 1,
    vsk_feature_sse2 = 1 << 2,
    vsk_feature_sse3 = 1 << 3,
    vsk_feature_ssse3 = 1 << 4,
    vsk_feature_movbe = 1 << 5,
    vsk_feature_sse41 = 1 << 6,
    vsk_feature_sse42 = 1 << 7,
    vsk_feature_avx = 1 << 8,
    vsk_feature_avx_state = 1 << 9, /* the operating system saves the wide registers */
    vsk_feature_aes = 1 << 10,
    vsk_feature_pclmulqdq = 1 << 11,
    vsk_feature_family_flag = 1 << 12, /* family 0xB only: EDX bit 1 of leaf 0x20000001 */
    vsk_feature_rdrand = 1 << 13,
    vsk_feature_f16c = 1 << 14,
    vsk_feature_avx2_fma = 1 << 15, /* AVX2, FMA, BMI1 and BMI2 together */
};

/* Chooses the best slot for the detected features, and enables those that belong to its level. A
 * slot is chosen only when the processor reports every instruction set that its build is compiled
 * for, so a processor with masked bits gets a lower one:
 *
 *   1  SSE2, with MMX and SSE            4  SSE3, SSSE3 and SSE4.1, with all of slot 1
 *   2  SSSE3, with all of slot 1         5  SSE4.2 and AVX with its state saved, with slot 4
 *   3  SSSE3 and MOVBE, with slot 1      6  AVX2, FMA, BMI1 and BMI2, with all of slot 5
 *
 * Returns `vsk_cpu_foreign` unless `vsk_is_GenuineMorav`, which is no failure; else
 * `vsk_cpu_unsupported` without slot 1. The two calls are the same. */
vskStatus vskInit(void);
vskStatus vskStaticInit(void);

/* Chooses a slot by processor-type code, without looking at the processor:
 *
 *   0, 6 to 11, 17, 32, 65, 66   default        35, 37, 38, 68, 69, 71   SSE4.1
 *   33, 34, 67                   SSSE3          70, 73                   AVX
 *   36                           SSSE3, MOVBE   74                       AVX2, FMA
 *
 * The codes 1 to 5, 16, 64 and 96 give `vsk_cpu_unsupported` and keep the slot. After any code
 * named so far, the enabled features stand in for the detected ones for the life of the process.
 * -1 is `vskInit`; any other code gives `vsk_cpu_code_unlisted` and changes nothing. */
vskStatus vskInitCpu(int32_t cpuType);

/* Every processor type is enabled: these return 1 and `vsk_ok`, and do nothing. */
int32_t vskIsCpuEnabled(int32_t cpuType);
vskStatus vskEnableCpu(void);

typedef struct vsk_cpuid_record {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
} vsk_cpuid_record;
OQ_ASSERT_SIZE(vsk_cpuid_record, 16);

/* The characters "getinfoa". */
#define VSK_CPUID_REQUEST UINT64_C(0x616F666E69746567)

/* Stores the detected features; `vsk_cpu_unsupported` without the CPUID instruction. `cpuidRecord`
 * may be null. It receives leaf 1, or, when `*features` holds `VSK_CPUID_REQUEST` on entry, the
 * leaf and sub-leaf in its own `eax` and `ecx`. So `*features` must be initialised. */
vskStatus vskGetCpuFeatures(uint64_t* features, vsk_cpuid_record* cpuidRecord);

/* The enabled features: MMX and SSE at first. Setting them checks nothing and keeps the slot. */
uint64_t vskGetEnabledCpuFeatures(void);
vskStatus vskSetCpuFeaturesMask(uint64_t mask);

/* ---- Processor queries ----
 *
 * Any thread may call these at any time. A question is answered with 0 or 1. */

/* The bytes of the largest data or unified cache; the first answer is remembered. The size is 0
 * with `vsk_cache_not_found`, and with `vsk_cpu_unsupported` (another vendor, or no leaf 2). */
vskStatus vskGetMaxCacheSizeB(uint32_t* sizeOut);

int32_t vsk_has_cpuid(void);
int32_t vsk_max_cpuid_input(void);  /* the highest basic leaf */
int32_t vsk_is_GenuineMorav(void);  /* is that the vendor text? */
int32_t vsk_is_avx_extension(void); /* present, and enabled by the operating system */
uint32_t vsk_has_rdtsc(void);
uint32_t vsk_is_mmx_extension(void);
uint32_t vsk_is_ssx_extension(void); /* SSE */
uint32_t vsk_is_sse2_extension(void);
uint32_t vsk_is_sse3_extension(void);
uint32_t vsk_is_ssse3_extension(void);
uint32_t vsk_is_sse41_extension(void);
uint32_t vsk_is_sse42_extension(void);
uint32_t vsk_is_movbe(void);
uint32_t vsk_is_smt_extension(void); /* several logical processors in the package */
uint32_t vsk_is_x64_extension(void); /* 64-bit mode */
uint32_t vsk_get_cores_on_die(void); /* 1 when the processor does not say */
uint64_t vsk_get_cpu_counter(void);  /* the time-stamp counter */

typedef struct vsk_cpu_ident {
    uint32_t family;
    uint32_t stepping;
    uint32_t model;
    uint32_t processor_type;
    uint32_t feature_word;          /* EDX of leaf 1 */
    uint32_t cache_descriptors_eax; /* of leaf 2 */
    uint32_t cache_descriptors_edx;
    uint32_t has_mmx;
    uint32_t reserved; /* left as it is */
    uint32_t has_sse;
    uint32_t has_sse2;
    uint32_t has_smt;
    uint32_t has_sse3;
    uint32_t has_x64;
    uint32_t has_ssse3;
    uint32_t cores_on_die;
    uint32_t has_sse41;
    uint32_t has_sse42;
    uint32_t extended_family;
    uint32_t extended_model;
    uint32_t has_movbe;
    uint32_t has_avx; /* whether or not the operating system enables it */
    uint32_t has_osxsave;
} vsk_cpu_ident;
OQ_ASSERT_SIZE(vsk_cpu_ident, 92);

/* With a null record nothing is written. */
void vsk_get_cpu_ident(vsk_cpu_ident* record);

/* ---- Floating-point control ----
 *
 * These act on the calling thread, and load what they are given unchecked: a reserved bit of MXCSR
 * faults. A call that changes a register and has a result returns the register as it was before,
 * unless it says otherwise. The library itself never changes the control state. */

uint32_t ps_get_ssx(void);                          /* MXCSR */
uint32_t ps_set_ssx(uint32_t value, uint32_t mask); /* the bits of `mask` only */
void vsk_set_cw_ssx(uint32_t value);
uint32_t vsk_set_rc_ssx(uint32_t rc); /* clears the rounding field, 0x6000, then sets `rc` */
uint32_t vsk_clear_ssx(void);         /* masks and clears all exceptions, rounds to nearest */
uint32_t vsk_tst_daz_ssx(void);       /* can denormals be taken as zero? */

uint32_t ps_get_cw_fpu(void);                          /* the x87 control word */
uint32_t ps_set_cw_fpu(uint32_t value, uint32_t mask); /* the bits of `mask` only */
void vsk_set_cw_fpu(uint32_t cw);
uint32_t vsk_set_rcpc_fpu(uint32_t value, uint32_t mask); /* clears `mask`, sets all of `value` */
uint32_t ps_get_sw_fpu(void);                             /* the x87 status word */
uint32_t ps_clear_fpu(void);                              /* clears its exception flags */

/* The portable layout of the x87 words. In the control word an exception's bit masks it. */
enum OQ_SIZED(vsk_x87_bits, uint32_t) {
    vsk_x87_inexact = 0x1,
    vsk_x87_underflow = 0x2,
    vsk_x87_overflow = 0x4,
    vsk_x87_zero_divide = 0x8,
    vsk_x87_invalid = 0x10,
    vsk_x87_round_down = 0x100, /* both: toward zero; neither: to nearest */
    vsk_x87_round_up = 0x200,
    vsk_x87_precision_53 = 0x10000, /* both: 24 bits; neither: 64 bits */
    vsk_x87_precision_24 = 0x20000,
    vsk_x87_infinity_control = 0x40000,
    vsk_x87_denormal = 0x80000,
};

uint32_t vsk_control87(uint32_t value, uint32_t mask); /* sets the bits of `mask`; the new word */
uint32_t vsk_status87(void);                           /* the exception flags */
uint32_t vsk_clear87(void);                            /* the same, then clears them */

uint32_t vsk_isnan(double x);
uint32_t vsk_finite(double x);

OQ_END_DECLARATIONS

#endif
