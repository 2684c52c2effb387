// Feature detection, the choice of build and the cache query.
//
// Under emulation the environment says what to expect: ZEQ_TEST_SLOT, and on the library's own
// vendor ZEQ_TEST_CACHE_BYTES.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <oq_vsk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <thread>

#include "cpu/cache_size.h"
#include "cpu/features.h"
#include "cpu/level.h"
#include "matrix/builds/entries.h"

namespace zeq {
namespace {

// What the library has learnt or been told cannot be undone, so such a test runs in a child.
template <class Body>
void in_fresh_process(const Body& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

std::optional<u32> from_environment(const char* name) {
    const char* const text = std::getenv(name);
    return text != nullptr ? std::optional(u32(std::atoi(text))) : std::nullopt;
}

bool is_own_vendor() {
    return from_environment("ZEQ_TEST_CACHE_BYTES").has_value();
}

vskStatus on_own_vendor(vskStatus status) {
    return is_own_vendor() ? status : vsk_cpu_foreign;
}

u64 detected_features() {
    u64 features = 0;
    EXPECT_EQ(vskGetCpuFeatures(&features, nullptr), vsk_ok);
    return features;
}

// The dispatch slot, the secondary index and the enabled features.
std::tuple<i32, i32, u64> choice() {
    return {vskJumpIndexForMergedLibs, vskJumpIndexForMergedLibsLP, vskGetEnabledCpuFeatures()};
}

// A processor that answers from a table, by leaf and sub-leaf, and otherwise with zeros.
using answers = std::map<std::pair<u32, u32>, vsk_cpuid_record>;

cpuid_source processor_with(u32 highest_leaf, const answers& table) {
    static answers current;
    current = table;
    current[{0, 0}].eax = highest_leaf;
    return [](u32 leaf, u32 sub_leaf) { return current[{leaf, sub_leaf}]; };
}

u32 features_of(vsk_cpuid_record leaf_1, u32 leaf_7_ebx = 0, u32 highest_leaf = 7) {
    const answers table{
        {{1, 0}, leaf_1}, {{7, 0}, {0, leaf_7_ebx, 0, 0}}, {{0x20000001, 0}, {0, 0, 0, 2}}};
    return detect_features(processor_with(highest_leaf, table), [] { return 1; });
}

TEST(Features, EachComesFromItsOwnBit) {
    const std::map<int, u32> in_edx{{23, 0x1}, {25, 0x2}, {26, 0x4}};
    const std::map<int, u32> in_ecx{{0, 0x8},     {9, 0x10},   {22, 0x20},  {19, 0x40},
                                    {20, 0x80},   {28, 0x100}, {25, 0x400}, {1, 0x800},
                                    {30, 0x2000}, {29, 0x4000}};
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(features_of({0, 0, 0, 1u << bit}), in_edx.contains(bit) ? in_edx.at(bit) : 0);
        EXPECT_EQ(features_of({0, 0, 1u << bit, 0}), in_ecx.contains(bit) ? in_ecx.at(bit) : 0);
    }
    EXPECT_EQ(features_of({0xB00, 0, 0, 0}), 0x1000u);
}

TEST(Features, WideBuildsNeedEveryOneOfTheirConditions) {
    constexpr vsk_cpuid_record avx_and_osxsave{0, 0, 3u << 27, 0};
    EXPECT_EQ(features_of(avx_and_osxsave), 0x300u);
    EXPECT_EQ(detect_features(processor_with(1, {{{1, 0}, avx_and_osxsave}}), [] { return 0; }),
              0x100u);

    constexpr vsk_cpuid_record fma{0, 0, 1u << 12, 0};
    constexpr u32 avx2_and_bmi = 0x128;
    EXPECT_EQ(features_of(fma, avx2_and_bmi), 0x8000u);
    EXPECT_EQ(features_of({}, avx2_and_bmi), 0u);
    for (const u32 missing : {0x8u, 0x20u, 0x100u}) EXPECT_EQ(features_of(fma, ~missing), 0u);
    EXPECT_EQ(features_of(fma, avx2_and_bmi, 6), 0u) << "leaf 7 is above the highest";
}

TEST(Level, IsTheBestThatTheFeaturesAllow) {
    const struct {
        u32 detected;
        int slot;
        u32 enabled;
    } cases[] = {
        {0xFFFF, 6, 0xEFFF}, {0x7FFF, 5, 0x6FDF}, {0x03DF, 5, 0x3DF}, {0xFDFF, 4, 0xCDF},
        {0xFDBF, 3, 0x3F},   {0xFD9F, 2, 0x1F},   {0xFDAF, 1, 0x7},   {0xFDAB, 0, 0x3},
    };
    for (const auto& [detected, slot, enabled] : cases) {
        const dispatch_level level = level_for_features(detected);
        EXPECT_EQ(level.slot, slot) << std::hex << detected;
        EXPECT_EQ(level.enabled_features, enabled) << std::hex << detected;
    }
}

// A hypervisor may hide any single bit; the compiler may use every instruction set of a build.
TEST(Level, NeedsEveryInstructionSetItsBuildIsCompiledFor) {
    const struct {
        u32 detected;
        int slot;
    } masked[] = {
        {0xFFFF & ~u32{vsk_feature_sse42}, 4},
        {0xFFFF & ~u32{vsk_feature_sse41}, 3},
        {0xFFFF & ~u32{vsk_feature_sse3}, 3},
        {0xFFFF & ~u32{vsk_feature_ssse3}, 1},
        {0xFFFF & ~u32{vsk_feature_sse}, 0},
        {0xFFFF & ~u32{vsk_feature_sse2}, 0},
        // The bits that name the levels alone.
        {vsk_feature_sse2 | vsk_feature_sse41 | vsk_feature_avx | vsk_feature_avx_state, 0},
        {baseline_features | vsk_feature_sse2 | vsk_feature_sse3 | vsk_feature_sse41, 1},
    };
    for (const auto& [detected, slot] : masked) {
        EXPECT_EQ(level_for_features(detected).slot, slot) << std::hex << detected;
    }
}

// The library's own wide files, by the same rule: an `_avx` file is built with every instruction
// set up to AVX, an `_avx2` file with AVX2 besides, which is detected only with FMA and BMI.
TEST(Level, WideFilesNeedEveryInstructionSetTheyAreBuiltFor) {
    constexpr u32 every = 0xFFFF;
    const struct {
        u32 detected;
        wide_isa allowed;
    } cases[] = {
        {every, wide_isa::avx2},
        {every & ~u32{vsk_feature_avx2_fma}, wide_isa::avx},
        {every & ~u32{vsk_feature_avx_state}, wide_isa::none},
        {every & ~u32{vsk_feature_avx}, wide_isa::none},
        {every & ~u32{vsk_feature_sse42}, wide_isa::none},
        {every & ~u32{vsk_feature_ssse3}, wide_isa::none},
        {vsk_feature_avx | vsk_feature_avx_state | vsk_feature_avx2_fma, wide_isa::none},
        {baseline_features | vsk_feature_sse2, wide_isa::none},
    };
    for (const auto& [detected, allowed] : cases) {
        EXPECT_EQ(wide_isa_for_features(detected), allowed) << std::hex << detected;
    }
}

TEST(Level, IsTheBaselineUntilTheHostChooses) {
    EXPECT_EQ(choice(), std::tuple(0, 0, 3));
    EXPECT_EQ(vskmMul_mm_32f_arraddr[0], k1_vskmMul_mm_32f);
    EXPECT_EQ(vskmMul_mv_32f_arraddr[0], k1_vskmMul_mv_32f);
    EXPECT_EQ(vskmTranspose_m_32f_arraddr[0], k1_vskmTranspose_m_32f);
    EXPECT_EQ(vskmLUDecomp_m_32f_arraddr[0], k1_vskmLUDecomp_m_32f);
    EXPECT_EQ(vskmLUBackSubst_mv_32f_arraddr[0], k1_vskmLUBackSubst_mv_32f);
}

TEST(Level, FollowsThisProcessorWhateverItsVendor) {
    for (const auto init : {vskInit, vskStaticInit, +[] { return vskInitCpu(-1); }}) {
        in_fresh_process([&] {
            EXPECT_EQ(init(), on_own_vendor(vsk_ok));
            const dispatch_level level = level_for_features(u32(detected_features()));
            const i32 slot = i32(from_environment("ZEQ_TEST_SLOT").value_or(level.slot));
            EXPECT_GE(slot, 1);
            EXPECT_EQ(choice(), std::tuple(slot, slot == 3, level.enabled_features));
        });
    }
}

// A host resolves the functions of a build as it resolves the public entries, by their plain names.
TEST(Level, EveryBuildEntryAndWorkerHasItsPlainName) {
    const auto address_of = [](const std::string& name) {
        return dlsym(RTLD_DEFAULT, name.c_str());
    };
    const auto expect_builds = [&](const std::string& operation, const auto& table,
                                   std::array<int, vsk_slot_count> builds) {
        for (int slot = 0; slot < vsk_slot_count; ++slot) {
            const std::string build = 'k' + std::to_string(builds[size_t(slot)]);
            const auto entry = reinterpret_cast<void*>(table[slot]);
            EXPECT_EQ(address_of(build + "_vskm" + operation), entry) << slot << ' ' << operation;
            Dl_info info{};
            ASSERT_NE(dladdr(entry, &info), 0);
            EXPECT_STREQ(info.dli_sname, (build + "_vskm" + operation).c_str());
            EXPECT_NE(address_of(build + "_ownvskm" + operation + "_S2"), nullptr);
        }
    };
    expect_builds("Mul_mm_32f", vskmMul_mm_32f_arraddr, {1, 1, 2, 3, 4, 5, 6});
    expect_builds("Mul_mv_32f", vskmMul_mv_32f_arraddr, {1, 1, 3, 3, 4, 5, 6});
    expect_builds("Transpose_m_32f", vskmTranspose_m_32f_arraddr, {1, 1, 2, 3, 4, 5, 6});
    expect_builds("LUDecomp_m_32f", vskmLUDecomp_m_32f_arraddr, {1, 1, 3, 3, 4, 5, 6});
    expect_builds("LUBackSubst_mv_32f", vskmLUBackSubst_mv_32f_arraddr, {1, 1, 2, 3, 4, 5, 6});
    for (const char* const worker :
         {"k6_ownvskmLUDecomp_m_32f_S_com", "k1_ownm_Transpose_32s", "k3_owniTranspose_32s_asm",
          "k5_owniTranspose_32s_NT", "k4_ownvskmMul_mv_32f"}) {
        EXPECT_NE(address_of(worker), nullptr) << worker;
    }
}

TEST(Level, CanBeForcedByTypeCodeWhichReplacesTheDetectedFeatures) {
    const struct {
        std::vector<i32> codes;
        i32 slot;
        u64 enabled;
    } listed[] = {
        {{0, 6, 7, 8, 9, 10, 11, 17, 32, 65, 66}, 0, 0x7},
        {{33, 34, 67}, 2, 0x1F},
        {{36}, 3, 0x3F},
        {{35, 68}, 4, 0x5F},
        {{37, 69}, 4, 0xDF},
        {{38, 71}, 4, 0xCDF},
        {{70}, 5, 0xFDF},
        {{73}, 5, 0x6FDF},
        {{74}, 6, 0xEFFF},
    };
    in_fresh_process([&] {
        std::vector<i32> others(100);
        std::iota(others.begin(), others.end(), 0);
        others.push_back(-2);
        for (const auto& [codes, slot, enabled] : listed) {
            for (const i32 code : codes) {
                EXPECT_EQ(vskInitCpu(code), vsk_ok);
                EXPECT_EQ(choice(), std::tuple(slot, slot == 3, enabled)) << code;
                EXPECT_EQ(detected_features(), enabled);
                vskInit();
                EXPECT_EQ(vskJumpIndexForMergedLibs, std::max(slot, 1)) << code;
                std::erase(others, code);
            }
        }

        for (const i32 code : others) {
            vskInitCpu(36);
            EXPECT_EQ(vskSetCpuFeaturesMask(u64{1} << 40), vsk_ok);
            const bool is_known =
                (code >= 1 && code <= 5) || code == 16 || code == 64 || code == 96;
            EXPECT_EQ(vskInitCpu(code), is_known ? vsk_cpu_unsupported : vsk_cpu_code_unlisted);
            EXPECT_EQ(choice(), std::tuple(3, 1, u64{1} << 40)) << code;
            EXPECT_EQ(detected_features(), is_known ? u64{1} << 40 : 0x3F) << code;
        }
    });
}

TEST(Level, StaysAtTheBaselineAfterARefusedTypeCode) {
    in_fresh_process([] {
        EXPECT_EQ(vskInitCpu(1), vsk_cpu_unsupported);
        EXPECT_EQ(vskInit(), on_own_vendor(vsk_cpu_unsupported));
        EXPECT_EQ(choice(), std::tuple(0, 0, 3));
    });
}

TEST(Features, QueryRunsTheLeafThatTheTagAsksFor) {
    in_fresh_process([] {
        EXPECT_EQ(vskGetCpuFeatures(nullptr, nullptr), vsk_err_null);

        u64 features = 0;
        std::memcpy(&features, "getinfoa", sizeof features);
        vsk_cpuid_record record{0, 9, 0, 9};
        EXPECT_EQ(vskGetCpuFeatures(&features, &record), vsk_ok);
        EXPECT_EQ(i32(record.eax), vsk_max_cpuid_input());
        EXPECT_EQ(features, detected_features());

        record = {};
        EXPECT_EQ(vskGetCpuFeatures(&features, &record), vsk_ok);
        EXPECT_EQ(record.eax, ownGetReg(1).eax);
    });
}

TEST(Features, SingleQueriesAndTheIdentificationAgreeWithTheMask) {
    vsk_cpu_ident ident{};
    ident.reserved = 77;
    vsk_get_cpu_ident(&ident);
    EXPECT_EQ(ident.reserved, 77u);

    const u32 mask = detect_features(ownGetReg, vsk_is_avx_extension);
    const std::tuple<vsk_feature, u32, u32> flags[] = {
        {vsk_feature_mmx, vsk_is_mmx_extension(), ident.has_mmx},
        {vsk_feature_sse, vsk_is_ssx_extension(), ident.has_sse},
        {vsk_feature_sse2, vsk_is_sse2_extension(), ident.has_sse2},
        {vsk_feature_sse3, vsk_is_sse3_extension(), ident.has_sse3},
        {vsk_feature_ssse3, vsk_is_ssse3_extension(), ident.has_ssse3},
        {vsk_feature_movbe, vsk_is_movbe(), ident.has_movbe},
        {vsk_feature_sse41, vsk_is_sse41_extension(), ident.has_sse41},
        {vsk_feature_sse42, vsk_is_sse42_extension(), ident.has_sse42},
        {vsk_feature_avx_state, vsk_is_avx_extension(), ident.has_avx & ident.has_osxsave},
    };
    for (const auto& [feature, answer, recorded] : flags) {
        EXPECT_EQ(answer, (mask & feature) != 0 ? 1u : 0u) << feature;
        EXPECT_EQ(recorded, answer) << feature;
    }
    const u32 signature = ident.stepping | ident.model << 4 | ident.family << 8 |
                          ident.processor_type << 12 | ident.extended_model << 16 |
                          ident.extended_family << 20;
    EXPECT_EQ(signature, ownGetReg(1).eax);
    EXPECT_EQ(vsk_has_cpuid(), 1);
    EXPECT_EQ(vsk_has_rdtsc(), 1u);
    EXPECT_GE(ident.cores_on_die, 1u);
    EXPECT_TRUE(ident.has_x64 == 1 || sizeof(void*) == 4);
}

constexpr u32 kib = 1024;

// A cache of 8 ways, 2 partitions and 64-byte lines: 1 KiB for each set.
vsk_cpuid_record cache(u32 type, u32 sets) {
    return {0x120 | type, 7u << 22 | 1u << 12 | 63, sets - 1, 0};
}

TEST(CacheSize, IsTheLargestDataCacheOfLeaf4) {
    const auto largest = [](const std::vector<vsk_cpuid_record>& caches) {
        answers table{{{2, 0}, {0x7D01, 0, 0, 0}}};
        for (u32 i = 0; i < caches.size(); ++i) table[{4, i}] = caches[i];
        return largest_cache_bytes(processor_with(4, table));
    };
    EXPECT_EQ(largest({cache(1, 32), cache(2, 9000), cache(3, 8192), cache(3, 256)}), 8192 * kib);
    EXPECT_EQ(largest({cache(1, 32), cache(0, 1), cache(3, 256)}), 32 * kib);
    EXPECT_EQ(largest({cache(1, 32), cache(3, 1 << 21)}), 32 * kib);
    EXPECT_EQ(largest({cache(2, 32)}), 0u) << "leaf 2 is no fallback";
}

TEST(CacheSize, IsTheLargestKnownDescriptorOfLeaf2OnOlderProcessors) {
    const std::pair<vsk_cpuid_record, u32> cases[] = {
        {{0x7D01, 0, 0, 0x49000000}, 4096 * kib},
        {{0x7D01, 0x80000049, 0, 0}, 2048 * kib},  // a register without descriptors
        {{0x80007D01, 0, 0x4300, 0}, 512 * kib},
        {{0x7D02, 0, 0, 0}, 0},  // would have to be asked twice
        {{0x2C01, 0x30, 0, 0}, 0},
    };
    for (const auto& [leaf_2, expected] : cases) {
        EXPECT_EQ(
            largest_cache_bytes(processor_with(3, {{{2, 0}, leaf_2}, {{4, 0}, cache(1, 32)}})),
            expected);
    }
}

TEST(CacheSize, IsTheSameForAllWhoAskFirstAndLater) {
    in_fresh_process([] {
        EXPECT_EQ(vskGetMaxCacheSizeB(nullptr), vsk_err_null);
        const u32 expected = from_environment("ZEQ_TEST_CACHE_BYTES").value_or(0);
        const auto ask = [&] {
            u32 bytes = 1;
            EXPECT_EQ(vskGetMaxCacheSizeB(&bytes), expected > 0 ? vsk_ok : vsk_cpu_unsupported);
            EXPECT_EQ(bytes, expected);
        };
        { const std::jthread first(ask), second(ask), third(ask); }
        ask();
    });
}

// Just over 4 MiB with its result: on an emulated processor of the vendor, past the caches.
TEST(CacheSize, DoesNotChangeTheResultOfALargeTranspose) {
    in_fresh_process([] {
        constexpr i32 width = 144;
        constexpr i32 height = 3650;
        std::vector<float> source(width * height), target(source.size());
        std::iota(source.data(), source.data() + source.size(), 0.0f);
        EXPECT_EQ(vskmTranspose_m_32f(source.data(), 4 * width, 4, width, height, target.data(),
                                      4 * height, 4),
                  vsk_ok);
        const float* const found = target.data();
        i32 wrong = 0;
        for (i32 i = 0; i < width * height; ++i)
            wrong += i32(found[i]) != i % height * width + i / height;
        EXPECT_EQ(wrong, 0);
    });
}

}  // namespace
}  // namespace zeq
