// The two passes that group coordinate-sorted records by name.
#include "CoordinateGroups.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "Console.h"
#include "Decimal.h"
#include "OutputFile.h"
#include "ReadPair.h"
#include "Sam.h"
#include "StringHash.h"

namespace quellin {

bool DeclaresCoordinateOrder(std::string_view headerLine) {
  if (headerLine.substr(0, 4) != "@HD\t") return false;
  for (size_t at = headerLine.find("\tSO:"); at != std::string_view::npos;
       at = headerLine.find("\tSO:", at + 1)) {
    std::string_view value = headerLine.substr(at + 4);
    value = value.substr(0, value.find('\t'));
    if (value == "coordinate") return true;
  }
  return false;
}

namespace {

// 96 bits of two independent 64-bit hashes of a read name.
struct NameKey {
  uint64_t High;
  uint32_t Low;
};

NameKey KeyOf(std::string_view name) {
  // FNV-1a for one half, the library hash for the other.
  uint64_t fnv = 1469598103934665603ull;
  for (unsigned char c : name) fnv = (fnv ^ c) * 1099511628211ull;
  const uint64_t other = std::hash<std::string_view>{}(name);
  return {other, static_cast<uint32_t>(fnv ^ (fnv >> 32))};
}

// Per name: how many records it has and whether one of them drops its group.
// Open addressing with linear probing: 16 bytes a name.
class NameTable {
 public:
  struct Slot {
    uint64_t High = 0;
    uint32_t Low = 0;
    uint32_t CountAndVeto = 0;  // records in the low 31 bits, veto in the top bit
  };
  static constexpr uint32_t kVeto = 0x80000000u;

  NameTable() : slots_(1024) {}

  Slot& Find(NameKey key) {
    if (2 * (used_ + 1) > slots_.size() * 3 / 2) Grow();
    return Place(slots_, key);
  }
  const Slot* Lookup(NameKey key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = key.High & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.CountAndVeto == 0) return nullptr;
      if (slot.High == key.High && slot.Low == key.Low) return &slot;
    }
  }

 private:
  Slot& Place(std::vector<Slot>& slots, NameKey key) {
    const size_t mask = slots.size() - 1;
    for (size_t i = key.High & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.CountAndVeto == 0) {
        slot.High = key.High;
        slot.Low = key.Low;
        ++used_;
        return slot;
      }
      if (slot.High == key.High && slot.Low == key.Low) return slot;
    }
  }
  void Grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    used_ = 0;
    for (const Slot& slot : slots_) {
      if (slot.CountAndVeto == 0) continue;
      Place(bigger, {slot.High, slot.Low}).CountAndVeto = slot.CountAndVeto;
    }
    slots_.swap(bigger);
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// The temporary file of the first pass, removed however the run ends.
struct SpoolFile {
  std::string Path;
  ~SpoolFile() {
    if (!Path.empty()) ::unlink(Path.c_str());
  }
  bool Create() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/quellin-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    Path = name.data();
    return true;
  }
};

// One read group of the second pass. Records [0, Size) are the group's; the
// storage of emptied groups is reused, strings and all.
struct Group {
  std::vector<SAMRead_t> Records;
  size_t Size = 0;
  uint32_t Expected = 0;
  bool Judged = false;
  std::string Line;  // its haplotype line once judged; empty: nothing to write
};

// Appends a SAM line up to the end of its eleventh field, and a line end.
void SpoolRecord(std::string_view line, const SamLineView& fields, OutputFile& spool) {
  const char* end = fields.Quality.data() + fields.Quality.size();
  spool.Write(line.substr(0, static_cast<size_t>(end - line.data())));
  spool.Put('\n');
}

}  // namespace

int GroupCoordinateSorted(LineReader& fin, std::string_view firstLine, const Settings& settings,
                          const QuerySites& sites, HaplotypeSink& sink) {
  SpoolFile spoolFile;
  OutputFile spool;
  if (!spoolFile.Create() || !spool.Open(spoolFile.Path)) {
    PrintCannotWrite(spoolFile.Path.empty() ? "in the temporary directory" : spoolFile.Path);
    return 1;
  }

  // First pass: count, mark vetoes, copy the records that may be written.
  NameTable names;
  SamLineView fields;
  std::string_view line = firstLine;
  bool haveLine = true;
  while (haveLine) {
    if (!IsSkippedSamLine(line)) {
      if (!SplitSamLine(line, fields)) {
        PrintShortSamLine(fin.LineNumber());
        return 1;
      }
      NameTable::Slot& slot = names.Find(KeyOf(fields.QName));
      if ((slot.CountAndVeto & ~NameTable::kVeto) == ~NameTable::kVeto) {
        // 2^31 - 1 records of one name: more cannot be counted, so the group
        // can never close; drop it.
        slot.CountAndVeto |= NameTable::kVeto;
      } else {
        ++slot.CountAndVeto;
      }
      if (VetoesRecord(fields.Cigar, DecimalToInt(fields.Flag), fields.Chr,
                       int64_t{DecimalToInt(fields.MapQ)} - 1, settings))
        slot.CountAndVeto |= NameTable::kVeto;
      if (!(slot.CountAndVeto & NameTable::kVeto)) SpoolRecord(line, fields, spool);
    }
    haveLine = fin.NextLine(line);
  }
  if (fin.ReadFailed()) {
    PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  fin.Close();
  if (!spool.Close()) {
    PrintCannotWrite(spoolFile.Path);
    return 1;
  }

  // Second pass: groups close at their last record and are written in the
  // order of their first records.
  LineReader spooled;
  if (!spooled.Open(spoolFile.Path)) {
    PrintReadFailure(spoolFile.Path, spooled.FailureReason());
    return 1;
  }
  std::deque<Group> pending;  // groups in the order of their first records
  uint64_t firstPending = 0;  // sequence number of pending.front()
  std::unordered_map<std::string, uint64_t, StringHash, std::equal_to<>> openGroups;
  std::vector<Group> spare;  // emptied groups, for their storage
  PairScratch scratch;

  auto judge = [&](Group& group) {
    std::string_view haplotype;
    if (EvaluateReadPair(group.Records, group.Size, settings, sites, scratch, haplotype) != 0)
      return 1;
    group.Line.assign(haplotype);
    group.Judged = true;
    return 0;
  };
  auto writeReady = [&] {
    while (!pending.empty() && pending.front().Judged) {
      if (!pending.front().Line.empty()) sink.Write(pending.front().Line);
      spare.push_back(std::move(pending.front()));
      pending.pop_front();
      ++firstPending;
    }
  };

  while (spooled.NextLine(line)) {
    SplitSamLine(line, fields);
    const NameTable::Slot* slot = names.Lookup(KeyOf(fields.QName));
    if (!slot || (slot->CountAndVeto & NameTable::kVeto)) continue;  // copied before its veto
    auto open = openGroups.find(fields.QName);
    uint64_t number;
    if (open == openGroups.end()) {
      number = firstPending + pending.size();
      if (spare.empty()) {
        pending.emplace_back();
      } else {
        pending.push_back(std::move(spare.back()));
        spare.pop_back();
        pending.back().Size = 0;
        pending.back().Line.clear();
        pending.back().Judged = false;
      }
      pending.back().Expected = slot->CountAndVeto;
      open = openGroups.emplace(fields.QName, number).first;
    } else {
      number = open->second;
    }
    Group& group = pending[number - firstPending];
    if (group.Records.size() <= group.Size) group.Records.resize(group.Size + 1);
    ReadSAMInto(line, group.Records[group.Size++]);
    if (group.Size < group.Expected) continue;
    openGroups.erase(open);
    if (judge(group) != 0) return 1;
    writeReady();
  }
  if (spooled.ReadFailed()) {
    PrintReadFailure(spoolFile.Path, spooled.FailureReason());
    return 1;
  }
  // Groups still open (only possible when two names share a hash) are judged
  // with the records they have.
  for (Group& group : pending) {
    if (!group.Judged && judge(group) != 0) return 1;
  }
  writeReady();
  return 0;
}

}  // namespace quellin
