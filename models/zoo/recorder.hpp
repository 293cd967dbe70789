#pragma once

// What the models share: a Recorder that names the values a builder
// makes and keeps the first refusal, and the stack of layers, laid out as
// one repeat or unrolled. Not part of graph_models.hpp's interface.
//
// A model is written as a straight list of builder calls, each wrapped in a
// point name:
//
//   Recorder<ComputeGraph> at(graph, log, "");
//   const ValueId x = at.host_input("x", {2, 3});
//   const ValueId y = at("y", graph.gelu(x));
//
// The first refused call is kept with its point's name. From then on every
// call gets `poisoned`, a value no builder holds, so each later call is
// refused too and changes nothing; the model then returns the first failure.

#include <cstdint>
#include <graph/graph.hpp>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph_models.hpp"

namespace graph::models::detail {

// A value number that no graph or body hands out (the counters stop one
// below it).
inline constexpr ValueId poisoned{std::numeric_limits<std::uint32_t>::max()};

// A model's points and its first failure, shared by the recorders of the
// graph and of its layer body.
struct PointLog {
  std::vector<Point> points;
  std::optional<BuildFailure> failure;

  [[nodiscard]] bool failed() const noexcept { return failure.has_value(); }
  void fail(std::string point, const GraphError& error) {
    if (!failure) {
      failure = BuildFailure{.point = std::move(point), .error = error};
    }
  }
};

template <class Builder>
class Recorder {
 public:
  // Points are recorded as `prefix` + name. A recorder with `recording`
  // false checks every call but records no point (an unrolled layer after
  // the first, whose points the first already gave).
  Recorder(Builder& builder, PointLog& log, std::string prefix, bool recording = true)
      : builder_(builder), log_(log), prefix_(std::move(prefix)), recording_(recording) {}

  [[nodiscard]] Builder& builder() const noexcept { return builder_; }
  [[nodiscard]] PointLog& log() const noexcept { return log_; }

  // The result of a builder call as the point `name`.
  ValueId operator()(std::string_view name, const Result<ValueId>& result) {
    if (!result) {
      log_.fail(prefix_ + std::string(name), result.error());
      return poisoned;
    }
    return this->name(name, *result);
  }

  // A value the builder already holds (a body argument, a repeat's result)
  // as the point `name`.
  ValueId name(std::string_view name, ValueId value) {
    if (log_.failed()) {
      return poisoned;
    }
    const TensorShape* shape = builder_.value_shape(value);
    if (shape == nullptr) {
      log_.fail(prefix_ + std::string(name), GraphError::UnknownValue{value});
      return poisoned;
    }
    if (recording_) {
      log_.points.push_back(Point{.name = prefix_ + std::string(name),
                                  .shape = *shape,
                                  .type = builder_.value_type(value).value()});
    }
    return value;
  }

  // A value that is no point (a per-layer parameter): only its refusal is
  // kept, under `name`.
  ValueId unnamed(std::string_view name, const Result<ValueId>& result) {
    if (!result) {
      log_.fail(prefix_ + std::string(name), result.error());
      return poisoned;
    }
    return log_.failed() ? poisoned : *result;
  }

  // Graph inputs, named as their points (ComputeGraph only).
  ValueId host_input(std::string_view name, std::initializer_list<std::uint32_t> shape,
                     ElementType type = ElementType::F32) {
    return (*this)(name, builder_.host_input(name, shape, type));
  }
  ValueId parameter(std::string_view name, std::initializer_list<std::uint32_t> shape,
                    ElementType type = ElementType::F32) {
    return (*this)(name, builder_.parameter(name, shape, type));
  }

  // A value sequence of the graph (ComputeGraph only); it is no point.
  ValueSequenceId sequence(std::string_view name, std::span<const ValueId> values) {
    const Result<ValueSequenceId> made = builder_.sequence(name, values);
    if (!made) {
      log_.fail(prefix_ + std::string(name), made.error());
      return ValueSequenceId{std::numeric_limits<std::uint32_t>::max()};
    }
    return *made;
  }

  // Marks `value`, the point `name`, as an output of the graph.
  void output(std::string_view name, ValueId value) {
    const Result<void> marked = builder_.output(value);
    if (!marked) {
      log_.fail("output " + prefix_ + std::string(name), marked.error());
    }
  }

 private:
  Builder& builder_;
  PointLog& log_;
  std::string prefix_;
  bool recording_;
};

// One weight of a layer: its name after "layers.{i}.", its shape and its
// element type.
struct LayerWeight {
  std::string_view name;
  TensorShape shape;
  ElementType type = ElementType::F32;
};

// A value that every layer reads unchanged (Llama's rotary tables), with
// its point name.
struct LayerInvariant {
  std::string_view name;
  ValueId value;
};

// What a layer body is given, all values of the builder that runs it.
struct LayerArgs {
  ValueId in;
  std::span<const ValueId> invariant;  // in LayerStack::invariant's order
  std::span<const ValueId> weights;    // in LayerStack::weights' order
};

struct LayerStack {
  std::uint32_t count = 0;
  ValueId carried;
  std::span<const LayerInvariant> invariant;
  std::span<const LayerWeight> weights;
};

// Adds the parameters of every layer, layer by layer and each layer's in
// `stack.weights` order, named "layers.{i}.{weight}". Returns them by
// weight: result[w][i] is weight w of layer i.
std::vector<std::vector<ValueId>> add_layer_parameters(Recorder<ComputeGraph>& at,
                                                       const LayerStack& stack);

// Names a layer's arguments as points ("in", each invariant, each weight),
// in that order, and returns them as the layer's LayerArgs (which view
// `invariant` and `weights`).
template <class Builder>
LayerArgs name_layer_arguments(Recorder<Builder>& at, const LayerStack& stack, ValueId in,
                               std::span<const ValueId> invariant,
                               std::span<const ValueId> weights) {
  at.name("in", in);
  for (std::size_t i = 0; i < stack.invariant.size(); ++i) {
    at.name(stack.invariant[i].name, invariant[i]);
  }
  for (std::size_t w = 0; w < stack.weights.size(); ++w) {
    at.name(stack.weights[w].name, weights[w]);
  }
  return LayerArgs{.in = in, .invariant = invariant, .weights = weights};
}

// The stack of layers as one repeat: a sequence "layers.{weight}" per
// weight, in `stack.weights` order, then the repeat, whose body names its
// arguments and runs `layer` once.
template <class Layer>
ValueId repeat_layer_stack(Recorder<ComputeGraph>& at, const LayerStack& stack,
                           const std::vector<std::vector<ValueId>>& parameters,
                           std::span<const ValueId> invariant, Layer&& layer) {
  RepeatRequest request{.count = stack.count,
                        .carried = {stack.carried},
                        .invariant = {invariant.begin(), invariant.end()},
                        .iterated = {}};
  for (std::size_t w = 0; w < stack.weights.size(); ++w) {
    request.iterated.push_back(
        at.sequence("layers." + std::string(stack.weights[w].name), parameters[w]));
  }
  if (at.log().failed()) {
    return poisoned;
  }
  PointLog& log = at.log();
  const auto body = [&](RegionBuilder& region) -> Result<std::vector<ValueId>> {
    // The body's arguments: the carried value, the invariant ones, then one
    // entry of each sequence.
    const std::span<const ValueId> arguments = region.arguments();
    if (arguments.size() != 1 + invariant.size() + stack.weights.size()) {
      throw InvariantFailure("a repeat body has one argument per input and sequence");
    }
    Recorder<RegionBuilder> in_body(region, log, "layer.");
    const LayerArgs args =
        name_layer_arguments(in_body, stack, arguments[0], arguments.subspan(1, invariant.size()),
                             arguments.subspan(1 + invariant.size()));
    const ValueId out = layer(in_body, args);
    if (log.failure) {
      return std::unexpected(log.failure->error);
    }
    return std::vector<ValueId>{out};
  };
  const Result<std::vector<ValueId>> results = at.builder().repeat(request, body);
  if (!results) {
    log.fail("layers_out", results.error());
    return poisoned;
  }
  return at.name("layers_out", results->front());
}

// The stack of layers on `stack.carried`, each built by
// `layer(Recorder<Builder>&, const LayerArgs&) -> ValueId` with Builder
// either RegionBuilder (one repeat) or ComputeGraph (unrolled). Records the
// layer's points under "layer." and the stack's result as "layers_out", and
// returns that result.
template <class Layer>
ValueId layer_stack(Recorder<ComputeGraph>& at, const LayerStack& stack, Layers layout,
                    Layer&& layer) {
  ComputeGraph& graph = at.builder();
  const std::vector<std::vector<ValueId>> parameters = add_layer_parameters(at, stack);
  std::vector<ValueId> invariant;
  for (const LayerInvariant& value : stack.invariant) {
    invariant.push_back(value.value);
  }

  if (layout == Layers::Unrolled) {
    ValueId carried = stack.carried;
    std::vector<ValueId> weights(stack.weights.size());
    for (std::uint32_t i = 0; i < stack.count; ++i) {
      for (std::size_t w = 0; w < weights.size(); ++w) {
        weights[w] = parameters[w][i];
      }
      Recorder<ComputeGraph> in_layer(graph, at.log(), "layer.", i == 0);
      const LayerArgs args = name_layer_arguments(in_layer, stack, carried, invariant, weights);
      carried = layer(in_layer, args);
    }
    return at.name("layers_out", carried);
  }
  return repeat_layer_stack(at, stack, parameters, invariant, std::forward<Layer>(layer));
}

}  // namespace graph::models::detail
