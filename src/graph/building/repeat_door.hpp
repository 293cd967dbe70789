#pragma once

// FrontDoors::repeat, the one front door that takes a callable (the body)
// and so is defined in a header. compute_graph.hpp and region_builder.hpp
// include this, so either is enough to call repeat.

#include <functional>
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
      fragment(), static_cast<const Builder&>(*this).held_sequences(), request);
  if (!body) {
    return pass_error<std::vector<ValueId>>(std::move(body));
  }
  Result<std::vector<ValueId>> yields = std::invoke(std::forward<BuildBody>(build_body), *body);
  if (!yields) {
    return yields;
  }
  return detail::RepeatSteps::finish(fragment(), request, std::move(*body), std::move(*yields));
}

}  // namespace graph
