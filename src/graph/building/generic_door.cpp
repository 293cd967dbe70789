// The generic append, append(kind, inputs): any kind but Repeat, through
// the append its typed door makes. A file of its own: its instances of the
// append, one per kind, would otherwise share a translation unit with the
// typed doors and change how g++ weighs inlining their common steps.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "graph/building/front_doors.hpp"
#include "graph/building/single_result.hpp"

namespace graph::detail::doors {

Result<ResultList> append(Fragment& parts, const op::OpKind& kind,
                          std::span<const ValueId> inputs) {
  return kind.visit([&](const auto& payload) -> Result<ResultList> {
    using Payload = std::remove_cvref_t<decltype(payload)>;
    if constexpr (std::is_same_v<Payload, Repeat>) {
      return invalid_shape("a repeat is appended with its body, by repeat(request, body)");
    } else if constexpr (op::SeveralResults<Payload>) {
      constexpr std::size_t count = op::KindOf<Payload>::operands.count;
      if (inputs.size() != count) {
        return op::wrong_arity();
      }
      return several_results(
          parts, Payload(payload), inputs.first<count>(), [](ValueId first, std::size_t made) {
            ResultList results;
            results.reserve(made);
            for (std::size_t i = 0; i < made; ++i) {
              results.push_back(ValueId{first.number + static_cast<std::uint32_t>(i)});
            }
            return results;
          });
    } else {
      Result<ValueId> made = [&] {
        if constexpr (std::is_same_v<Payload, AttentionOptions>) {
          // The options name the bias and the mask, which follow the
          // operands, as flash_attention_with_options takes them.
          SmallVector<ValueId, 5> all(inputs);
          if (payload.bias) {
            all.push_back(*payload.bias);
          }
          if (payload.mask) {
            all.push_back(*payload.mask);
          }
          return single_result(parts, Payload(payload), std::span<const ValueId>(all));
        } else {
          return single_result(parts, Payload(payload), inputs);
        }
      }();
      if (!made) {
        return std::unexpected(std::move(made).error());
      }
      return ResultList{*made};
    }
  });
}

}  // namespace graph::detail::doors
