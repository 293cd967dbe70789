#include "graph/op/op_kind.hpp"

#include "graph/op/add_shape.hpp"
#include "graph/op/attention_shape.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/unary_shape.hpp"
#include "graph/op/view_shape.hpp"
#include "graph/operation.hpp"

namespace graph::op {

OpKind OpKind::gemm(GemmOptions options) noexcept {
  return OpKind(std::in_place_type<GemmOptions>, options);
}

OpKind OpKind::gelu() noexcept { return OpKind(std::in_place_type<Gelu>); }

OpKind OpKind::add(AddOptions options) noexcept {
  return OpKind(std::in_place_type<AddOptions>, options);
}

OpKind OpKind::view(ViewOptions options) noexcept {
  return OpKind(std::in_place_type<ViewOptions>, std::move(options));
}

OpKind OpKind::flash_attention(AttentionOptions options) noexcept {
  return OpKind(std::in_place_type<AttentionOptions>, options);
}

OpKind OpKind::repeat(Repeat options) {
  return OpKind(std::in_place_type<Indirect<Repeat>>, std::move(options));
}

namespace {

// Wraps the one shape of a single-result rule into the result list. The
// list, or the refusal, is built in the returned value itself: it is
// initialised from one prvalue and returned by name, so neither is moved
// more than once.
Result<ShapeList> one_shape(Result<TensorShape> shape) {
  Result<ShapeList> shapes =
      shape ? Result<ShapeList>() : Result<ShapeList>(std::unexpect, std::move(shape).error());
  if (shapes) {
    shapes->push_back(std::move(*shape));
  }
  return shapes;
}

}  // namespace

Result<ShapeList> OpKind::result_shapes(InputShapes inputs) const {
  struct Dispatch {
    InputShapes inputs;
    Result<ShapeList> operator()(const GemmOptions& o) const {
      return one_shape(gemm_shape(inputs, o));
    }
    Result<ShapeList> operator()(const Gelu&) const { return one_shape(unary_shape(inputs)); }
    Result<ShapeList> operator()(const AddOptions& o) const {
      return one_shape(add_shape(inputs, o));
    }
    Result<ShapeList> operator()(const ViewOptions& o) const {
      return one_shape(view_shape(inputs, o));
    }
    Result<ShapeList> operator()(const AttentionOptions& o) const {
      return one_shape(attention_shape(inputs, o));
    }
    Result<ShapeList> operator()(const Indirect<Repeat>&) const {
      return invalid_shape("repeat result shapes are defined by carried values");
    }
  };
  return std::visit(Dispatch{inputs}, payload_);
}

std::string_view name(OpKind::Tag tag) noexcept {
  switch (tag) {
    case OpKind::Tag::Gemm: return "Gemm";
    case OpKind::Tag::Gelu: return "Gelu";
    case OpKind::Tag::Add: return "Add";
    case OpKind::Tag::View: return "View";
    case OpKind::Tag::FlashAttention: return "FlashAttention";
    case OpKind::Tag::Repeat: return "Repeat";
  }
  return "Unknown";
}

}  // namespace graph::op
