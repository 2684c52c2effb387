#include "dsd/mask.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace zeq {
namespace {

// Combines each cell with the square around it. The grid is taken as one long row, which vectorises
// well; what wraps around the sides lands in the border and is cleared.
template <class Combine>
void combine_square(mask_view source, grid_view<u8> target, i32 radius, Combine combine) {
    const u8* const centres = &source(radius, radius);
    const std::span<u8> run(&target(radius, radius),
                            &target(target.width - radius, target.height - radius - 1));
    std::copy_n(centres, run.size(), run.begin());
    for (i32 y = 0; y <= 2 * radius; ++y) {
        for (i32 x = 0; x <= 2 * radius; ++x)
            std::transform(run.begin(), run.end(), &source(x, y), run.begin(), combine);
    }
    clear_border(target, radius);
}

using label_map = std::array<u8, component_table::max_labels + 1>;

// The labels of the first pass, in which one component can have several.
struct provisional_labels {
    component_table table;
    label_map parent{};  // a lower label of the same component, or the label itself

    provisional_labels() { std::iota(parent.begin(), parent.end(), u8{0}); }

    [[nodiscard]] u8 root_of(u8 label) const {
        while (parent[label] != label) label = parent[label];
        return label;
    }

    // The lower of two labels that touch, which become one component. 0 touches nothing.
    u8 join(u8 first, u8 second) {
        if (first == second || second == 0) return first;
        if (first == 0) return second;
        const u8 first_root = root_of(first);
        const u8 second_root = root_of(second);
        parent[std::max(first_root, second_root)] = std::min(first_root, second_root);
        return std::min(first, second);
    }
};

provisional_labels label_provisionally(mask_view mask, grid_view<u8> labels) {
    provisional_labels found;
    std::ranges::fill(labels.cells(), u8{0});
    for (i32 y = 1; y < mask.height - 1; ++y) {
        for (i32 x = 1; x < mask.width - 1; ++x) {
            if (mask(x, y) == 0) continue;
            // The other earlier neighbours all touch the one above, so they are joined with it.
            u8 label = labels(x, y - 1);
            if (label == 0) {
                const u8 on_the_left = found.join(labels(x - 1, y), labels(x - 1, y - 1));
                label = found.join(on_the_left, labels(x + 1, y - 1));
            }
            if (label == 0) label = ++found.table.count;
            labels(x, y) = label;
            ++found.table.sizes[label];
            if (found.table.count == component_table::max_labels) return found;
        }
    }
    return found;
}

}  // namespace

void threshold(grid_view<const u8> levels, u8 limit, grid_view<u8> mask) {
    std::ranges::transform(levels.cells(), mask.data,
                           [limit](u8 level) -> u8 { return level > limit ? 1 : 0; });
}

void dilate_3x3(mask_view source, grid_view<u8> target) {
    combine_square(source, target, 1, std::bit_or<u8>{});
}

void erode_5x5(mask_view source, grid_view<u8> target) {
    combine_square(source, target, 2, std::bit_and<u8>{});
}

void clear_border(grid_view<u8> plane, i32 thickness) {
    for (i32 inset = 0; inset < thickness; ++inset) {
        std::ranges::fill(plane.row(inset), u8{0});
        std::ranges::fill(plane.row(plane.height - 1 - inset), u8{0});
        for (i32 y = 0; y < plane.height; ++y)
            plane(inset, y) = plane(plane.width - 1 - inset, y) = 0;
    }
}

component_table label_connected_components(mask_view mask, grid_view<u8> labels) {
    const provisional_labels found = label_provisionally(mask, labels);

    component_table components;
    label_map final_label{};
    for (u8 label = 1; label <= found.table.count; ++label) {
        const u8 root = found.root_of(label);
        final_label[label] = root == label ? ++components.count : final_label[root];
        components.sizes[final_label[label]] += found.table.sizes[label];
    }
    if (components.count != found.table.count) {
        for (u8& label : labels.cells()) label = final_label[label];
    }
    return components;
}

}  // namespace zeq
