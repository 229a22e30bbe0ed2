// Splitting SAM lines and parsing CIGAR strings.
#include "common/Sam.h"

#include <cstring>
#include <iterator>

#include "common/ByteTable.h"
#include "common/Decimal.h"
#include "common/Fields.h"

namespace common {

// Cuts a SAM line into views of its first eleven fields and turns CIGAR text into a list of
// operations. ReadSAMInto splits first, then converts the numbers and copies the text, so its
// record outlives the line while bare views do not. ExpandedLength and CountSoftClips work on the
// list that ParseCigar fills, counting read bases by operation.
bool SplitSamFields(std::string_view line, std::string_view* const (&slots)[kSamFields]) {
  // QNAME to TLEN are short, SEQ and QUAL long: memchr's call pays only there.
  constexpr size_t kShortFields = 9;
  const char* p = line.data();
  const char* end = p + line.size();
  for (size_t field = 0; field < std::size(slots); ++field) {
    while (p < end && *p == '\t') ++p;
    // Tabs at the end of the line leave no field behind them, so a line that ends in an empty QUAL
    // is refused.
    if (p == end) return false;
    const char* fieldEnd;
    if (field < kShortFields) {
      fieldEnd = FindByteNear(p, end, '\t');
    } else {
      const void* hit = std::memchr(p, '\t', static_cast<size_t>(end - p));
      fieldEnd = hit ? static_cast<const char*>(hit) : end;
    }
    *slots[field] = std::string_view(p, static_cast<size_t>(fieldEnd - p));
    p = fieldEnd;
  }
  return true;
}

bool SplitSamLine(std::string_view line, SamLineView& view) {
  return SplitSamFields(
      line, {&view.QName, &view.Flag, &view.Chr, &view.Pos, &view.MapQ, &view.Cigar, &view.RNext,
             &view.PNext, &view.TLen, &view.Seq, &view.Quality});
}

bool ReadSAMInto(std::string_view line, SAMRead_t& read) {
  SamLineView view;
  if (!SplitSamLine(line, view)) return false;
  read.QName.assign(view.QName);
  read.Flag = DecimalToInt(view.Flag);
  read.Chr.assign(view.Chr);
  read.Pos = int64_t{DecimalToInt(view.Pos)} - 1;
  read.MapQ = int64_t{DecimalToInt(view.MapQ)} - 1;
  read.Cigar.assign(view.Cigar);
  read.TLen = DecimalToInt(view.TLen);
  read.Seq.assign(view.Seq);
  read.Quality.assign(view.Quality);
  return true;
}

namespace {
constexpr auto kIsOperation = MakeByteTable<bool>([](unsigned char c) {
  return std::string_view("MIDNSHP=X").find(static_cast<char>(c)) != std::string_view::npos;
});
}  // namespace

void ParseCigar(std::string_view cigar, std::vector<CigarOp>& ops) {
  ops.clear();
  size_t countStart = 0;
  for (size_t i = 0; i < cigar.size(); ++i) {
    char c = cigar[i];
    if (!kIsOperation[static_cast<unsigned char>(c)]) continue;
    // In "3S10M" the S at index 1 takes "3" and the M at index 4 takes "10". Digits after the last
    // letter are dropped, and "*" gives no operations.
    int32_t count = FieldToInt(cigar.substr(countStart, i - countStart));
    ops.push_back({c, count < 0 ? 0 : count});
    countStart = i + 1;
  }
}

int64_t ExpandedLength(const std::vector<CigarOp>& ops) {
  int64_t length = 0;
  for (const CigarOp& op : ops)
    if (ConsumesRead(op.Op)) length += op.Length;
  return length;
}

// Hard clips and zero counts are passed over at both ends: 5H3S10M2S gives Left 3 and Right 2,
// while 5S alone gives 5 and 5.
SoftClips CountSoftClips(const std::vector<CigarOp>& ops) {
  SoftClips clips;
  size_t first = 0;
  for (; first < ops.size(); ++first) {
    const CigarOp& op = ops[first];
    if (!ConsumesRead(op.Op) || op.Length == 0) continue;
    if (op.Op != 'S') break;
    clips.Left += op.Length;
  }
  if (first == ops.size()) {
    // Soft clips only: both clips cover the whole expansion.
    clips.Right = clips.Left;
    return clips;
  }
  // The operation at `first` is no soft clip, so this walk stops there at the latest and counts no
  // left clip again.
  for (size_t i = ops.size(); i-- > first;) {
    const CigarOp& op = ops[i];
    if (!ConsumesRead(op.Op) || op.Length == 0) continue;
    if (op.Op != 'S') break;
    clips.Right += op.Length;
  }
  return clips;
}

}  // namespace common
