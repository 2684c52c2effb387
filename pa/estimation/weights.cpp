/*
 * Turns the colour measures held in the estimation state into one share per shading table. The
 * block path lets a few nearly grey blocks vote, falls back to the whole-frame measure when none
 * qualifies, and then passes each table's weight through a filter of its own. The final blend
 * reads the frame weights and the block weights without changing them, so both must be up to date
 * before it runs. A set of zeros stands for "no answer", which is why the blend checks the sums
 * first.
 */
#include "pa/estimation/weights.h"

#include <algorithm>

#include "pa/shading/weights.h"

namespace zeq {
namespace {

constexpr size_t voting_blocks = 6;

u16 normalized(float weight, float sum) {
    return round_to<u16>(weight * (unity_weight / sum));
}

// 1 up to `full`, 0 from `none` on.
float falling_share(float measure, float full, float none) {
    // Testing `full` first also covers `full` equal to `none`: a larger measure then gets 0 and
    // the division by their difference is not reached.
    if (measure <= full) return 1;
    return measure < none ? (none - measure) / (none - full) : 0;
}

struct ranked_block {
    const lse_block* block;
    float best_measure;  // under any table
};

// The exchanges decide among equal blocks, so no other way of sorting will do.
std::array<ranked_block, voting_blocks> most_neutral_blocks(const lse_state& lse) {
    std::array<ranked_block, lse_block_count> list;
    std::ranges::transform(lse.blocks, list.begin(), [](const lse_block& block) {
        float best = block_not_measured;
        for (const float measure : block.values) best = std::min(best, measure);
        return ranked_block{&block, best};
    });

    std::array<ranked_block, voting_blocks> chosen;
    auto rest = list.begin();
    for (ranked_block& next : chosen) {
        // The swap puts the displaced block back among those still to be ranked, so the chosen
        // ones come out in ascending order of measure and the front one is the most neutral.
        std::iter_swap(rest,
                       std::ranges::min_element(rest, list.end(), {}, &ranked_block::best_measure));
        next = *rest++;
    }
    return chosen;
}

// How far a block can be trusted to show a grey surface, beside the most neutral one.
float neutrality(float measure, float best_measure) {
    constexpr float max_ratio_to_best = 2;
    constexpr float fade_out_ratio = 5;
    constexpr float surely_grey = 0.05f;
    constexpr float surely_colored = 0.1f;
    if (measure > max_ratio_to_best * best_measure) return 0;
    // With a best measure of 0.03 the share falls from 1 at 0.03 to 0 at 0.1, so a block at 0.05
    // gets about 0.71. When the best itself is 0.1 or more, no block gets a share.
    return falling_share(measure, std::min(best_measure, surely_grey),
                         std::min(fade_out_ratio * best_measure, surely_colored));
}

// Each block votes for the tables that leave it nearly as neutral as its best. False when no block
// is neutral enough to vote.
bool collect_block_votes(lse_state& lse) {
    constexpr float vote_margin = 1.04f;
    std::ranges::fill(lse.block_weights, 0);
    const std::array<ranked_block, voting_blocks> voters = most_neutral_blocks(lse);
    bool voted = false;
    for (const auto& [block, measure] : voters) {
        const float trust = neutrality(measure, voters.front().best_measure);
        if (trust <= 0) continue;
        voted = true;
        for (size_t table = 0; table < lse.table_count; ++table) {
            // A block whose best measure is 0.05 gives full closeness at 0.05, half at 0.051 and
            // none from 0.052 on.
            const float closeness =
                falling_share(block->values[table], measure, vote_margin * measure);
            const auto vote = trunc_to<u16>(closeness * (trust * unity_weight));
            lse.block_weights[table] += wrap_to<u16>(vote / block->confidence);
        }
    }
    return voted;
}

}  // namespace

void normalize_weights(std::span<u16> weights) {
    const u32 sum = weight_sum(weights);
    if (sum == 0) return;
    for (u16& weight : weights) weight = normalized(weight, to_float(sum));
}

oq_status calculate_ff_weights(std::span<const float> hue_spread, std::span<u16> weights) {
    constexpr float no_measure = 1000;
    constexpr float margin = 1.1f;
    float best = no_measure;
    for (const float spread : hue_spread) {
        // A spread of 0 counts as not measured. It cannot become the best, and being below the
        // best it gets no weight later either.
        if (spread != 0) best = std::min(best, spread);
    }
    const float limit = margin * best;

    // A whole number, which for a nearly neutral frame outgrows every integer type.
    const auto raw_weight = [&](size_t table) {
        const float spread = hue_spread[table];
        if (spread < best || spread >= limit) return 0.0f;
        // With a best spread of 0.2 the limit is 0.22, so a spread of 0.21 has closeness 0.5, and
        // an incoming weight of 100 becomes trunc(100 * 0.5 / 0.21) = 238.
        const float closeness = (limit - spread) * (1 / (limit - best));
        return std::trunc(to_float(weights[table]) * closeness / spread);
    };
    // The sum needs a pass of its own, because the raw weights are computed from the entries that
    // the second pass overwrites.
    double sum = 0;
    for (size_t table = 0; table < weights.size(); ++table) sum += raw_weight(table);
    if (sum == 0) {
        std::ranges::fill(weights, 0);
        return oq_status_missing_data;
    }
    for (size_t table = 0; table < weights.size(); ++table)
        weights[table] = normalized(raw_weight(table), to_float(sum));
    return oq_status_ok;
}

bool calculate_block_weights(lse_state& lse, filter_timing timing) {
    const std::span<u16> weights = lse.block_weights;
    if (collect_block_votes(lse)) {
        normalize_weights(weights);
    } else {
        // The candidate weights scale the result for the frame. On failure `block_weights` is left
        // all 0 and the filters receive nothing.
        std::ranges::copy(lse.candidate_weights, weights.begin());
        if (calculate_ff_weights(lse.hue_spread, weights) != oq_status_ok) return false;
    }

    for (size_t table = 0; table < weights.size(); ++table) {
        filter_state* const filter = lse.block_weight_filters[table];
        filter_put_value(filter, weights[table], timing);
        weights[table] = wrap_to<u16>(filter_value_or(filter, weights[table]));
    }
    // Each table is filtered separately, so the smoothed weights need not add up to the whole any
    // more.
    normalize_weights(weights);
    return true;
}

oq_status calculate_lse_weights_cd(const lse_state& lse, std::span<u16> weights,
                                   u16 ff_confidence) {
    const bool by_frame = ff_confidence > 0 && weight_sum(lse.frame_weights) != 0;
    const bool by_blocks = ff_confidence < full_ff_confidence && weight_sum(lse.block_weights) != 0;
    if (!by_frame && !by_blocks) return oq_status_not_ready;
    if (!by_frame || !by_blocks) {
        std::ranges::copy(by_frame ? lse.frame_weights : lse.block_weights, weights.begin());
        return oq_status_ok;
    }

    // At a quarter of full confidence, a frame weight of 200 and a block weight of 100 give (200 +
    // 3 * 100) / 4 = 125.
    for (size_t table = 0; table < weights.size(); ++table) {
        const i32 blend = lse.frame_weights[table] * ff_confidence +
                          lse.block_weights[table] * (full_ff_confidence - ff_confidence);
        weights[table] = round_to<u16>(to_float(blend) * (1.0f / full_ff_confidence));
    }
    return oq_status_ok;
}

}  // namespace zeq
