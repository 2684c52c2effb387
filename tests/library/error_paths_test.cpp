// The exported calls refuse what they cannot use, answer with their stand-in values, and leave
// everything else as it was.
#include <gtest/gtest.h>
#include <oq_coordinate.h>
#include <oq_exc.h>
#include <oq_log.h>
#include <oq_mkn.h>
#include <oq_nvm.h>

#include "frame/handle.h"
#include "sim/library.h"
#include "tests/support/allocations.h"
#include "tests/support/log.h"
#include "tests/support/notes.h"

namespace zeq::test {
namespace {

// Auto focus is missing only when memory ran out for it.
TEST(ErrorPaths, BracketingWithoutAutoFocusIsMissingData) {
    oq_log_set_sink([](void*, int, const char*) {}, nullptr);
    const sim::module_image image = sim::encode(sim::standard_module());
    const oq_data_blob tuning_blob = sim::blob_of(image.tuning);
    const oq_zeq_af_bracket_input input{};
    int without_auto_focus = 0;
    bool failed = true;
    // Moves the failing allocation one further in each round, until creation gets through without
    // a failure. No round needs to know which allocation belongs to auto focus.
    for (size_t successes = 1; failed; ++successes) {
        fail_allocation_after(successes);
        oq_zeq_handle* const handle =
            oq_zeq_init(&tuning_blob, nullptr, nullptr, 40, 30, 1, image.cmc.get(), nullptr);
        // Has to come right after creation, because the checks below may allocate too. The answer
        // says whether a failure was met and so whether another round is due.
        failed = end_allocation_failure();
        // A failure elsewhere can leave no handle at all, or one that has auto focus, and such
        // rounds check nothing.
        if (handle != nullptr && handle->af == nullptr) {
            ++without_auto_focus;
            oq_zeq_af_bracket_results stale{};
            oq_zeq_af_bracket_results* results = &stale;
            EXPECT_EQ(oq_zeq_af_bracket(handle, &input, &results), oq_status_missing_data);
            EXPECT_EQ(results, nullptr);
        }
        // Runs in every round, also when creation gave null, so that no partly built handle is
        // left behind.
        oq_zeq_deinit(handle);
    }
    // Without this the test would pass even if no round had ever produced a handle without auto
    // focus.
    EXPECT_GT(without_auto_focus, 0);
    oq_log_set_sink(nullptr, nullptr);
}

// The totals that the first run of a handle made from this module plans, without a frame.
std::vector<u32> first_plan(const sim::camera_module& data) {
    const sim::library lib(data);
    // A copy, because the temporary requests are gone by the end of this statement while the run
    // call needs the address of its input.
    const oq_zeq_ae_input input = sim::requests().ae;
    oq_zeq_ae_results* results = nullptr;
    EXPECT_EQ(oq_zeq_ae_run(lib.handle(), &input, &results), oq_status_ok);
    return read_record<u32>(lib.notes(), 160);
}

// The record is kept in stages. A cut inside the fixed part drops it as a whole and the built-in
// plan stands, while a cut at or after the end of that part keeps the cold start time of 20000.
TEST(ErrorPaths, AnExposureRecordCutShortKeepsWhatCameBeforeTheCut) {
    sim::ae_record record;
    record.cold_start_exposure_time_us = 20000;
    // Sizes count the record's header.
    const auto cut_to = [&](size_t size) {
        sim::camera_module data;
        // The record goes in as raw bytes, so that its size can be set freely.
        data.tuning.emplace().raw_records = {sim::resized_record(sim::encode(record), size)};
        return first_plan(data);
    };
    sim::camera_module without_record;
    // The tuning exists but has no exposure record, so the plan comes from built-in values alone.
    without_record.tuning.emplace();
    const std::vector<u32> built_in = first_plan(without_record);
    // If the built-in plan were 20000 as well, a kept record could not be told from a dropped one.
    ASSERT_NE(built_in, std::vector<u32>{20000});

    // The record's one row of limits and flash threshold, one index entry and the EV offset.
    constexpr size_t fixed_part = 72;
    // The sum is 68, so the tables end at 72 + 68 = 140 and the last cut, at 139, lacks a single
    // byte.
    constexpr size_t tables = 48 + 12 + 4 + 4;
    EXPECT_EQ(cut_to(fixed_part - 1), built_in) << "inside the fixed part";
    EXPECT_EQ(cut_to(fixed_part), std::vector<u32>{20000}) << "before the tables";
    EXPECT_EQ(cut_to(fixed_part + tables - 1), std::vector<u32>{20000}) << "inside the tables";
}

// Gains 1 to 2 in sixteenths, and a digital gain whose unity is 256.
constexpr oq_cmc_analog_gain_range gain_range{65536, 131072, 16, 32, 1};
// The count of 0 goes with the null pointer, so this section is usable, unlike `hollow_analog`
// below, which counts one entry in each of two absent tables.
constexpr oq_cmc_analog_gain analog{1, 0, &gain_range, nullptr};
constexpr oq_cmc_digital_gain digital{256, 1024};

TEST(ErrorPaths, GainConversionsWithoutASectionAnswerWithTheirStandIns) {
    // Counts that promise tables which are not there make a section unusable too.
    constexpr oq_cmc_analog_gain hollow_analog{1, 1, nullptr, nullptr};
    // A unity of 0 gives no scale to convert with, so it is refused like a missing section.
    constexpr oq_cmc_digital_gain no_unity{0, 1024};
    for (const oq_cmc_analog_gain* section :
         {static_cast<const oq_cmc_analog_gain*>(nullptr), &hollow_analog}) {
        // Each output starts at 99, a value that no call answers with, so every check also shows
        // that the output was written in spite of the error.
        u16 code = 99;
        EXPECT_EQ(oq_exc_analog_gain_to_sensor_units(section, 1.5f, &code), oq_status_bad_argument);
        EXPECT_EQ(code, 0);
        float gain = 99;
        EXPECT_EQ(oq_exc_sensor_units_to_analog_gain(section, 24, &gain), oq_status_bad_argument);
        EXPECT_EQ(gain, 1);
        u16 neighbour = 99;
        EXPECT_EQ(oq_exc_get_analog_gain_code(section, 24, +1, &neighbour), oq_status_bad_argument);
        EXPECT_EQ(neighbour, 24);
    }
    for (const oq_cmc_digital_gain* section :
         {static_cast<const oq_cmc_digital_gain*>(nullptr), &no_unity}) {
        u16 code = 99;
        EXPECT_EQ(oq_exc_digital_gain_to_sensor_units(section, 1.5f, &code),
                  oq_status_bad_argument);
        EXPECT_EQ(code, 0);
        float gain = 99;
        EXPECT_EQ(oq_exc_sensor_units_to_digital_gain(section, 384, &gain), oq_status_bad_argument);
        EXPECT_EQ(gain, 1);
    }
}

// Both sections are valid here, so the null output or the direction of 0 is the only ground for
// refusal.
TEST(ErrorPaths, GainConversionsRefuseANullOutputAndNoDirection) {
    EXPECT_EQ(oq_exc_analog_gain_to_sensor_units(&analog, 1.5f, nullptr), oq_status_bad_argument);
    EXPECT_EQ(oq_exc_sensor_units_to_analog_gain(&analog, 24, nullptr), oq_status_bad_argument);
    EXPECT_EQ(oq_exc_get_analog_gain_code(&analog, 24, -1, nullptr), oq_status_bad_argument);
    EXPECT_EQ(oq_exc_digital_gain_to_sensor_units(&digital, 1.5f, nullptr), oq_status_bad_argument);
    EXPECT_EQ(oq_exc_sensor_units_to_digital_gain(&digital, 384, nullptr), oq_status_bad_argument);

    u16 neighbour = 99;
    EXPECT_EQ(oq_exc_get_analog_gain_code(&analog, 24, 0, &neighbour), oq_status_bad_argument);
    EXPECT_EQ(neighbour, 24);
    // The same code with a direction succeeds, and the step of 1 leads from 24 to 25.
    EXPECT_EQ(oq_exc_get_analog_gain_code(&analog, 24, +1, &neighbour), oq_status_ok);
    EXPECT_EQ(neighbour, 25);
}

TEST(ErrorPaths, CoordinatesWithANullArgumentAreLeftAsTheyAre) {
    const oq_coordinate_system source{0, 0, 100, 100};
    const oq_coordinate_system target{0, 0, 200, 200};
    const oq_coordinate_point point{10, 20};
    for (const auto& [from, to] : {std::pair{&source, (const oq_coordinate_system*)nullptr},
                                   std::pair{(const oq_coordinate_system*)nullptr, &target}}) {
        const oq_coordinate_point converted = oq_coordinate_convert(from, to, point);
        EXPECT_EQ(converted.x, 10);
        EXPECT_EQ(converted.y, 20);
    }

    const oq_coordinate_rect input{1, 2, 3, 4};
    oq_coordinate_rect output{9, 9, 9, 9};
    // Each of the four calls lacks a different argument, and `output` has to come through the
    // first three untouched.
    oq_coordinate_convert_rect(nullptr, &input, &target, &output);
    oq_coordinate_convert_rect(&source, nullptr, &target, &output);
    oq_coordinate_convert_rect(&source, &input, nullptr, &output);
    oq_coordinate_convert_rect(&source, &input, &target, nullptr);
    // Four untouched nines sum to 36, whereas a plain copy of the input would give 1 + 2 + 3 + 4 =
    // 10.
    EXPECT_EQ(output.left + output.top + output.right + output.bottom, 4 * 9);

    // The answer is the number of faces in the list, or 0 without a list. It is given even when
    // nothing is converted.
    EXPECT_EQ(oq_coordinate_convert_faces(nullptr, &source, &target), 0);
    oq_zeq_face face{};
    face.left = face.right = 10;
    oq_zeq_face_list faces{1, &face};
    EXPECT_EQ(oq_coordinate_convert_faces(&faces, nullptr, &target), 1);
    EXPECT_EQ(oq_coordinate_convert_faces(&faces, &source, nullptr), 1);
    // The target is twice as wide as the source, so a conversion would have moved the edge away
    // from 10.
    EXPECT_EQ(face.left, 10);
    oq_zeq_face_list no_faces{3, nullptr};
    // The count of 3 comes back although there is no array behind it, so it does not show that any
    // face was converted.
    EXPECT_EQ(oq_coordinate_convert_faces(&no_faces, &source, &target), 3);
}

TEST(ErrorPaths, MakerNotesRefuseMissingDataAndANullHeader) {
    const notes container;
    const u16 value = 7;
    // One entry is announced but no data is given. The record must not appear in the container,
    // not even empty.
    EXPECT_EQ(oq_mkn_add_record(container.handle, oq_mkn_format_u16, 40, nullptr, 1, nullptr),
              oq_status_bad_argument);
    EXPECT_EQ(container.read<u16>(40), std::vector<u16>{});
    // The same id is accepted now, so the refusal has left nothing behind that blocks it.
    EXPECT_EQ(oq_mkn_add_record(container.handle, oq_mkn_format_u16, 40, &value, 1, nullptr),
              oq_status_ok);

    const oq_data_blob blob = oq_mkn_prepare(container.handle, 0);
    // The blob does hold a record at index 0, so only the missing header can be the reason for
    // refusal.
    EXPECT_EQ(oq_mkn_get_record(&blob, 0, nullptr, nullptr), oq_status_bad_argument);
    EXPECT_EQ(container.read<u16>(40), std::vector<u16>{7});

    // Without a container the result is an empty blob, which a caller can tell by its null data.
    const oq_data_blob nothing = oq_mkn_prepare(nullptr, 0);
    EXPECT_EQ(nothing.data, nullptr);
    EXPECT_EQ(nothing.size, 0u);
}

TEST(ErrorPaths, CalibrationMemoryParsingNeedsBothArguments) {
    const u8 bytes[4]{};
    const oq_data_blob blob{bytes, sizeof(bytes)};
    EXPECT_EQ(oq_nvm_parse(&blob, nullptr), oq_status_bad_argument);
    oq_nvm_data stale{};
    // Points at a real object at first, so the null below shows that the call clears its output
    // even when it fails.
    oq_nvm_data* parsed = &stale;
    EXPECT_EQ(oq_nvm_parse(nullptr, &parsed), oq_status_bad_argument);
    EXPECT_EQ(parsed, nullptr);
}

TEST(ErrorPaths, ALogMessageWithoutAFormatIsDropped) {
    const captured_log log;
    const char* const no_format = nullptr;
    // Dropped before it reaches the sink, so it adds no line, not even an empty one.
    oq_log(oq_log_error, no_format);
    oq_log(oq_log_error, "%d", 5);
    // Exactly one line is expected. The second message proves that logging was working and that
    // the first was not merely lost with it.
    EXPECT_EQ(log.lines, std::vector<std::string>{"0 5"});
}

}  // namespace
}  // namespace zeq::test
