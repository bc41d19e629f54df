/*
 * Turns one pre-split word into vocabulary ids with one of four models (WordPiece, BPE, Unigram or
 * word-level), chosen by the alternative held in Model. tokenize_word is the entry point. It
 * dispatches through a visitor, and for BPE and Unigram it first checks an optional WordCache
 * keyed by the word text, filling it on a miss. Each tokenizer appends to the caller's ids vector
 * and returns a message only when it needs an unknown token that is missing. WordPiece reads
 * continuations and longest_token_bytes, which build_continuation_index must fill from the
 * vocabulary beforehand.
 */
#include <cstdio>
#include <limits>
#include <queue>

#include "ml/tokenizer/components.h"

namespace kestrimund::tokenizer {

namespace {

// Steps back from end to the lead byte of the UTF-8 sequence that ends there, skipping 10xxxxxx
// continuation bytes but never going below floor. For "aé" (bytes 61 C3 A9) with end 3 and floor 0
// it returns 1.
std::size_t previous_code_point_start(std::string_view text, std::size_t end, std::size_t floor) {
  std::size_t at = end - 1;
  while (at > floor && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Formats a byte as the spelling byte fallback looks up, e.g. 0x0A gives "<0x0A>". The eight-byte
// buffer holds the six characters and the terminator.
std::string byte_token(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "<0x%02X>", byte);
  return buffer;
}

// ------------------------------------------------------------------ WordPiece

std::optional<std::string> tokenize_word_piece(const WordPieceModel& model, std::string_view word,
                                               std::vector<uint32_t>& ids) {
  // On error the message is passed up; on success ids gains only the unknown id.
  auto push_unknown = [&]() -> std::optional<std::string> {
    const auto unk_id = model.vocab.find(model.unk_token);
    if (!unk_id) return "WordPiece: the unknown token '" + model.unk_token + "' is not in the vocabulary";
    ids.push_back(*unk_id);
    return std::nullopt;
  };
  // Words over the limit, counted in code points rather than bytes, become a single unknown id
  // without any matching.
  if (unicode::count_code_points(word) > model.max_input_chars_per_word) return push_unknown();
  // Remembered so that a failed word can roll back the pieces it already pushed.
  const std::size_t first_new = ids.size();
  std::size_t start = 0;
  while (start < word.size()) {
    // Greedy longest match first, never longer than the longest token;
    // continuation chunks carry the prefix.
    std::size_t end = word.size();
    // Capping the candidate at longest_token_bytes skips lookups that cannot match. The cut is
    // then moved back to a lead byte so the candidate never ends inside a character. With start 0,
    // a limit of 4 and "unaffable", the first candidate is "unaf".
    if (end - start > model.longest_token_bytes) {
      end = start + model.longest_token_bytes;
      while (end > start && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
    }
    std::optional<uint32_t> found;
    // Pieces after the first search continuations, whose keys are tokens with the prefix already
    // removed, so the bare substring is looked up.
    const Vocabulary& candidates = start == 0 ? model.vocab : model.continuations;
    while (start < end) {
      found = candidates.find(word.substr(start, end - start));
      if (found) break;
      // Shrinks by one whole character per try. When end reaches start the loop exits with found
      // empty.
      end = previous_code_point_start(word, end, start);
    }
    if (!found) {
      // One unmatchable stretch makes the whole word unknown.
      ids.resize(first_new);
      return push_unknown();
    }
    ids.push_back(*found);
    // The next piece begins right after the matched one.
    start = end;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------------ BPE

struct BpeSymbol {
  // Symbols form a doubly linked list over the vector by index, so merges relink neighbours
  // without erasing elements. prev and next are -1 at the ends.
  uint32_t id = 0;
  int prev = -1;
  int next = -1;
  std::size_t length = 0;  // bytes of the word covered; 0 once merged away
};

// A candidate merge of the symbol at position with its right neighbour, queued with that merge's
// rank and result id.
struct PendingMerge {
  std::size_t position = 0;
  uint32_t rank = 0;
  uint32_t merged_id = 0;
};

// priority_queue puts on top the element that compares greatest, so returning a > b pops the
// lowest rank first and, among equal ranks, the leftmost position. Rank 3 at position 2 pops
// before rank 3 at position 5.
struct LowerPriority {
  bool operator()(const PendingMerge& a, const PendingMerge& b) const {
    if (a.rank != b.rank) return a.rank > b.rank;
    return a.position > b.position;
  }
};

// Packs the pair into one map key with left in the high 32 bits: left 1 and right 2 give
// 0x0000000100000002.
uint64_t pair_key(uint32_t left, uint32_t right) { return static_cast<uint64_t>(left) << 32 | right; }

// Appends a symbol and links it after the current last one, so symbols are chained in the order
// they are added.
void add_symbol(std::vector<BpeSymbol>& symbols, uint32_t id, std::size_t length) {
  BpeSymbol symbol{id, -1, -1, length};
  if (!symbols.empty()) {
    symbols.back().next = static_cast<int>(symbols.size());
    symbol.prev = static_cast<int>(symbols.size()) - 1;
  }
  symbols.push_back(symbol);
}

// Keeps applying the lowest-ranked merge available anywhere in the word until no adjacent live
// pair has a merge.
void merge_all(const BpeModel& model, std::vector<BpeSymbol>& symbols) {
  std::priority_queue<PendingMerge, std::vector<PendingMerge>, LowerPriority> queue;
  auto find_merge = [&](uint32_t left, uint32_t right) -> const BpeMerge* {
    const auto it = model.merges.find(pair_key(left, right));
    return it == model.merges.end() ? nullptr : &it->second;
  };
  // Seeds the queue with every adjacent pair present before any merging.
  for (std::size_t i = 0; i + 1 < symbols.size(); ++i)
    if (const BpeMerge* merge = find_merge(symbols[i].id, symbols[i + 1].id))
      queue.push({i, merge->rank, merge->merged_id});

  while (!queue.empty()) {
    const PendingMerge top = queue.top();
    queue.pop();
    BpeSymbol& current = symbols[top.position];
    // Skips symbols already absorbed into a left neighbour and symbols with nothing to their
    // right.
    if (current.length == 0 || current.next == -1) continue;
    const auto next_position = static_cast<std::size_t>(current.next);
    const BpeSymbol right = symbols[next_position];
    // Entries go stale when a neighbour was merged since they were queued.
    const BpeMerge* still_valid = find_merge(current.id, right.id);
    // An entry is stale if the pair now at that position no longer yields the same merged id.
    if (still_valid == nullptr || still_valid->merged_id != top.merged_id) continue;

    // The left symbol takes over the pair. The right one is marked dead by zero length and
    // unlinked from its right neighbour.
    current.id = top.merged_id;
    current.length += right.length;
    current.next = right.next;
    symbols[next_position].length = 0;
    if (right.next > -1 && static_cast<std::size_t>(right.next) < symbols.size())
      symbols[static_cast<std::size_t>(right.next)].prev = static_cast<int>(top.position);

    // The merged symbol may now merge with either neighbour, so both new pairs are queued. Older
    // entries for those positions are filtered by the staleness check.
    if (current.prev >= 0) {
      const auto prev_position = static_cast<std::size_t>(current.prev);
      if (const BpeMerge* merge = find_merge(symbols[prev_position].id, current.id))
        queue.push({prev_position, merge->rank, merge->merged_id});
    }
    if (current.next >= 0 && static_cast<std::size_t>(current.next) < symbols.size()) {
      if (const BpeMerge* merge = find_merge(current.id, symbols[static_cast<std::size_t>(current.next)].id))
        queue.push({top.position, merge->rank, merge->merged_id});
    }
  }
}

std::optional<std::string> tokenize_bpe(const BpeModel& model, std::string_view word, std::vector<uint32_t>& ids) {
  // An empty word adds nothing.
  if (word.empty()) return std::nullopt;
  // With ignore_merges, a word found whole in the vocabulary becomes one id and is not split.
  if (model.ignore_merges) {
    if (const auto id = model.vocab.find(word)) {
      ids.push_back(*id);
      return std::nullopt;
    }
  }
  std::vector<BpeSymbol> symbols;
  symbols.reserve(word.size());
  // Unknown characters wait here so that neighbours can fuse into one.
  bool has_pending_unknown = false;
  uint32_t pending_unknown_id = 0;
  std::size_t pending_unknown_length = 0;
  std::string key;
  for (std::size_t i = 0; i < word.size();) {
    // Takes one UTF-8 character, clipped to the end of the word if the lead byte promises more
    // bytes than remain.
    const std::size_t length = std::min(unicode::sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
    const bool is_first = i == 0;
    const bool is_last = i + length == word.size();
    key.clear();
    // Keys decorate characters after the first with the continuing prefix and the final character
    // with the end-of-word suffix. With prefix "##" and suffix "</w>", the second of two
    // characters "b" is looked up as "##b</w>".
    if (!is_first && model.continuing_subword_prefix) key.append(*model.continuing_subword_prefix);
    key.append(word.substr(i, length));
    if (is_last && model.end_of_word_suffix) key.append(*model.end_of_word_suffix);
    i += length;

    if (const auto id = model.vocab.find(key)) {
      // A pending unknown is emitted before the known symbol so it keeps its place.
      if (has_pending_unknown) {
        add_symbol(symbols, pending_unknown_id, pending_unknown_length);
        has_pending_unknown = false;
      }
      add_symbol(symbols, *id, length);
      continue;
    }
    // Byte fallback is all or nothing. If any byte of the key lacks a byte token, none are used
    // and the character goes on to unknown handling.
    if (model.byte_fallback) {
      std::vector<uint32_t> byte_ids;
      for (char ch : key) {
        const auto id = model.vocab.find(byte_token(static_cast<unsigned char>(ch)));
        if (!id) break;
        byte_ids.push_back(*id);
      }
      if (byte_ids.size() == key.size()) {
        for (uint32_t id : byte_ids) add_symbol(symbols, id, 1);
        continue;
      }
    }
    if (model.unk_token) {
      const auto unk_id = model.vocab.find(*model.unk_token);
      if (!unk_id) return "BPE: the unknown token '" + *model.unk_token + "' is not in the vocabulary";
      // With fuse_unk, consecutive unknown characters extend one pending symbol. Otherwise the
      // previous pending symbol is emitted and a new one starts.
      if (has_pending_unknown && model.fuse_unk) {
        pending_unknown_length += length;
      } else {
        if (has_pending_unknown) add_symbol(symbols, pending_unknown_id, pending_unknown_length);
        has_pending_unknown = true;
        pending_unknown_id = *unk_id;
        pending_unknown_length = length;
      }
    }
    // Without an unknown token, characters outside the vocabulary vanish.
  }
  // A trailing pending unknown is emitted before merging.
  if (has_pending_unknown) add_symbol(symbols, pending_unknown_id, pending_unknown_length);
  merge_all(model, symbols);
  // Dead symbols, which have zero length, are skipped, and the live ones stay in word order.
  for (const BpeSymbol& symbol : symbols)
    if (symbol.length != 0) ids.push_back(symbol.id);
  return std::nullopt;
}

// -------------------------------------------------------------------- Unigram

std::optional<std::string> tokenize_unigram(const UnigramModel& model, std::string_view sentence,
                                            std::vector<uint32_t>& ids) {
  // An empty sentence adds nothing.
  if (sentence.empty()) return std::nullopt;
  // best[i] holds the highest-scoring segmentation of the first i bytes, the id of its last piece
  // and the byte where that piece starts.
  struct BestPath {
    uint32_t id = 0;
    double score = 0.0;
    std::size_t starts_at = std::numeric_limits<std::size_t>::max();  // max: not reached yet
    bool reached() const { return starts_at != std::numeric_limits<std::size_t>::max(); }
  };
  constexpr double kUnknownPenalty = 10.0;
  // Unknown characters score below the lowest vocabulary piece: min_score -12.5 gives -22.5.
  const double unknown_score = model.min_score - kUnknownPenalty;
  const std::size_t size = sentence.size();
  // One slot per byte boundary. best[0] keeps score 0 and is where every path starts.
  std::vector<BestPath> best(size + 1);

  // Only character starts are expanded. Slots inside a character, filled by pieces ending
  // mid-character, are never used as starts or reached on the way back.
  for (std::size_t start = 0; start < size;) {
    const double score_so_far = best[start].score;
    const std::size_t char_length = std::min(unicode::sequence_length(static_cast<unsigned char>(sentence[start])), size - start);
    bool has_single_character = false;
    // Piece lengths are capped by max_token_bytes and by the bytes left.
    const std::size_t longest = std::min(model.max_token_bytes, size - start);
    for (std::size_t length = 1; length <= longest; ++length) {
      const auto id = model.vocab.find(sentence.substr(start, length));
      if (!id) continue;
      BestPath& target = best[start + length];
      const double candidate = model.scores[*id] + score_so_far;
      // The strict comparison keeps the first path found when two scores tie.
      if (!target.reached() || candidate > target.score) {
        target = {*id, candidate, start};
      }
      // Records whether some piece covers exactly the current character.
      if (length == char_length) has_single_character = true;
    }
    // Without such a piece the character gets the unknown id, even when longer pieces starting
    // here matched. A missing unk_id is an error.
    if (!has_single_character) {
      if (!model.unk_id) return std::string("Unigram: a character is not in the vocabulary and the model has no unk_id");
      BestPath& target = best[start + char_length];
      const double candidate = unknown_score + score_so_far;
      if (!target.reached() || candidate > target.score) target = {*model.unk_id, candidate, start};
    }
    start += char_length;
  }

  // Walk back from the end; neighbouring unknown stretches fuse into one.
  std::vector<std::string_view> chunks;
  std::size_t fused_begin = 0;
  std::size_t fused_end = 0;
  bool fusing = false;
  // Follows starts_at from size back to 0, so chunks are collected in reverse order.
  for (std::size_t end = size; end > 0;) {
    const BestPath& node = best[end];
    const std::size_t start = node.starts_at;
    // A run of unknown nodes collapses into one chunk, from the earliest start to the end of the
    // latest node.
    if (model.fuse_unk && model.unk_id && node.id == *model.unk_id) {
      if (!fusing) fused_end = end;
      fusing = true;
      fused_begin = start;
    } else {
      if (fusing) chunks.push_back(sentence.substr(fused_begin, fused_end - fused_begin));
      fusing = false;
      chunks.push_back(sentence.substr(start, end - start));
    }
    end = start;
  }
  if (fusing) chunks.push_back(sentence.substr(fused_begin, fused_end - fused_begin));

  // Chunks are read back in forward order and each is looked up again by its text, so a fused
  // unknown stretch that spells a vocabulary token gets that token's id.
  for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
    if (const auto id = model.vocab.find(*it)) {
      ids.push_back(*id);
      continue;
    }
    // Byte fallback again covers the whole chunk or nothing before the unknown id is used.
    if (model.byte_fallback) {
      std::vector<uint32_t> byte_ids;
      for (char ch : *it) {
        const auto id = model.vocab.find(byte_token(static_cast<unsigned char>(ch)));
        if (!id) break;
        byte_ids.push_back(*id);
      }
      if (byte_ids.size() == it->size()) {
        ids.insert(ids.end(), byte_ids.begin(), byte_ids.end());
        continue;
      }
    }
    if (!model.unk_id) return std::string("Unigram: a character is not in the vocabulary and the model has no unk_id");
    ids.push_back(*model.unk_id);
  }
  return std::nullopt;
}

// Looks up the whole word. Anything missing becomes the unknown token, which must itself be in the
// vocabulary.
std::optional<std::string> tokenize_word_level(const WordLevelModel& model, std::string_view word,
                                               std::vector<uint32_t>& ids) {
  if (const auto id = model.vocab.find(word)) {
    ids.push_back(*id);
    return std::nullopt;
  }
  const auto unk_id = model.vocab.find(model.unk_token);
  if (!unk_id) return "WordLevel: the unknown token '" + model.unk_token + "' is not in the vocabulary";
  ids.push_back(*unk_id);
  return std::nullopt;
}

}  // namespace

// Rebuilds the WordPiece lookup state from scratch. longest_token_bytes is the longest token in
// the whole vocabulary, prefixed ones included. continuations maps each prefixed token, minus its
// prefix, to its id. With an empty prefix every token lands in continuations.
void build_continuation_index(WordPieceModel& model) {
  model.continuations = Vocabulary();
  model.longest_token_bytes = 0;
  const std::string& prefix = model.continuing_subword_prefix;
  for (const auto& [token, id] : model.vocab.entries()) {
    model.longest_token_bytes = std::max(model.longest_token_bytes, token.size());
    if (token.starts_with(prefix)) model.continuations.add(token.substr(prefix.size()), id);
  }
}

const Vocabulary& model_vocabulary(const Model& model) {
  // Each model alternative has a vocab member, so one generic lambda serves all four.
  return std::visit([](const auto& m) -> const Vocabulary& { return m.vocab; }, model);
}

std::optional<std::string> tokenize_word(const Model& model, std::string_view word, std::vector<uint32_t>& ids,
                                         WordCache* cache) {
  // WordPiece and WordLevel are cheaper than a cache lookup.
  const bool cacheable = cache != nullptr && (std::holds_alternative<BpeModel>(model) || std::holds_alternative<UnigramModel>(model));
  if (cacheable) {
    if (const std::vector<uint32_t>* cached = cache->find(word)) {
      ids.insert(ids.end(), cached->begin(), cached->end());
      return std::nullopt;
    }
    std::vector<uint32_t> word_ids;
    // The recursive call passes no cache, so it runs the model directly. An error returns before
    // anything is appended or cached, leaving ids unchanged.
    if (auto error = tokenize_word(model, word, word_ids, nullptr)) return error;
    ids.insert(ids.end(), word_ids.begin(), word_ids.end());
    cache->insert(word, std::move(word_ids));
    return std::nullopt;
  }
  struct Visitor {
    std::string_view word;
    std::vector<uint32_t>& ids;
    std::optional<std::string> operator()(const WordPieceModel& m) const { return tokenize_word_piece(m, word, ids); }
    std::optional<std::string> operator()(const BpeModel& m) const { return tokenize_bpe(m, word, ids); }
    std::optional<std::string> operator()(const UnigramModel& m) const { return tokenize_unigram(m, word, ids); }
    std::optional<std::string> operator()(const WordLevelModel& m) const { return tokenize_word_level(m, word, ids); }
  };
  return std::visit(Visitor{word, ids}, model);
}

}  // namespace kestrimund::tokenizer
