#pragma once

// kind_name<Payload>: the name of the operation kind whose payload type is
// Payload, as listings and messages write it ("Gemm", "FlashAttention").
//
// A payload declared in op/ says its name itself, as a member
// `static constexpr std::string_view name`; an option record declared below
// op/ (GemmOptions, ViewOptions, ...) gets a specialization beside its shape
// rule instead. OpKind reads every kind's name from here.
//
//   struct Softmax { static constexpr std::string_view name = "Softmax"; ... };
//   template <> inline constexpr std::string_view kind_name<GemmOptions> = "Gemm";

#include <string_view>

namespace graph::op {

template <class Payload>
inline constexpr std::string_view kind_name = Payload::name;

}  // namespace graph::op
