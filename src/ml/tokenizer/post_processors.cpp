/*
 * Computes how many special-token ids a post-processor adds to one sequence and performs that
 * wrapping, both by std::visit over the PostProcessor variant. Truncation calls added_token_count
 * to leave room before wrap_with_special_tokens runs, so the two functions must agree for each
 * alternative. A sequence recurses into its steps in order, feeding each step's output to the
 * next.
 */
#include "ml/tokenizer/components.h"

namespace kestrimund::tokenizer {

std::size_t added_token_count(const PostProcessor& processor) {
  struct Visitor {
    std::size_t operator()(const TemplateProcessor& processor) const {
      std::size_t count = 0;
      for (const TemplateItem& item : processor.single) {
        // Sequence slots add no special tokens; a special-token item counts only when its name is
        // in special_tokens, and then adds the length of its id list.
        if (item.sequence) continue;
        const auto it = processor.special_tokens.find(item.special_token);
        if (it != processor.special_tokens.end()) count += it->second.size();
      }
      return count;
    }
    std::size_t operator()(const BertProcessor&) const { return 2; }
    std::size_t operator()(const RobertaProcessor&) const { return 2; }
    std::size_t operator()(const ByteLevelProcessor&) const { return 0; }
    std::size_t operator()(const PostProcessorSequence& sequence) const {
      std::size_t count = 0;
      for (const PostProcessor& step : sequence.steps) count += added_token_count(step);
      return count;
    }
  };
  return std::visit(Visitor{}, processor);
}

std::vector<uint32_t> wrap_with_special_tokens(const PostProcessor& processor, std::vector<uint32_t> ids) {
  struct Visitor {
    // Bound to the caller's by-value vector, so the ByteLevel and sequence cases can move it out
    // instead of copying it.
    std::vector<uint32_t>& ids;
    std::vector<uint32_t> operator()(const TemplateProcessor& processor) const {
      std::vector<uint32_t> out;
      out.reserve(ids.size() + 4);
      for (const TemplateItem& item : processor.single) {
        if (item.sequence) {
          // A single sequence only fills the $A slot.
          if (*item.sequence == 0) out.insert(out.end(), ids.begin(), ids.end());
          continue;
        }
        const auto it = processor.special_tokens.find(item.special_token);
        // A special-token name missing from special_tokens is skipped, as in the count above, so
        // both functions agree.
        if (it != processor.special_tokens.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
      return out;
    }
    std::vector<uint32_t> wrap(uint32_t cls_id, uint32_t sep_id) const {
      std::vector<uint32_t> out;
      out.reserve(ids.size() + 2);
      out.push_back(cls_id);
      out.insert(out.end(), ids.begin(), ids.end());
      out.push_back(sep_id);
      return out;
    }
    std::vector<uint32_t> operator()(const BertProcessor& bert) const { return wrap(bert.cls_id, bert.sep_id); }
    std::vector<uint32_t> operator()(const RobertaProcessor& roberta) const { return wrap(roberta.cls_id, roberta.sep_id); }
    std::vector<uint32_t> operator()(const ByteLevelProcessor&) const { return std::move(ids); }
    std::vector<uint32_t> operator()(const PostProcessorSequence& sequence) const {
      // Each step consumes the previous step's output, so a sequence of Bert then ByteLevel turns
      // [7, 8] into [cls, 7, 8, sep].
      std::vector<uint32_t> current = std::move(ids);
      for (const PostProcessor& step : sequence.steps) current = wrap_with_special_tokens(step, std::move(current));
      return current;
    }
  };
  return std::visit(Visitor{ids}, processor);
}

}  // namespace kestrimund::tokenizer
