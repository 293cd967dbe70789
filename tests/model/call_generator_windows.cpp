// The call generator's scenarios for the windowed kinds: a convolution
// (transposed or not) or a pool on new inputs whose shapes mostly fit
// together, with one rule broken now and then, in check order's variety.

#include <cstdint>
#include <utility>
#include <vector>

#include "model/call_generator.hpp"

namespace graph::model {

namespace {

// `count` entries of `entry`.
Dimensions repeated(std::size_t count, std::uint32_t entry) {
  Dimensions list;
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(entry);
  }
  return list;
}

}  // namespace

// The two norms share a call, so each of the five picks leads to one kind. The bias draw is made
// even for a pool or a norm that ignores it; moving it shifts the draws that follow.
BuilderCall CallGenerator::random_windowed_kind(const ReferenceModel& model) {
  const bool with_bias = random_.percent(50);
  const std::uint64_t pick = random_.below(5);
  if (pick == 0) return random_convolution(model, with_bias);
  if (pick == 1) return random_transposed_convolution(model, with_bias);
  if (pick == 2) return random_pool(model);
  return random_channel_norm(model, pick == 3 ? CallKind::BatchNorm : CallKind::GroupNorm);
}

// Builds shapes and options that fit together, then in some calls edits the finished lists to
// break a rule, and hands inputs, types and options to plan. Edits come last so that the building
// code can rely on consistent values.
BuilderCall CallGenerator::random_convolution(const ReferenceModel& model, bool with_bias) {
  const CallKind kind = with_bias ? CallKind::ConvolutionWithBias : CallKind::Convolution;
  // Drawn calls on known values, a fifth of the time: among so many kinds
  // they are what reaches the identifier limit now and then.
  if (random_.percent(20)) {
    return blind_call(model, kind);
  }
  // Both ends are included. The arithmetic is unsigned, so high must not be below low.
  const auto small = [&](std::uint64_t low, std::uint64_t high) {
    return static_cast<std::uint32_t>(low + random_.below(high - low + 1));
  };
  const std::size_t axes = small(1, 3);
  const std::uint32_t groups = random_.percent(60) ? 1 : small(2, 3);
  const std::uint32_t in_per_group = small(1, 3);
  // Input and output channels are both multiples of groups. With groups 2, in_per_group 3 and a
  // factor of 2, x has 6 channels and the weights start {4, 3}.
  const std::uint32_t out_channels = groups * small(1, 3);
  Extents x{small(0, 2), groups * in_per_group};
  Extents weights{out_channels, in_per_group};
  ConvolutionOptions options;
  options.groups = groups;
  // Each option is chosen once for the whole call, so its list ends up either empty or with one
  // entry per axis. An empty list stands for stride 1, dilation 1 or no padding.
  const bool strided = random_.percent(50);
  const bool dilated = random_.percent(30);
  const bool padded = random_.percent(50);
  for (std::size_t i = 0; i < axes; ++i) {
    const std::uint32_t kernel = small(1, 3);
    const std::uint32_t dilation = dilated ? small(1, 2) : 1;
    const std::uint32_t before = padded ? small(0, 2) : 0;
    const std::uint32_t after = padded ? small(0, 2) : 0;
    // At least the dilated kernel less the padding, mostly: now and then
    // too short for it.
    const std::uint32_t span = dilation * (kernel - 1) + 1;
    // The subtraction is unsigned, hence the test before it. Kernel 3 with dilation 2 spans 5;
    // padding 1 and 2 leaves at least 2, so x gets 2 to 7. Where padding covers the span, the
    // extent itself may be 0.
    const std::uint32_t least = span > before + after ? span - before - after : 0;
    x.push_back(least + small(0, 5));
    weights.push_back(kernel);
    if (strided) {
      options.stride.push_back(small(1, 3));
    }
    if (dilated) {
      options.dilation.push_back(dilation);
    }
    if (padded) {
      options.padding_before.push_back(before);
      options.padding_after.push_back(after);
    }
  }
  Extents bias{out_channels};
  if (random_.percent(30)) {
    // One rule broken; the later ones may break too.
    switch (random_.below(10)) {
      // Ordinary ranks run from 3 to 5, so 2 leaves no spatial axis and 6 gives one too many.
      case 0: x.resize(random_.percent(50) ? 2 : 6, 1); break;
      case 1: weights.pop_back(); break;
      case 2: options.dilation = repeated(axes + 1, 1); break;
      case 3: (random_.percent(50) ? options.stride : options.dilation) = repeated(axes, 0); break;
      // A group count one above the output channels cannot divide them.
      case 4: options.groups = random_.percent(50) ? 0 : out_channels + 1; break;
      // The input channels then no longer equal groups times weights[1].
      case 5: weights[1] += 1; break;
      case 6: weights[2] = 0; break;
      case 7:
        bias = random_.percent(50) ? Extents{out_channels + 1} : Extents{1, out_channels};
        break;
      case 8:
        // A kernel of 2 over an empty axis. The padding has to go, since it could otherwise make
        // up the missing extent. Index 2 exists because there is at least one spatial axis.
        x[2] = 0;
        options.padding_before.clear();
        options.padding_after.clear();
        weights[2] = 2;
        break;
      default:
        // The result is one past 32 bits: 4294967295 plus 1 of padding, under a kernel of 1 and
        // stride 1, gives 4294967296. A leftover stride of 2 or 3 would bring it back into range,
        // so the list is cleared.
        x[2] = 4294967295U;
        weights[2] = 1;
        options.stride.clear();
        options.dilation.clear();
        options.padding_before = repeated(axes, 1);
        options.padding_after.clear();
    }
  }
  std::vector<ElementType> types = window_types(with_bias ? 3 : 2);
  // The numbers are positions in the inputs list below: x, weights, then bias, with -1 where there
  // is none. They must follow the order in which inputs is filled.
  Planned convolution{operation_call(kind, {}), {0, 1, with_bias ? 2 : -1}};
  convolution.call.convolution = std::move(options);
  std::vector<Extents> inputs{std::move(x), std::move(weights)};
  if (with_bias) {
    inputs.push_back(std::move(bias));
  }
  return plan(model, std::move(inputs), std::move(types), std::move(convolution));
}

// Works like random_convolution, but the weights lead with the input channels and carry output
// channels per group, so the bias length is their second extent times groups.
BuilderCall CallGenerator::random_transposed_convolution(const ReferenceModel& model,
                                                         bool with_bias) {
  const CallKind kind =
      with_bias ? CallKind::TransposedConvolutionWithBias : CallKind::TransposedConvolution;
  // Drawn calls on known values, a fifth of the time: among so many kinds
  // they are what reaches the identifier limit now and then.
  if (random_.percent(20)) {
    return blind_call(model, kind);
  }
  const auto small = [&](std::uint64_t low, std::uint64_t high) {
    return static_cast<std::uint32_t>(low + random_.below(high - low + 1));
  };
  const std::size_t axes = small(1, 3);
  const std::uint32_t groups = random_.percent(60) ? 1 : small(2, 3);
  const std::uint32_t in_channels = groups * small(1, 3);
  const std::uint32_t out_per_group = small(1, 3);
  Extents x{small(0, 2), in_channels};
  Extents weights{in_channels, out_per_group};
  TransposedConvolutionOptions options;
  options.groups = groups;
  const bool strided = random_.percent(60);
  const bool dilated = random_.percent(30);
  const bool padded = random_.percent(50);
  // Output padding is drawn only along with a stride, and stays below that axis's stride: stride 3
  // allows 0 to 2, stride 1 only 0.
  const bool extended = strided && random_.percent(50);
  for (std::size_t i = 0; i < axes; ++i) {
    const std::uint32_t stride = strided ? small(1, 3) : 1;
    // No least extent is needed here, as the operation enlarges its input. Padding can still
    // exceed the result: extent 1, kernel 1 and padding 2 on both sides leave nothing.
    x.push_back(small(1, 6));
    weights.push_back(small(1, 4));
    if (strided) {
      options.stride.push_back(stride);
    }
    if (dilated) {
      options.dilation.push_back(small(1, 2));
    }
    if (padded) {
      options.padding_before.push_back(small(0, 2));
      options.padding_after.push_back(small(0, 2));
    }
    if (extended) {
      options.output_padding.push_back(small(0, stride - 1));
    }
  }
  const std::uint32_t out_channels = out_per_group * groups;
  Extents bias{out_channels};
  if (random_.percent(30)) {
    // One rule broken; the later ones may break too.
    switch (random_.below(11)) {
      case 0: x.resize(random_.percent(50) ? 2 : 6, 1); break;
      case 1: weights.pop_back(); break;
      case 2: options.output_padding = repeated(axes + 1, 0); break;
      case 3: (random_.percent(50) ? options.stride : options.dilation) = repeated(axes, 0); break;
      case 4: options.groups = random_.percent(50) ? 0 : in_channels + 1; break;
      // Adding a whole group step keeps the channels divisible by groups, so only the match with
      // weights[0] breaks: with groups 2, 4 channels become 6.
      case 5: x[1] += groups; break;
      case 6: (random_.percent(50) ? x : weights)[2] = 0; break;
      case 7:
        // With stride and dilation back at 1, an output padding of 1 is below neither of them.
        options.stride.clear();
        options.dilation.clear();
        options.output_padding = repeated(axes, 1);
        break;
      case 8:
        bias = random_.percent(50) ? Extents{out_channels + 1} : Extents{1, out_channels};
        break;
      case 9:
        // Padding that eats the whole result, or weights with no output
        // channels.
        if (random_.percent(50)) {
          // The first axis yields (1 - 1) * stride + 1 = 1, and padding of 1 takes it to 0. Output
          // padding is cleared because it would add to the result again.
          x[2] = 1;
          weights[2] = 1;
          options.padding_before = repeated(axes, 1);
          options.padding_after.clear();
          options.output_padding.clear();
        } else {
          weights[1] = 0;
          // The bias follows the channel count down to zero, so that it still fits the weights.
          bias = {0};
        }
        break;
      default:
        // The extent is (65536 - 1) * 65537 + 1 = 4294967296, one more than 32 bits hold. Padding
        // is cleared because it would be taken off and could hide the overflow.
        x[2] = 65536;
        weights[2] = 1;
        options.stride = repeated(axes, 65537);
        options.padding_before.clear();
        options.padding_after.clear();
    }
  }
  std::vector<ElementType> types = window_types(with_bias ? 3 : 2);
  Planned transposed{operation_call(kind, {}), {0, 1, with_bias ? 2 : -1}};
  transposed.call.transposed = std::move(options);
  std::vector<Extents> inputs{std::move(x), std::move(weights)};
  if (with_bias) {
    inputs.push_back(std::move(bias));
  }
  return plan(model, std::move(inputs), std::move(types), std::move(transposed));
}

BuilderCall CallGenerator::random_pool(const ReferenceModel& model) {
  if (random_.percent(8)) {
    return blind_call(model, CallKind::Pool);
  }
  const auto small = [&](std::uint64_t low, std::uint64_t high) {
    return static_cast<std::uint32_t>(low + random_.below(high - low + 1));
  };
  const std::size_t axes = small(1, 3);
  Extents x{small(0, 2), small(1, 4)};
  PoolOptions options;
  options.ceil_mode = random_.percent(50);
  const bool strided = random_.percent(60);
  const bool dilated = random_.percent(25);
  const bool padded = random_.percent(50);
  for (std::size_t i = 0; i < axes; ++i) {
    const std::uint32_t window = small(1, 3);
    const std::uint32_t dilation = dilated ? small(1, 2) : 1;
    const std::uint32_t span = dilation * (window - 1) + 1;
    options.window.push_back(window);
    // Each side's padding stays below the dilated window: window 3 with dilation 1 allows 0 to 2.
    const std::uint32_t before = padded ? small(0, span - 1) : 0;
    const std::uint32_t after = padded ? small(0, span - 1) : 0;
    // Where the padding covers the span the least extent is 1, not 0, so an empty axis comes only
    // from the broken rules below.
    x.push_back((span > before + after ? span - before - after : 1) + small(0, 5));
    if (strided) {
      options.stride.push_back(small(1, 3));
    }
    if (dilated) {
      options.dilation.push_back(dilation);
    }
    if (padded) {
      options.padding_before.push_back(before);
      options.padding_after.push_back(after);
    }
  }
  if (random_.percent(30)) {
    // One rule broken; the later ones may break too.
    switch (random_.below(9)) {
      case 0: x.resize(random_.percent(50) ? 2 : 6, 1); break;
      // Picks the channels or a spatial axis, but not the batch, which may be 0 in an ordinary
      // call.
      case 1: x[1 + random_.below(x.size() - 1)] = 0; break;
      case 2: options.window.push_back(2); break;
      case 3: options.dilation = repeated(axes + 1, 1); break;
      case 4: (random_.percent(50) ? options.window : options.stride) = repeated(axes, 0); break;
      case 5:
        // Without dilation a window of 2 spans 2, so padding of 2 reaches the full span, one more
        // than the ordinary draws allow.
        options.dilation.clear();
        options.window = repeated(axes, 2);
        options.padding_after = repeated(axes, 2);
        break;
      case 6:
        x[2] = 1;
        options.window = repeated(axes, 3);
        options.dilation.clear();
        options.padding_before.clear();
        options.padding_after.clear();
        break;
      case 7:
        // Padded, the axis is 4294967297 long, and a window of 2 at stride 1 has 4294967296
        // positions, one too many for 32 bits. The padding stays below the window, so that rule
        // holds.
        x[2] = 4294967295U;
        options.window = repeated(axes, 2);
        options.stride.clear();
        options.dilation.clear();
        options.padding_before = repeated(axes, 1);
        options.padding_after = repeated(axes, 1);
        break;
      // One draw in nine leaves the call as it was built.
      default: break;
    }
  }
  Planned pool{operation_call(CallKind::Pool, {}), {0, -1, -1}};
  // Now and then an op outside the enumeration, which the library refuses.
  pool.call.pool_op = random_.percent(3) ? static_cast<PoolOp>(2 + random_.below(254))
                                         : pool_ops[random_.below(pool_ops.size())];
  pool.call.pool = std::move(options);
  // Max takes any numeric type, Average a float one: mostly f32, now and
  // then another.
  ElementType type = ElementType::F32;
  if (random_.percent(25)) {
    type = random_.percent(30) ? ElementType::Bool : element_type(false);
  }
  return plan(model, {std::move(x)}, {type}, std::move(pool));
}

BuilderCall CallGenerator::random_channel_norm(const ReferenceModel& model, CallKind kind) {
  // Drawn calls on known values, a fifth of the time: among so many kinds
  // they are what reaches the identifier limit now and then.
  if (random_.percent(20)) {
    return blind_call(model, kind);
  }
  const bool batch = kind == CallKind::BatchNorm;
  const std::uint32_t groups = 1 + static_cast<std::uint32_t>(random_.below(4));
  // Channels are a multiple of groups, up to 12, so the group norm's division works out unless a
  // rule is broken below.
  const std::uint32_t channels = groups * (1 + static_cast<std::uint32_t>(random_.below(3)));
  Extents x{static_cast<std::uint32_t>(random_.below(3)), channels};
  for (std::uint64_t axis = random_.below(3); axis > 0; --axis) {
    x.push_back(1 + static_cast<std::uint32_t>(random_.below(6)));
  }
  // Besides x, a batch norm takes four vectors of one entry per channel and a group norm two.
  const std::size_t weights = batch ? 4 : 2;
  std::vector<Extents> inputs{x};
  for (std::size_t i = 0; i < weights; ++i) {
    inputs.push_back({channels});
  }
  Planned norm{operation_call(kind, {}), {0, 1, 2}};
  // The first three positions fit in the plan's own slots; the batch norm's last two inputs go
  // here.
  if (batch) {
    norm.more_slots = {3, 4};
  }
  // Both option sets are filled whatever the kind, and the negative epsilon below is likewise
  // written to both, so it reaches either norm.
  norm.call.norm.epsilon = random_.percent(85) ? 1e-5F : epsilon();
  norm.call.group_norm = GroupNormOptions{groups, random_.percent(85) ? 1e-5F : epsilon()};
  if (random_.percent(30)) {
    // One rule broken; the later ones may break too.
    switch (random_.below(4)) {
      // Leaves rank 0 or 1, so x has no channel axis.
      case 0: inputs[0].resize(random_.below(2)); break;
      case 1: norm.call.group_norm.groups = random_.percent(50) ? 0 : channels + 1; break;
      case 2:
        inputs[1 + random_.below(weights)] =
            random_.percent(50) ? Extents{channels + 1} : Extents{1, channels};
        break;
      default: norm.call.norm.epsilon = norm.call.group_norm.epsilon = -1.0F;
    }
  }
  std::vector<ElementType> types = window_types(inputs.size());
  return plan(model, std::move(inputs), std::move(types), std::move(norm));
}

// Gives the inputs one shared type, then in a tenth of calls redraws a single one, which may land
// on the same type again. The count must be at least 1, as an index is drawn below it.
std::vector<ElementType> CallGenerator::window_types(std::size_t count) {
  std::vector<ElementType> types(count,
                                 random_.percent(80) ? ElementType::F32 : element_type(false));
  if (random_.percent(10)) {
    types[random_.below(count)] = element_type(false);
  }
  return types;
}

}  // namespace graph::model
