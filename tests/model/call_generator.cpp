/*
 * Draws builder calls one at a time, each fitted to the current state of a reference model and now
 * and then deliberately spoiled. A scenario that needs operands of a certain shape queues input
 * calls and then its operation in plan_; while that queue holds calls, next hands them out before
 * drawing anything new. Queued operations name their inputs by slot, and from_plan turns a slot
 * into an id recorded when that input went out. So the caller has to apply each call to the model
 * before asking for the next one, since ids are read from the model's counters. The draws shown
 * here come from one random stream, so adding or reordering a draw changes the calls that follow
 * for the same seed.
 */
#include "model/call_generator.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "model/hostile_values.hpp"
#include "model/operation_calls.hpp"

namespace graph::model {

namespace {

// The largest 32-bit number. It bounds value ids in unknown and also merged or flattened extents
// in reshaped, which are 32 bits wide too.
constexpr std::uint32_t id_limit = std::numeric_limits<std::uint32_t>::max();

// Needs rank 2 or more, or the end iterator would lie before the beginning; callers check the rank
// first. {5, 3, 4} gives {5}.
Extents batch_of(const Extents& extents) { return {extents.begin(), extents.end() - 2}; }

Extents joined(Extents batch, std::initializer_list<std::uint32_t> matrix) {
  batch.insert(batch.end(), matrix);
  return batch;
}

}  // namespace

// A queued plan is finished before anything new is drawn, so a scenario's operation follows
// directly after its inputs.
BuilderCall CallGenerator::next(const ReferenceModel& model) {
  if (!plan_.empty()) {
    return from_plan(model);
  }
  // With the plan empty, no queued call refers to the old ids any more. Clearing them makes slot 0
  // mean the first input of the next plan.
  planned_values_.clear();
  // The kinds of real models are the majority of the builder's front doors,
  // and their calls build on the values that the others make.
  if (random_.percent(60)) {
    return random_new_kind(model);
  }
  // Any operation call, its options drawn for its row: a kind without a
  // scenario of its own is still called.
  if (random_.percent(5)) {
    // Relies on the operation kinds being numbered without gaps from View on: with View at 6, a
    // draw of 3 gives 9, Gelu.
    const std::size_t kinds = operation_calls().size();
    return blind_call(model, static_cast<CallKind>(first_operation_call + random_.below(kinds)));
  }
  // Each bound is cumulative, so a branch's weight is its bound less the one before: 14 in 100 for
  // inputs, 5 for value_shape, 11 for views. The last 10 fall through to the draw over every kind.
  const std::uint64_t pick = random_.below(100);
  if (pick < 14) return random_input(model);
  if (pick < 19) return blind_call(model, CallKind::ValueShape);
  if (pick < 30) return random_view(model);
  if (pick < 35) return blind_call(model, CallKind::Gelu);
  if (pick < 45) return random_add(model);
  if (pick < 53) return random_gemm(model, true);
  if (pick < 58) return random_gemm(model, false);
  if (pick < 67) return random_attention(model, true);
  if (pick < 72) return random_attention(model, false);
  if (pick < 76) return blind_call(model, CallKind::Output);
  if (pick < 82) return random_sequence(model);
  if (pick < 88) return random_repeat(model, 0);
  if (pick < 90) return repeat_changing_type(model);
  // Any call at all, with arguments drawn blindly.
  const auto kind = static_cast<CallKind>(random_.below(call_kind_count));
  // Sequences and repeats take no `operands`; what they name sits in lists that blind_call would
  // not fill from an operand count of 0.
  if (kind == CallKind::Sequence) return random_sequence(model);
  if (kind == CallKind::Repeat) return random_repeat(model, 0);
  // The drawn kind only says that an input is wanted: random_input chooses between host input and
  // parameter again.
  return adds_input(kind) ? random_input(model) : blind_call(model, kind);
}

// Picks evenly among the matching values of the 24 most recent, which bounds the search on a large
// graph. Without a type, any type matches. The fallback comes back unchecked when nothing matches,
// so a caller that needs a fitting value must pass one that fits.
ValueId CallGenerator::same_shape(const ReferenceModel& model, const Extents& extents,
                                  ValueId fallback, std::optional<ElementType> type) {
  std::vector<ValueId> found;
  // Ids held by a model are the unbroken range from first_value to next_value - 1, so the
  // difference is their count and shape_of below can be dereferenced without a null check.
  const std::uint32_t held = model.next_value() - model.first_value();
  for (std::uint32_t back = 1; back <= std::min<std::uint32_t>(held, 24); ++back) {
    const std::uint32_t value = model.next_value() - back;
    if (*model.shape_of(value) == extents && (!type || model.type_of(value) == type)) {
      found.push_back(ValueId{value});
    }
  }
  return found.empty() ? fallback : found[random_.below(found.size())];
}

// Makes 0 to 4 entries, so one sequence in five is empty. The first entry sets the shape and type
// that the others mostly follow.
BuilderCall CallGenerator::random_sequence(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Sequence, {});
  call.name = name(true);
  const std::uint64_t length = random_.below(5);
  if (length == 0) {
    return call;
  }
  const ValueId first = operand(model);
  call.values.push_back(first);
  // Null when the first entry is an unknown id; there is then no shape to follow and the other
  // entries are drawn freely.
  const Extents* shape = model.shape_of(first.number);
  for (std::uint64_t i = 1; i < length; ++i) {
    // Now and then any value (unknown, or of another shape), or one of the
    // same shape and perhaps another type.
    const std::uint64_t pick = random_.below(100);
    if (shape == nullptr || pick < 10) {
      call.values.push_back(operand(model));
    } else if (pick < 20) {
      call.values.push_back(same_shape(model, *shape, first));
    } else {
      // Falls back to the first entry itself, so a sequence repeats that value when the model
      // holds no other match.
      call.values.push_back(same_shape(model, *shape, first, model.type_of(first.number)));
    }
  }
  return call;
}

// Fills the request first, then draws a body against a scratch model of it. `depth` counts the
// enclosing repeats: body_operation nests only below 2, so a top-level call at depth 0 gives at
// most three levels.
BuilderCall CallGenerator::random_repeat(const ReferenceModel& model, int depth) {
  BuilderCall call = operation_call(CallKind::Repeat, {});
  call.count = random_.percent(5) ? 0 : 1 + static_cast<std::uint32_t>(random_.below(4));
  const std::uint64_t carried = random_.percent(5) ? 0 : 1 + random_.below(3);
  for (std::uint64_t i = 0; i < carried; ++i) {
    call.values.push_back(operand(model));
  }
  // The number of invariants, 0 to 2, is drawn once in the loop's initialiser and then counted
  // down.
  for (std::uint64_t i = random_.below(3); i > 0; --i) {
    call.invariant.push_back(operand(model));
  }
  const std::uint32_t sequences = model.next_sequence() - model.first_sequence();
  // Even with no sequence in the model, 5 in 100 repeats iterate one, which gives the refusal of
  // an unknown sequence a turn.
  if (random_.percent(sequences > 0 ? 60 : 5)) {
    std::uint64_t shortest = UINT64_MAX;
    for (std::uint64_t i = 1 + random_.below(2); i > 0; --i) {
      // An unknown id is the next sequence number or one of the two after it.
      const std::uint32_t id =
          sequences == 0 || random_.percent(5)
              ? model.next_sequence() + static_cast<std::uint32_t>(random_.below(3))
              : model.first_sequence() + static_cast<std::uint32_t>(random_.below(sequences));
      call.iterated.push_back(ValueSequenceId{id});
      if (const auto* sequence = model.sequence_of(id)) {
        shortest = std::min<std::uint64_t>(shortest, sequence->values.size());
      }
    }
    // Mostly short enough for every sequence it iterates.
    if (shortest != UINT64_MAX && shortest > 0 && !random_.percent(15)) {
      // Only ever lowers the count: a count of 4 over sequences of 3 and 2 entries becomes 2. An
      // empty sequence is kept out of this, as it would turn the count into 0 and hide its own
      // refusal behind that of the count.
      call.count = std::min<std::uint32_t>(call.count, static_cast<std::uint32_t>(shortest));
    }
  }
  call.stop_at_refusal = random_.percent(50);

  // The body, built on a scratch model of it when the request is sound.
  std::vector<Extents> arguments;
  // Runs parallel to `arguments`: the carried values first, then the invariants, then one entry
  // per iterated sequence. This order numbers the body's values, and yields_for relies on the
  // carried ones coming first.
  std::vector<ElementType> types;
  bool sound = true;
  for (const std::vector<ValueId>* values : {&call.values, &call.invariant}) {
    for (const ValueId value : *values) {
      const Extents* shape = model.shape_of(value.number);
      sound = sound && shape != nullptr;
      // A placeholder keeps the two lists the same length; an unsound request returns below before
      // a body is made from them.
      arguments.push_back(shape != nullptr ? *shape : Extents{});
      types.push_back(model.type_of(value.number).value_or(ElementType::F32));
    }
  }
  for (const ValueSequenceId id : call.iterated) {
    const auto* sequence = model.sequence_of(id.number);
    sound = sound && sequence != nullptr && !sequence->values.empty();
    // `sound` stays false once it is false, so the sequence is dereferenced only when it and
    // everything before it were found. Its front entry gives the shape and type of the argument
    // for every iteration.
    arguments.push_back(sound ? *model.shape_of(sequence->values.front()) : Extents{});
    types.push_back(sound ? *model.type_of(sequence->values.front()) : ElementType::F32);
  }
  // An empty body that yields the request's own ids is enough for a request that cannot be
  // modelled. The check for no carried values also protects yields_for, which takes the front and
  // back of a list of that length.
  if (!sound || call.values.empty()) {
    call.yields = call.values;
    return call;
  }
  ReferenceModel body = ReferenceModel::for_body(std::move(arguments), std::move(types));
  for (std::uint64_t i = random_.below(5); i > 0; --i) {
    // Each call is applied to the scratch model at once, so that later calls can name its result.
    // A refused call stays in the body, and the calls after it are drawn from what the scratch
    // model holds then.
    call.body.push_back(body_operation(body, depth));
    (void)body.apply(call.body.back());
  }
  // Drawn last, so that results of the whole body can be yielded.
  call.yields = yields_for(body, call.values.size());
  return call;
}

// Ids are those of the scratch model, not of the graph around the repeat. At depth 2 the picks
// below 10 fall through to gelu, which then gets 35 in 100 instead of 25.
BuilderCall CallGenerator::body_operation(const ReferenceModel& body, int depth) {
  const std::uint64_t pick = random_.below(100);
  if (pick < 10 && depth < 2) {
    return random_repeat(body, depth + 1);
  }
  const ValueId a = operand(body);
  const Extents* shape = body.shape_of(a.number);
  if (pick < 35) {
    return operation_call(CallKind::Gelu, {a.number});
  }
  if (pick < 60) {
    // Half of the time the second operand is sought among values of the same shape and type, so
    // that many adds are accepted and the body grows.
    const ValueId b = shape != nullptr && random_.percent(50)
                          ? same_shape(body, *shape, a, body.type_of(a.number))
                          : operand(body);
    return operation_call(CallKind::Add, {a.number, b.number});
  }
  if (pick < 75) {
    // The local `shape` hides the member function of that name, hence this->shape().
    return operation_call(CallKind::View, {a.number},
                          shape != nullptr ? reshaped(*shape) : this->shape());
  }
  if (pick < 92) {
    return operation_call(CallKind::Gemm, {a.number, operand(body).number});
  }
  return operation_call(CallKind::FlashAttention, {a.number, a.number, a.number});
}

// Yield i should match carried value i, which is body value i; that argument itself is the
// fallback, so a fitting yield always exists. Three quarters of the draws keep this list, the
// others change one thing about it. `carried` must be at least 1.
std::vector<ValueId> CallGenerator::yields_for(const ReferenceModel& body, std::size_t carried) {
  std::vector<ValueId> yields;
  for (std::uint32_t i = 0; i < carried; ++i) {
    yields.push_back(same_shape(body, *body.shape_of(i), ValueId{i}, body.type_of(i)));
  }
  switch (random_.below(20)) {
    case 0: yields.pop_back(); break;                // too few
    case 1: yields.push_back(operand(body)); break;  // too many
    case 2: yields.back() = unknown(body); break;    // unknown to the body
    case 3: yields.front() = operand(body); break;   // maybe another shape
    case 4:                                          // maybe another type
      // No type is passed here, so a value of the same shape but another type can be chosen.
      yields.front() = same_shape(body, *body.shape_of(0), ValueId{0});
      break;
    default: break;
  }
  return yields;
}

// Needs a non-empty plan_. A slot is an index into planned_values_, in the order the inputs went
// out; a negative slot leaves the operand as the scenario set it. With next_value at 7, two
// accepted inputs record 7 and 8, and slots {-1, 0, 1} then keep the first operand and set the
// others to 7 and 8.
BuilderCall CallGenerator::from_plan(const ReferenceModel& model) {
  Planned planned = std::move(plan_.front());
  plan_.pop_front();
  if (adds_input(planned.call.kind)) {
    // The value it will get if it is accepted; an operation naming a
    // refused input then names a fresh id, which must be refused too.
    planned_values_.push_back(model.next_value());
  }
  for (std::size_t i = 0; i < planned.slots.size(); ++i) {
    if (planned.slots[i] >= 0) {
      planned.call.operands[i] =
          ValueId{planned_values_.at(static_cast<std::size_t>(planned.slots[i]))};
    }
  }
  // These continue after the first three operands: entry 0 fills operands[3] and entry 1
  // operands[4], the last one there is.
  for (std::size_t i = 0; i < planned.more_slots.size(); ++i) {
    if (planned.more_slots[i] >= 0) {
      planned.call.operands[3 + i] =
          ValueId{planned_values_.at(static_cast<std::size_t>(planned.more_slots[i]))};
    }
  }
  // The list must already have an entry at each position that is filled; at() throws otherwise.
  for (std::size_t i = 0; i < planned.value_slots.size(); ++i) {
    if (planned.value_slots[i] >= 0) {
      planned.call.values.at(i) =
          ValueId{planned_values_.at(static_cast<std::size_t>(planned.value_slots[i]))};
    }
  }
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // call would be copied.
  return std::move(planned.call);
}

// Queues one input per shape, then the operation, and hands out the first queued call at once.
// With two inputs the operation is thus the third call the caller sees. `types` needs an entry for
// each shape, as at() throws when one is short.
BuilderCall CallGenerator::plan(const ReferenceModel& model, std::vector<Extents> inputs,
                                std::vector<ElementType> types, Planned operation) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const CallKind kind = random_.percent(50) ? CallKind::HostInput : CallKind::Parameter;
    plan_.push_back(Planned{input_call(kind, name(true), std::move(inputs[i]), types.at(i))});
  }
  plan_.push_back(std::move(operation));
  return from_plan(model);
}

// About a third of the inputs are shaped to broadcast with a value the model holds, and mostly
// share its type, so that later blind calls find operands that go together.
BuilderCall CallGenerator::random_input(const ReferenceModel& model) {
  const CallKind kind = random_.percent(50) ? CallKind::HostInput : CallKind::Parameter;
  // Each draw has a statement of its own, which fixes their order here; C++ leaves the order of
  // evaluating a call's arguments open.
  std::string chosen = name(false);
  const ValueId other = operand(model);
  const Extents* related = model.shape_of(other.number);
  const bool partner = related != nullptr && random_.percent(35);
  Extents extents = partner ? broadcast_partner(*related) : shape();
  const ElementType type = partner ? type_like(model.type_of(other.number)) : element_type(true);
  return input_call(kind, std::move(chosen), std::move(extents), type);
}

// The generator's draws for a row's options: each about the first
// operand's shape when the model knows it, and now and then off the mark,
// so that every check of the kind's rule both passes and fails.
class CallGenerator::RandomOptions final : public OptionSource {
 public:
  // Keeps a reference, so it must not outlive the generator; blind_call makes one for the length
  // of a single draw.
  explicit RandomOptions(CallGenerator& generator) noexcept : generator_(generator) {}

  std::uint8_t byte() override { return static_cast<std::uint8_t>(random().u32() & 0xFFU); }

  // Without a known input, a rank of 0 to 8 is made up.
  std::uint32_t axis(const Extents* input) override {
    return generator_.axis_for(input != nullptr ? input->size() : random().below(9));
  }

  // Starts from a full permutation of the axes, which is what permute takes, and then sometimes
  // shortens or spoils it.
  Extents axes(const Extents* input) override {
    const std::size_t rank = input != nullptr ? input->size() : random().below(5);
    Extents axes = generator_.shuffled_axes(rank);
    if (!axes.empty() && random().percent(35)) {
      // Cutting a shuffled list leaves distinct axes in random order. The new length is 1 up to
      // the full rank, so the cut itself does not empty the list.
      axes.resize(1 + random().below(axes.size()));  // some of them, as a reduction names
    }
    if (random().percent(25)) {
      switch (random().below(3)) {
        case 0:  // an axis named twice
          axes.push_back(axes.empty() ? 0U : axes[random().below(axes.size())]);
          break;
        case 1:  // an axis out of range
          // The rank is the smallest axis that is out of range: 3 for an input with axes 0, 1 and
          // 2.
          axes.push_back(random().percent(70) ? static_cast<std::uint32_t>(rank) : random().u32());
          break;
        default: axes.clear();
      }
    }
    return axes;
  }

  Extents extents() override { return generator_.shape(); }

  // Mostly a shape the input can expand to: {3, 1} may become {2, 3, 5}, with its 1 stretched to 5
  // and a 2 put in front. An unknown input gets any shape.
  Extents target(const Extents* input) override {
    if (input == nullptr || random().percent(30)) {
      return generator_.shape();
    }
    // The input with some of its 1s stretched and a few axes in front.
    Extents target = *input;
    for (std::uint32_t& extent : target) {
      if (extent == 1 && random().percent(50)) {
        extent = generator_.small_extent();
      }
    }
    for (std::uint64_t leading = random().below(3); leading > 0; --leading) {
      target.insert(target.begin(), generator_.small_extent());
    }
    if (random().percent(20)) {
      generator_.mutate(target);
    }
    return target;
  }

  float epsilon() override { return generator_.epsilon(); }

  std::uint32_t bound(std::uint32_t about) override {
    const std::uint64_t pick = random().below(100);
    // Widened to 64 bits before adding 1: at 4294967295 a 32-bit sum would wrap to 0 and leave an
    // empty range. `about` itself can be drawn.
    if (pick < 45) return static_cast<std::uint32_t>(random().below(std::uint64_t{about} + 1));
    if (pick < 65) return about;
    if (pick < 75) return about + 1;  // past it, or 0 past 4294967295
    if (pick < 85) return 0;
    if (pick < 95) return hostile_extents()[random().below(hostile_extents().size())];
    return random().u32();
  }

  std::vector<ValueId> values(const ReferenceModel& model) override {
    std::vector<ValueId> values(random().below(5));
    for (ValueId& value : values) {
      value = generator_.operand(model);
    }
    return values;
  }

  AttentionOptions attention() override { return generator_.attention_options(); }

  ElementType element_type() override { return generator_.element_type(true); }

  NumberArgument number() override { return generator_.number(); }

 private:
  // The generator's own stream, so option draws and the generator's other draws form one sequence
  // that a seed repeats.
  SplitMix64& random() noexcept { return generator_.random_; }

  CallGenerator& generator_;
};

// Draws operands without asking whether they fit together. They are filled in before the options
// because the row's draw reads the call and the model, and so can suit an axis or a target to the
// first operand's shape.
BuilderCall CallGenerator::blind_call(const ReferenceModel& model, CallKind kind) {
  BuilderCall call = operation_call(kind, {});
  for (std::size_t i = 0; i < operand_count(kind); ++i) {
    call.operands[i] = operand(model);
  }
  // ValueShape and Output come before the operation kinds and are complete with their operands.
  if (is_operation_call(kind)) {
    RandomOptions options(*this);
    operation_row(kind).draw(options, call, model);
  }
  return call;
}

BuilderCall CallGenerator::random_view(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::View, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  // A reshaped target mostly keeps the element count, which a view must preserve; the other
  // quarter, and an unknown input, get an unrelated shape.
  call.extents = input != nullptr && random_.percent(75) ? reshaped(*input) : shape();
  return call;
}

// Mostly queues a new input that broadcasts with a known value and then adds the two; otherwise
// both operands are drawn blindly.
BuilderCall CallGenerator::random_add(const ReferenceModel& model) {
  const ValueId known = operand(model);
  const Extents* left = model.shape_of(known.number);
  if (left == nullptr || random_.percent(35)) {
    return blind_call(model, CallKind::Add);
  }
  Planned add{operation_call(CallKind::Add, {})};
  // Decides which side the known value takes. With 1 it is the second operand, and slot 0, the
  // plan's only input, fills the first.
  const std::size_t mine = random_.below(2);
  add.call.operands[mine] = known;
  add.slots[1 - mine] = 0;
  return plan(model, {broadcast_partner(*left)}, types_like(model, known, 1), std::move(add));
}

// Takes a known value as the left matrix and queues a right one built to fit it. Only an operand
// of rank 2 or more has the two matrix axes this needs, and the same check guards batch_of.
BuilderCall CallGenerator::random_gemm(const ReferenceModel& model, bool with_options) {
  const CallKind kind = with_options ? CallKind::GemmWithOptions : CallKind::Gemm;
  const ValueId known = operand(model);
  const Extents* left = model.shape_of(known.number);
  if (left == nullptr || left->size() < 2 || random_.percent(30)) {
    return blind_call(model, kind);
  }
  Planned gemm{operation_call(kind, {}), {-1, 0, -1}};
  if (with_options) {
    gemm.call.gemm = GemmOptions{random_.percent(50), random_.percent(50)};
    // An accumulator: mostly the one the operands' type has, if any.
    if (random_.percent(40)) {
      const ElementType type = model.type_of(known.number).value_or(ElementType::F32);
      const bool small_integer = type == ElementType::I8 || type == ElementType::U8;
      const bool small_float =
          in_group(type, TypeGroup::Float) && type != ElementType::F64 && type != ElementType::F32;
      // For those that take an accumulator: one in four is any type, even one outside the
      // enumeration. The rest are i32 for i8 and u8, f32 for floats other than f32 and f64, and a
      // random type for all others.
      gemm.call.gemm.result = random_.percent(25) ? element_type(true)
                              : small_integer     ? ElementType::I32
                              : small_float       ? ElementType::F32
                                                  : element_type(false);
    }
  }
  gemm.call.operands[0] = known;
  const std::size_t rank = left->size();
  // The extent both matrices must share. For a left of {5, 3, 4} it is 4, or 3 when the left is
  // transposed.
  std::uint32_t inner = (*left)[gemm.call.gemm.transpose_left ? rank - 2 : rank - 1];
  if (random_.percent(8)) {
    ++inner;  // contracted extents that differ
  }
  const std::uint32_t columns = small_extent();
  // Only the batch axes are varied, so the contracted extent stays as chosen. With inner 4 and 6
  // columns the right one ends in {4, 6}, or in {6, 4} when it is transposed.
  Extents right = gemm.call.gemm.transpose_right
                      ? joined(broadcast_partner(batch_of(*left)), {columns, inner})
                      : joined(broadcast_partner(batch_of(*left)), {inner, columns});
  return plan(model, {std::move(right)}, types_like(model, known, 1), std::move(gemm));
}

// Takes a known value as the query and queues a key and a value for it. A query of {2, 7, 16} with
// 5 key rows leads to a key ending in {5, 16} and a value ending in 5 and a width of its own.
BuilderCall CallGenerator::random_attention(const ReferenceModel& model, bool with_options) {
  const CallKind kind =
      with_options ? CallKind::FlashAttentionWithOptions : CallKind::FlashAttention;
  const ValueId known = operand(model);
  const Extents* query = model.shape_of(known.number);
  if (query == nullptr || query->size() < 2 || random_.percent(30)) {
    return blind_call(model, kind);
  }
  Planned attention{operation_call(kind, {}), {-1, 0, 1}};
  attention.call.operands[0] = known;
  if (with_options) {
    attention.call.attention = attention_options();
  }
  const std::uint32_t key_rows = small_extent();
  Extents key_batch = broadcast_partner(batch_of(*query));
  // Made from the key's batch, before that is moved from below. It may not suit the query: with a
  // query batch of 3 and a key batch of 1, the value's can be 5.
  Extents value_batch = broadcast_partner(key_batch);
  Extents key = joined(std::move(key_batch), {key_rows, query->back()});
  Extents value = joined(std::move(value_batch), {key_rows, small_extent()});
  if (random_.percent(8)) {
    ++key.back();  // query and key widths differ
  }
  if (random_.percent(8)) {
    ++value[value.size() - 2];  // key and value rows differ
  }
  return plan(model, {std::move(key), std::move(value)}, types_like(model, known, 2),
              std::move(attention));
}

// Gives an id from unknown 12 times in 100, and whenever the model holds no values.
ValueId CallGenerator::operand(const ReferenceModel& model) {
  const std::uint32_t held = model.next_value() - model.first_value();
  if (held == 0 || random_.percent(12)) {
    return unknown(model);
  }
  // Recent values half of the time: they are the ones scenarios build on.
  const std::uint32_t back = random_.percent(50) ? static_cast<std::uint32_t>(random_.below(4))
                                                 : static_cast<std::uint32_t>(random_.below(held));
  // Clamped so that a step back stays among the held ids: with ids 5 and 6 held and a step of 3,
  // the step becomes 1 and the result is 5.
  return ValueId{model.next_value() - 1 - std::min(back, held - 1)};
}

// Favours the edges of the id range. Near the counter's limit some of these can be ids the model
// does hold, so a caller must not count on a refusal.
ValueId CallGenerator::unknown(const ReferenceModel& model) {
  const std::uint32_t next = model.next_value();
  switch (random_.below(6)) {
    case 0: return ValueId{next};
    // At the limit, adding 1 would wrap to 0, an id that may exist.
    case 1: return ValueId{next < id_limit ? next + 1 : next};
    case 2: return ValueId{id_limit};
    case 3: return ValueId{id_limit - 1};
    case 4: return ValueId{random_.u32()};
    default: return ValueId{model.first_value() > 0 ? model.first_value() - 1 : next};
  }
}

// `mostly_valid` lowers the share of empty names from 6 to 2 in 100. Repeating the last name is
// what brings up duplicates.
std::string CallGenerator::name(bool mostly_valid) {
  const std::uint64_t pick = random_.below(100);
  std::string chosen;
  if (pick < (mostly_valid ? 2U : 6U)) {
    chosen = std::string();
  } else if (pick < 20) {
    chosen = last_name_;
  } else if (pick < 30) {
    const std::uint64_t length = 1 + random_.below(12);
    for (std::uint64_t i = 0; i < length; ++i) {
      // Any byte can appear, zero and invalid UTF-8 included.
      chosen += static_cast<char>(random_.u32() & 0xFFU);
    }
  } else {
    const std::span<const std::string> names = hostile_names();
    chosen = names[random_.below(names.size())];
    // The 70,000-byte name is kept rare: every later call compares it.
    if (chosen.size() > 1000 && !random_.percent(5)) {
      chosen = names[1];
    }
  }
  // An empty name is not remembered, so it does not displace the one that a later draw repeats.
  if (!chosen.empty()) {
    last_name_ = chosen;
  }
  return chosen;
}

// Weighted towards 1, which broadcasts, and the range 2 to 8; the rest are 0, the hostile extents,
// 9 to 128 and any 32-bit number.
std::uint32_t CallGenerator::extent() {
  const std::uint64_t pick = random_.below(100);
  if (pick < 30) return 1;
  if (pick < 38) return 0;
  if (pick < 75) return 2 + static_cast<std::uint32_t>(random_.below(7));
  if (pick < 85) return hostile_extents()[random_.below(hostile_extents().size())];
  if (pick < 92) return 9 + static_cast<std::uint32_t>(random_.below(120));
  return random_.u32();
}

// Stays at 16 or below, so that shapes built for a scenario are seldom refused for their size.
std::uint32_t CallGenerator::small_extent() {
  const std::uint64_t pick = random_.below(100);
  if (pick < 15) return 1;
  if (pick < 20) return 0;
  return 2 + static_cast<std::uint32_t>(random_.below(15));
}

Extents CallGenerator::shape() {
  if (random_.below(1000) == 0) {
    // Rank 10,000: mostly 1s, so that the element count stays in range
    // unless one of the few other extents says otherwise.
    Extents huge(10000, 1U);
    for (std::uint64_t i = random_.below(4); i > 0; --i) {
      huge[random_.below(huge.size())] = extent();
    }
    return huge;
  }
  // Rank 0 to 8; rank 0 is a scalar.
  Extents extents(random_.below(9));
  for (std::uint32_t& e : extents) {
    e = extent();
  }
  return extents;
}

// Applies one to three steps that each keep the element count, and a step that does not suit the
// shape leaves it as it is. Then 15 in 100 results are mutated, which mostly breaks the count.
Extents CallGenerator::reshaped(Extents extents) {
  for (std::uint64_t step = 1 + random_.below(3); step > 0; --step) {
    const std::size_t size = extents.size();
    const std::size_t at = random_.below(size);
    switch (random_.below(6)) {
      case 0:  // permute
        for (std::size_t i = size; i > 1; --i) {
          std::swap(extents[i - 1], extents[random_.below(i)]);
        }
        break;
      case 1:  // merge two neighbours
        if (size >= 2 && at + 1 < size) {
          // Multiplied in 64 bits, where two extents cannot overflow. {2, 3, 4} merged at axis 1
          // gives {2, 12}; a product past 32 bits is not merged.
          const std::uint64_t product = std::uint64_t{extents[at]} * extents[at + 1];
          if (product <= id_limit) {
            extents[at] = static_cast<std::uint32_t>(product);
            extents.erase(extents.begin() + static_cast<std::ptrdiff_t>(at) + 1);
          }
        }
        break;
      case 2:  // split one axis by a small factor
        if (size > 0) {
          for (const std::uint32_t factor : {2U, 3U, 5U, 7U}) {
            // Takes the first factor that divides: 6 becomes {2, 3}. An extent of 0 is divisible
            // by every factor and is left whole.
            if (extents[at] % factor == 0 && extents[at] > 0) {
              extents[at] /= factor;
              extents.insert(extents.begin() + static_cast<std::ptrdiff_t>(at), factor);
              break;
            }
          }
        }
        break;
      case 3:  // a new axis of 1
        // Keeps repeated reshaping from adding axes without end.
        if (size < 12) {
          extents.insert(extents.begin() + static_cast<std::ptrdiff_t>(at), 1U);
        }
        break;
      case 4:  // drop an axis of 1
        if (size > 0 && extents[at] == 1) {
          extents.erase(extents.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      default: {  // flatten
        std::uint64_t count = 1;
        bool fits = true;
        for (const std::uint32_t e : extents) {
          // Once a product overflows, the shape is left alone, even if a later 0 would make the
          // count 0: {65536, 65536, 65536, 65536, 0} is not flattened, while the same extents with
          // the 0 in front become {0}.
          fits = fits && !__builtin_mul_overflow(count, std::uint64_t{e}, &count);
        }
        if (fits && count <= id_limit) {
          extents = {static_cast<std::uint32_t>(count)};
        }
      }
    }
  }
  if (random_.percent(15)) {
    mutate(extents);
  }
  return extents;
}

// Shapes broadcast from their last axis, so setting extents to 1, stretching 1s and dropping
// leading axes keep the pair compatible. Axes put in front after a drop may not: {3, 4} cut to {4}
// and led by a 5 gives {5, 4}.
Extents CallGenerator::broadcast_partner(const Extents& extents) {
  Extents partner = extents;
  for (std::uint32_t& e : partner) {
    if (random_.percent(20)) {
      e = 1;
    } else if (e == 1 && random_.percent(30)) {
      e = small_extent();
    }
  }
  if (random_.percent(20)) {
    // The + 1 lets every axis go, and keeps the range non-empty for a scalar.
    partner.erase(partner.begin(),
                  partner.begin() + static_cast<std::ptrdiff_t>(random_.below(partner.size() + 1)));
  }
  if (random_.percent(20)) {
    for (std::uint64_t i = 1 + random_.below(2); i > 0; --i) {
      partner.insert(partner.begin(), random_.percent(50) ? 1U : small_extent());
    }
  }
  if (random_.percent(10)) {
    mutate(partner);
  }
  return partner;
}

// Changes one axis, or gives a scalar its first. The result can equal the original, as when a 0 is
// set to 0, so a mutated shape is not certain to be refused. Adding 1 to 4294967295 wraps to 0.
void CallGenerator::mutate(Extents& extents) {
  if (extents.empty()) {
    extents.push_back(extent());
    return;
  }
  std::uint32_t& e = extents[random_.below(extents.size())];
  switch (random_.below(3)) {
    case 0: ++e; break;
    case 1: e = 0; break;
    default: e = extent();
  }
}

ElementType CallGenerator::element_type(bool hostile) {
  const std::uint64_t pick = random_.below(1000);
  if (pick < 620) return ElementType::F32;
  if (pick < 700) return ElementType::BF16;
  if (pick < 760) return ElementType::I64;
  if (pick < 800) return ElementType::I32;
  if (pick < 840) return ElementType::Bool;
  if (pick < 860) return ElementType::F16;
  if (pick < 880) return ElementType::I8;
  // Without `hostile` this branch takes every pick from 880 on, so the result stays inside the
  // enumeration; with it, the last 10 in 1000 go outside, from 15 to 255.
  if (pick < 990 || !hostile) {
    return static_cast<ElementType>(random_.below(15));  // any of the fifteen
  }
  return static_cast<ElementType>(15 + random_.below(241));  // outside the enumeration
}

ElementType CallGenerator::type_like(std::optional<ElementType> like) {
  return like && !random_.percent(12) ? *like : element_type(false);
}

std::vector<ElementType> CallGenerator::types_like(const ReferenceModel& model, ValueId value,
                                                   std::size_t count) {
  std::vector<ElementType> types;
  for (std::size_t i = 0; i < count; ++i) {
    // Drawn anew for each input, so that one of two can differ in type while the other still
    // matches.
    types.push_back(type_like(model.type_of(value.number)));
  }
  return types;
}

// Mostly i64 and i32; 15 in 100 are any type, so that indices of an unsuitable type occur as well.
ElementType CallGenerator::index_type() {
  const std::uint64_t pick = random_.below(100);
  if (pick < 65) return ElementType::I64;
  if (pick < 80) return ElementType::I32;
  if (pick < 85) return ElementType::U32;
  return element_type(false);
}

// Plans one input and a repeat that carries it, for a carried value whose type differs between the
// body's argument and its yield.
BuilderCall CallGenerator::repeat_changing_type(const ReferenceModel& model) {
  constexpr std::array types = {ElementType::F32, ElementType::BF16, ElementType::F16,
                                ElementType::I8,  ElementType::U8,   ElementType::F8E5M2,
                                ElementType::I32};
  const ElementType carried = types[random_.below(types.size())];
  const std::uint32_t side = small_extent();
  // Square, so that x @ x has the shape of x and the type alone can change.
  Extents square = {side, side};
  if (random_.percent(40)) {
    square.insert(square.begin(), small_extent());
  }
  // The body: x @ x, its result mostly the accumulator of x's type (i32
  // for the small integers, f32 for the narrow floats), which changes the
  // type unless x is already of it.
  Planned repeat{operation_call(CallKind::Repeat, {})};
  repeat.call.count = 1 + static_cast<std::uint32_t>(random_.below(3));
  // A placeholder that from_plan overwrites through value slot 0; the entry has to exist for that.
  repeat.call.values = {ValueId{}};
  repeat.value_slots = {0};
  BuilderCall gemm = operation_call(CallKind::GemmWithOptions, {0, 0});
  const bool integer =
      carried == ElementType::I8 || carried == ElementType::U8 || carried == ElementType::I32;
  if (random_.percent(80)) {
    gemm.gemm.result = integer ? ElementType::I32 : ElementType::F32;
  }
  repeat.call.body = {std::move(gemm)};
  // In the body, value 0 is the carried argument and value 1 the result of the gemm.
  repeat.call.yields = {ValueId{1}};
  repeat.call.stop_at_refusal = random_.percent(50);
  return plan(model, {std::move(square)}, {carried}, std::move(repeat));
}

AttentionOptions CallGenerator::attention_options() {
  AttentionOptions options;
  options.causal = random_.percent(50);
  const std::uint64_t pick = random_.below(100);
  if (pick < 35) {
    options.scale = AttentionScale::inverse_sqrt_query_width();
  } else if (pick < 65) {
    // A positive normal float: exponent 1 to 254, any fraction.
    const auto exponent = static_cast<std::uint32_t>(1 + random_.below(254));
    // The sign bit stays 0, and leaving out exponents 0 and 255 excludes zero, subnormals,
    // infinities and NaNs. Exponent 127 with fraction 0 gives 0x3F800000, which is 1.0.
    options.scale = AttentionScale::ValueBits{(exponent << 23U) | (random_.u32() & 0x7FFFFFU)};
  } else if (pick < 95) {
    options.scale =
        AttentionScale::ValueBits{hostile_scale_bits()[random_.below(hostile_scale_bits().size())]};
  } else {
    // Any 32 bits at all, so negative scales, infinities and NaNs can turn up.
    options.scale = AttentionScale::ValueBits{random_.u32()};
  }
  return options;
}

}  // namespace graph::model
