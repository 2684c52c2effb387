/* A host written in C: it creates a handle, converts a point, and restarts from exported data. */
#include <oq_zeq.h>
#include <stdio.h>
#include <stdlib.h>

static void require(int condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "failed: %s\n", what);
    exit(EXIT_FAILURE);
}

static uint32_t export_run_counter(oq_zeq_handle* handle, oq_data_blob* exported) {
    oq_mkn_record_header header = {0, oq_mkn_format_u32, 0, 1};
    uint32_t counter = 0;
    require(oq_zeq_get_zeqd_data(handle, exported) == oq_status_ok, "export");
    /* The counter starts at 0, which matches neither value main expects, so a call that writes
       nothing cannot pass for a run. */
    oq_mkn_get_record(exported, 0, &header, &counter);
    return counter;
}

int main(void) {
    const oq_coordinate_system internal = {0, 0, oq_coordinate_extent, oq_coordinate_extent};
    const oq_coordinate_system display = {0, 0, 480, 640};
    const oq_coordinate_point centre =
        oq_coordinate_convert(&internal, &display, (oq_coordinate_point){4096, 4096});
    /* Half of the 8192 wide internal system lands on half of each display axis: 320 of 640 and 240
       of 480. */
    require(centre.x == 320 && centre.y == 240, "coordinate conversion");

    oq_data_blob exported;
    oq_zeq_handle* first = oq_zeq_init(NULL, NULL, NULL, 16, 12, 1, NULL, NULL);
    require(export_run_counter(first, &exported) == 1, "first run");
    /* The second handle starts from the blob the first one exported, so the first is released only
       afterwards. Taking the data back is what raises the counter from 1 to 2. */
    oq_zeq_handle* second = oq_zeq_init(NULL, NULL, &exported, 16, 12, 1, NULL, NULL);
    oq_zeq_deinit(first);
    require(export_run_counter(second, &exported) == 2, "second run");
    oq_zeq_deinit(second);
    return EXIT_SUCCESS;
}
