#pragma once

// FrontDoors::repeat, the one front door that takes a callable (the body)
// and so is defined in a header. compute_graph.hpp and region_builder.hpp
// include this, so either is enough to call repeat.

#include <type_traits>
#include <utility>
#include <vector>

#include "graph/building/front_doors.hpp"
#include "graph/building/region_builder.hpp"

namespace graph {

template <class Builder>
template <class BuildBody>
  requires std::is_invocable_r_v<Result<std::vector<ValueId>>, BuildBody, RegionBuilder&>
Result<std::vector<ValueId>> FrontDoors<Builder>::repeat(const RepeatRequest& request,
                                                         BuildBody&& build_body) {
  Result<RegionBuilder> body = detail::RepeatSteps::start(
      fragment(), static_cast<const Builder&>(*this).held_sequences(), request, depth());
  if (!body) {
    return pass_error<std::vector<ValueId>>(std::move(body));
  }
  // A body that appends to this builder (one it captured) rather than to
  // its own is undone, whether it returns or throws.
  const detail::BuilderSizes before = sizes();
  // Its names stay as they are meanwhile: name_operation refuses.
  const detail::BodyBeingBuilt open(fragment());
  Result<std::vector<ValueId>> yields = [&]() -> Result<std::vector<ValueId>> {
    try {
      // A plain call: any callable the requires clause admits is a function
      // object or a function (no member pointer takes a RegionBuilder alone),
      // so <functional> and std::invoke are not needed here.
      return std::forward<BuildBody>(build_body)(*body);
    } catch (...) {
      cut_back_to(before);
      throw;
    }
  }();
  if (sizes() != before) {
    cut_back_to(before);
    return std::unexpected(detail::RepeatSteps::changed_enclosing());
  }
  if (!yields) {
    return yields;
  }
  return detail::RepeatSteps::finish(fragment(), request, std::move(*body), std::move(*yields));
}

}  // namespace graph
