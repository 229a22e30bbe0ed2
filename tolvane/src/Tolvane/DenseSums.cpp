// Dense sums: the runs counted as they are read, many bases at a time.
#include "DenseSums.h"

#include <algorithm>
#include <bit>

#include "BaseStepsAvx2.h"
#include "NarrowCodes.h"
#include "common/StoreMemory.h"

namespace tolvane {

namespace {
// The loop of SumShownBases for one form of base (kLetters: SAM letters;
// else a record's 4-bit codes), built for each instruction set it runs on.
template <bool kLetters>
[[gnu::always_inline]] inline bool SumShownLoop(
    const uint8_t* __restrict bases, const uint8_t* __restrict qualities, uint8_t offset,
    const uint8_t* __restrict expected, size_t n, int threshold, uint32_t firstReadPosition,
    uint32_t* __restrict count, uint32_t* __restrict quality, uint32_t* __restrict readPosition,
    uint8_t* __restrict others) {
  const int8_t countedAbove = static_cast<int8_t>(threshold + 33);  // threshold is 0 to 40
  const int8_t narrowUpTo = static_cast<int8_t>(kNarrowMaxQuality + 33);
  uint8_t any = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t c = bases[k];
    uint8_t slot;
    uint8_t letter;  // a letter counted: A, C, G, T or N
    if constexpr (kLetters) {
      // The slots of A, C, G and T are their letters' bits 1 and 2 (A 0,
      // C 1, G 2, T 3); N's slot, 4, is never a position's expected slot.
      const uint8_t acgt = AcgtMask(c);
      const uint8_t bits = LetterSlot(c);
      slot = static_cast<uint8_t>((acgt & bits) | (~acgt & 4));
      letter = acgt | ByteMask(c == 'N');
    } else {
      // The codes of A, C, G and T are 1, 2, 4 and 8, whose halves less
      // their eighths are their slots; N's is 15.
      const uint8_t acgt =
          ByteMask(c == 1) | ByteMask(c == 2) | ByteMask(c == 4) | ByteMask(c == 8);
      const uint8_t bits = static_cast<uint8_t>((c >> 1) - (c >> 3));
      slot = static_cast<uint8_t>((acgt & bits) | (~acgt & 4));
      letter = acgt | ByteMask(c == 15);
    }
    const int8_t q = static_cast<int8_t>(static_cast<uint8_t>(qualities[k] + offset));
    const uint8_t counted = letter & ByteMask(q > countedAbove);
    const uint8_t shows = counted & ByteMask(q <= narrowUpTo) & ByteMask(slot == expected[k]);
    const uint32_t added = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(shows)));
    count[k] += added & 1;
    quality[k] += static_cast<uint32_t>(q - 33) & added;
    readPosition[k] += (firstReadPosition + static_cast<uint32_t>(k)) & added;
    const uint8_t other = counted & static_cast<uint8_t>(~shows) & 1;
    others[k] = other;
    any |= other;
  }
  return any != 0;
}

[[gnu::always_inline]] inline bool SumShownForms(
    const RunBases& run, const uint8_t* __restrict expected, size_t n, int threshold,
    uint32_t firstReadPosition, uint32_t* __restrict count, uint32_t* __restrict quality,
    uint32_t* __restrict readPosition, uint8_t* __restrict others) {
  return run.Letters ? SumShownLoop<true>(run.Bases, run.Qualities, run.QualityOffset, expected, n,
                                          threshold, firstReadPosition, count, quality,
                                          readPosition, others)
                     : SumShownLoop<false>(run.Bases, run.Qualities, run.QualityOffset, expected, n,
                                           threshold, firstReadPosition, count, quality,
                                           readPosition, others);
}

using SumShownFunction = bool (*)(const RunBases&, const uint8_t*, size_t, int, uint32_t, uint32_t*,
                                  uint32_t*, uint32_t*, uint8_t*);

}  // namespace

bool SumShownBasesPortable(const RunBases& run, const uint8_t* __restrict expected, size_t n,
                           int threshold, uint32_t firstReadPosition, uint32_t* __restrict count,
                           uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                           uint8_t* __restrict others) {
  return SumShownForms(run, expected, n, threshold, firstReadPosition, count, quality, readPosition,
                       others);
}

namespace {

// With AVX2, 32 bases a step in vector code written out (BaseStepsAvx2.h):
// the compiler's own vectors of the loop above widened every lane to 64
// bits for the read position and left a run's last bases (a sixth of a
// 150-base run) to a scalar tail. Shorter runs take the loop above.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] bool SumShownAvx2(const RunBases& run, const uint8_t* __restrict expected,
                                          size_t n, int threshold, uint32_t firstReadPosition,
                                          uint32_t* __restrict count, uint32_t* __restrict quality,
                                          uint32_t* __restrict readPosition,
                                          uint8_t* __restrict others) {
  if (n < 32)
    return SumShownForms(run, expected, n, threshold, firstReadPosition, count, quality,
                         readPosition, others);
  const __m256i letterOf = CountedBases(run.Letters);
  const __m256i slotOf = BaseSlots(run.Letters);
  const __m256i offset = _mm256_set1_epi8(static_cast<char>(run.QualityOffset));
  const __m256i countedAbove = _mm256_set1_epi8(static_cast<char>(threshold + 33));
  const __m256i narrowAbove = _mm256_set1_epi8(static_cast<char>(kNarrowMaxQuality + 33));
  __m256i any = _mm256_setzero_si256();
  for (size_t k = 0; k < n; k += 32) {
    const __m256i adds = StepLanes(k, n);
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.Bases + k));
    const __m256i letter = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(letterOf, c), c);
    const __m256i slot = _mm256_shuffle_epi8(slotOf, c);
    const __m256i q = _mm256_add_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.Qualities + k)), offset);
    // Signed comparisons, as the loop above makes them.
    const __m256i counted = _mm256_and_si256(letter, _mm256_cmpgt_epi8(q, countedAbove));
    const __m256i expects =
        _mm256_cmpeq_epi8(slot, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(expected + k)));
    const __m256i shows =
        _mm256_andnot_si256(_mm256_cmpgt_epi8(q, narrowAbove), _mm256_and_si256(counted, expects));
    const __m256i other =
        _mm256_and_si256(_mm256_andnot_si256(shows, counted), _mm256_set1_epi8(1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(others + k), other);
    any = _mm256_or_si256(any, other);
    const __m256i added = _mm256_and_si256(shows, adds);
    AddShownStep(added, _mm256_and_si256(added, _mm256_sub_epi8(q, _mm256_set1_epi8(33))),
                 firstReadPosition + static_cast<uint32_t>(k), count + k, quality + k,
                 readPosition + k);
  }
  return !_mm256_testz_si256(any, any);
}

SumShownFunction ChooseSumShown() {
  return __builtin_cpu_supports("avx2") ? SumShownAvx2 : SumShownBasesPortable;
}
#else
SumShownFunction ChooseSumShown() { return SumShownBasesPortable; }
#endif

}  // namespace

bool SumShownBases(const RunBases& run, const uint8_t* __restrict expected, size_t n, int threshold,
                   uint32_t firstReadPosition, uint32_t* __restrict count,
                   uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                   uint8_t* __restrict others) {
  static const SumShownFunction chosen = ChooseSumShown();
  return chosen(run, expected, n, threshold, firstReadPosition, count, quality, readPosition,
                others);
}

bool DenseSums::KeepsEveryWindow(const PositionTally& tally) {
  size_t positions = 0;
  for (const ReferenceCounts& counts : tally.References) positions += counts.size();
  return positions * sizeof(PositionCounts) < RunArena::kLargeStoreBytes;
}

DenseSums::DenseSums(PositionTally& tally, const ExpectedSlots& expected, size_t windowsKept)
    : tally_(tally), expected_(expected) {
  others_.reserve(kOthersKept);
  for (size_t r = 0; r < tally.References.size(); ++r) {
    const size_t size = tally.References[r].size();
    auto addWindows = [&](bool reverse) {
      for (size_t first = 0; first < size; first += kWindowPositions)
        windows_.push_back(
            {static_cast<uint32_t>(r), reverse, first, std::min(kWindowPositions, size - first)});
    };
    firstWindow_.push_back(windows_.size());
    addWindows(false);
    firstReverseWindow_.push_back(tally.References[r].HasExtras() ? windows_.size()
                                                                  : firstWindow_.back());
    if (tally.References[r].HasExtras()) addWindows(true);
  }
  // Sums of each window's own size, or of full windows for the few kept.
  std::vector<size_t> sizes;
  if (windowsKept >= windows_.size()) {
    for (const Window& window : windows_) sizes.push_back(window.Size);
  } else {
    sizes.assign(windowsKept, kWindowPositions);
  }
  size_t positions = 0;
  for (size_t size : sizes) positions += size;
  memoryBytes_ = 3 * positions * sizeof(uint32_t);
  memory_ = static_cast<uint32_t*>(common::AllocateStore(memoryBytes_));
  if (!memory_) return;
  uint32_t* at = memory_;
  for (size_t size : sizes) {
    Sums sums{at, at + size, at + 2 * size, size};
    sums_.push_back(sums);
    at += 3 * size;
  }
}

DenseSums::~DenseSums() { common::FreeStore(memory_, memoryBytes_); }

void DenseSums::Count(size_t reference, const TextSlots& bases, int64_t from, int64_t to,
                      int64_t shift, int threshold, bool reverse) {
  const RunBases run{reinterpret_cast<const uint8_t*>(bases.Seq.data()) + from,
                     reinterpret_cast<const uint8_t*>(bases.Qual.data()) + from, 0, true};
  SumRun(reference, bases, run, from, to, shift, threshold, reverse);
}

void DenseSums::Count(size_t reference, const PackedSlots& bases, int64_t from, int64_t to,
                      int64_t shift, int threshold, bool reverse) {
  // The codes of the bytes that hold the run's bases, two a byte, the first
  // in the high bits: a loop the compiler unpacks many bytes at a time.
  const size_t firstByte = static_cast<size_t>(from) / 2;
  const size_t endByte = (static_cast<size_t>(to) + 1) / 2;
  if (codes_.size() < 2 * (endByte - firstByte)) codes_.resize(2 * (endByte - firstByte));
  uint8_t* __restrict codes = codes_.data();
  const uint8_t* __restrict seq = bases.Seq + firstByte;
  for (size_t b = 0; b < endByte - firstByte; ++b) {
    codes[2 * b] = static_cast<uint8_t>(seq[b] >> 4);
    codes[2 * b + 1] = static_cast<uint8_t>(seq[b] & 15);
  }
  const RunBases run{codes_.data() + (from & 1), bases.Qual + from, 33, false};
  SumRun(reference, bases, run, from, to, shift, threshold, reverse);
}

DenseSums::Sums* DenseSums::SumsFor(size_t w) {
  Window& window = windows_[w];
  if (window.Sums < 0) {
    // Every window's own sums, or the ones taken longest ago (free ones
    // first), unless a recent run used them: reads in coordinate order
    // leave windows behind for good, reads out of order would add a
    // window's sums to the store again and again.
    const size_t taken = sums_.size() == windows_.size() ? w : nextVictim_;
    Sums& sums = sums_[taken];
    // Written once a page before the walk reads them: a page first read
    // maps the zero page, and the write after it copies that page and, with
    // other threads running, stops every core to flush its TLB.
    if (sums.Window == SIZE_MAX) {
      common::TouchStore(sums.Count, 3 * sums.Positions * sizeof(uint32_t), 1);
    } else {
      if (runs_ - sums.LastRun < kRecentRuns) return nullptr;
      AddSums(sums);
      windows_[sums.Window].Sums = -1;
    }
    nextVictim_ = (taken + 1) % sums_.size();
    sums.Window = w;
    window.Sums = static_cast<int64_t>(taken);
    if (!window.Touched) {
      int base;
      PositionCounts* strand = tally_.References[window.Reference].StrandData(window.Reverse, base);
      common::TouchStore(strand + window.First, window.Size * sizeof(PositionCounts), 1);
      window.Touched = true;
    }
  }
  Sums& sums = sums_[static_cast<size_t>(window.Sums)];
  sums.LastRun = runs_;
  return &sums;
}

template <typename Bases>
void DenseSums::SumRun(size_t reference, const Bases& bases, const RunBases& run, int64_t from,
                       int64_t to, int64_t shift, int threshold, bool reverse) {
  ReferenceCounts& counts = tally_.References[reference];
  int base;
  PositionCounts* strand = counts.StrandData(reverse, base);
  const uint64_t amount = RunBound(to);
  if (amount > UINT32_MAX) {  // past what a sum holds
    CountRun(counts, strand, base, bases, from, to, shift, threshold);
    return;
  }
  // The sums are added with tests, the bases kept plainly while their
  // stripe has room: the bound covers those, and the plain additions of
  // runs counted directly.
  (void)counts.TakeHeadroom(static_cast<size_t>(from + shift), static_cast<size_t>(to + shift),
                            amount);
  if (taken_ + amount > UINT32_MAX) Flush();
  taken_ += amount;
  ++runs_;
  const int64_t runFrom = from;
  while (from < to) {
    const size_t first = static_cast<size_t>(from + shift);
    const size_t w =
        (reverse ? firstReverseWindow_ : firstWindow_)[reference] + (first >> kWindowShift);
    const Window& window = windows_[w];
    const int64_t end = std::min(to, static_cast<int64_t>(window.First + window.Size) - shift);
    Sums* sums = SumsFor(w);
    if (!sums) {
      CountRun(counts, strand, base, bases, from, end, shift, threshold);
      from = end;
      continue;
    }
    const size_t n = static_cast<size_t>(end - from);
    const size_t offset = first - window.First;
    for (size_t b = offset >> kBlockShift; b <= (offset + n - 1) >> kBlockShift; ++b)
      sums->Dirty |= uint64_t{1} << b;
    if (marks_.size() < n + kMarkPadding) marks_.resize(n + kMarkPadding);
    const RunBases piece{run.Bases + (from - runFrom), run.Qualities + (from - runFrom),
                         run.QualityOffset, run.Letters};
    if (SumShownBases(piece, expected_.Of(reference) + first, n, threshold,
                      static_cast<uint32_t>(from + 1), sums->Count + offset, sums->Quality + offset,
                      sums->ReadPosition + offset, marks_.data())) {
      ForEachMarked(marks_.data(), n, [&](size_t k) {
        const int64_t i = from + static_cast<int64_t>(k);
        others_.push_back({static_cast<uint32_t>(reference),
                           static_cast<uint8_t>(bases.Slot(static_cast<size_t>(i))),
                           static_cast<uint8_t>(bases.Quality(static_cast<size_t>(i))), reverse,
                           static_cast<uint32_t>(i + 1), first + k});
      });
      if (others_.size() >= kOthersKept) AddOthers();
    }
    from = end;
  }
}

void DenseSums::AddSums(Sums& sums) {
  const Window& window = windows_[sums.Window];
  ReferenceCounts& counts = tally_.References[window.Reference];
  int base;
  PositionCounts* strand = counts.StrandData(window.Reverse, base);
  const uint8_t* expected = expected_.Of(window.Reference) + window.First;
  for (uint64_t dirty = sums.Dirty; dirty != 0; dirty &= dirty - 1) {
    const size_t block = static_cast<size_t>(std::countr_zero(dirty));
    const size_t from = block << kBlockShift;
    const size_t to = std::min(window.Size, from + (size_t{1} << kBlockShift));
    for (size_t k = from; k < to; ++k) {
      if (sums.Count[k] == 0) continue;
      AddSlotSums(counts, strand, base, window.First + k, expected[k], sums.Count[k],
                  sums.Quality[k], sums.ReadPosition[k]);
      sums.Count[k] = sums.Quality[k] = sums.ReadPosition[k] = 0;
    }
  }
  sums.Dirty = 0;
}

void DenseSums::AddOthers() {
  constexpr size_t kAhead = 24;
  const size_t n = others_.size();
  for (size_t k = 0; k < n; ++k) {
    int base;
    if (k + kAhead < n) {
      // A position's counters mostly straddle two cache lines.
      const Other& ahead = others_[k + kAhead];
      const char* at = reinterpret_cast<const char*>(
          &tally_.References[ahead.Reference].StrandData(ahead.Reverse, base)[ahead.Pos]);
      __builtin_prefetch(at, 1);
      __builtin_prefetch(at + sizeof(PositionCounts) - 1, 1);
    }
    const Other& other = others_[k];
    ReferenceCounts& counts = tally_.References[other.Reference];
    PositionCounts& at = counts.StrandData(other.Reverse, base)[other.Pos];
    const int slot = other.Slot;
    if (counts.HasRoom(other.Pos)) {  // no counter of its stripe can wrap
      ++at.Count[slot];
      if (slot == kSlotN) continue;
      at.TotalQuality[slot] += other.Quality;
      at.TotalReadPosition[slot] += other.ReadPosition;
      continue;
    }
    counts.Add(other.Pos, base + kCountCounter + slot, at.Count[slot], 1u);
    if (slot == kSlotN) continue;
    counts.Add(other.Pos, base + kQualityCounter + slot, at.TotalQuality[slot],
               static_cast<uint32_t>(other.Quality));
    counts.Add(other.Pos, base + kReadPositionCounter + slot, at.TotalReadPosition[slot],
               other.ReadPosition);
  }
  others_.clear();
}

void DenseSums::Flush() {
  AddOthers();
  for (Sums& sums : sums_)
    if (sums.Window != SIZE_MAX) AddSums(sums);
  taken_ = 0;
}

}  // namespace tolvane
