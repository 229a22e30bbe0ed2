// The two passes that group coordinate-sorted records by name.
#include "CoordinateGroups.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ReadGroup.h"
#include "common/BinaryReader.h"
#include "common/Console.h"
#include "common/OutputFile.h"
#include "common/Sam.h"
#include "common/StringHash.h"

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

// The temporary file of the first pass. It is unlinked as soon as it is
// open, so that nothing of it outlives the run however the run ends (a
// SIGTERM from a batch system, a SIGKILL, a crash): it is written through
// one descriptor and read back through another.
struct SpoolFile {
  int WriteFd = -1;
  int ReadFd = -1;
  ~SpoolFile() {
    if (WriteFd >= 0) ::close(WriteFd);
    if (ReadFd >= 0) ::close(ReadFd);
  }
  bool Create() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/quellin-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    WriteFd = ::mkstemp(name.data());
    if (WriteFd < 0) return false;
    ReadFd = ::open(name.data(), O_RDONLY | O_CLOEXEC);
    ::unlink(name.data());
    return ReadFd >= 0;
  }
};

// One read group of the second pass: what its records [0, Size) show. The
// storage of judged groups is reused.
struct Group {
  std::vector<RecordSites> Records;
  size_t Size = 0;
  uint32_t Expected = 0;
  uint64_t Sequence = 0;  // the group's place in the order of first records
};

// The spool holds, per record that may be written, only what its group's
// line needs: its name, whether its CIGAR fits its SEQ, and its bases at
// the sites. Little for a record, so the spool stays far below the input.
void SpoolRecord(std::string_view name, const RecordSites& sites, common::OutputFile& spool) {
  const uint32_t nameLength = static_cast<uint32_t>(name.size());
  const uint8_t cigarError = sites.CigarError ? 1 : 0;
  const uint32_t bases = static_cast<uint32_t>(sites.Bases.size());
  spool.Write({reinterpret_cast<const char*>(&nameLength), sizeof nameLength});
  spool.Write(name);
  spool.Put(static_cast<char>(cigarError));
  spool.Write({reinterpret_cast<const char*>(&bases), sizeof bases});
  for (const RecordSites::Base& base : sites.Bases) {
    spool.Write({reinterpret_cast<const char*>(&base.Column), sizeof base.Column});
    spool.Put(base.Letter);
  }
}

// Reads one record of the spool back; false at its end.
bool ReadSpooled(common::BinaryReader& in, std::string& name, RecordSites& sites) {
  uint32_t nameLength, bases;
  uint8_t cigarError;
  if (!in.Read(&nameLength, sizeof nameLength)) return false;
  name.resize(nameLength);
  if (!in.Read(name.data(), nameLength) || !in.Read(&cigarError, 1) ||
      !in.Read(&bases, sizeof bases))
    return false;
  sites.CigarError = cigarError != 0;
  sites.Bases.resize(bases);
  for (RecordSites::Base& base : sites.Bases)
    if (!in.Read(&base.Column, sizeof base.Column) || !in.Read(&base.Letter, 1)) return false;
  return true;
}

}  // namespace

int GroupCoordinateSorted(common::AlignmentInput& fin, const Settings& settings,
                          const QuerySites& sites, HaplotypeSink& sink) {
  SpoolFile spoolFile;
  common::OutputFile spool;
  if (!spoolFile.Create() || !spool.OpenDescriptor(std::exchange(spoolFile.WriteFd, -1), false)) {
    common::PrintCannotWrite("in the temporary directory");
    return 1;
  }

  // First pass: count, mark vetoes, and copy what the records that may be
  // written show at the sites.
  NameTable names;
  common::SAMRead_t read;
  RecordSites shown;
  std::vector<common::CigarOp> ops;
  for (int got; (got = common::NextSAMRead(fin, read)) != 0;) {
    if (got < 0) {
      common::PrintShortSamLine(fin.LineNumber());
      return 1;
    }
    NameTable::Slot& slot = names.Find(KeyOf(read.QName));
    if ((slot.CountAndVeto & ~NameTable::kVeto) == ~NameTable::kVeto) {
      // 2^31 - 1 records of one name: more cannot be counted, so the group
      // can never close; drop it.
      slot.CountAndVeto |= NameTable::kVeto;
    } else {
      ++slot.CountAndVeto;
    }
    if (VetoesGroup(read, settings)) slot.CountAndVeto |= NameTable::kVeto;
    if (!(slot.CountAndVeto & NameTable::kVeto)) {
      WalkRecord(read, settings, sites, ops, shown);
      SpoolRecord(read.QName, shown, spool);
    }
  }
  if (fin.ReadFailed()) {
    common::PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  fin.Close();
  if (!spool.Close()) {
    common::PrintCannotWrite("in the temporary directory");
    return 1;
  }

  // Second pass: a group is judged at its last record and its line written
  // at once, so only the groups still waiting for a record are held.
  ::lseek(spoolFile.ReadFd, 0, SEEK_SET);
  common::BinaryReader spooled(spoolFile.ReadFd);
  std::vector<Group> groups;  // open groups, and emptied ones for their storage
  std::vector<size_t> spare;  // the emptied ones
  std::unordered_map<std::string, size_t, common::StringHash, std::equal_to<>> openGroups;
  uint64_t started = 0;
  PairScratch scratch;
  std::string name;

  auto judge = [&](Group& group) {
    std::string_view haplotype;
    if (JudgeGroup(group.Records.data(), group.Size, sites, scratch, haplotype) != 0) {
      common::PrintCigarError();
      return 1;
    }
    if (!haplotype.empty()) sink.Write(haplotype);
    return 0;
  };

  while (ReadSpooled(spooled, name, shown)) {
    const NameTable::Slot* slot = names.Lookup(KeyOf(name));
    if (!slot || (slot->CountAndVeto & NameTable::kVeto)) continue;  // copied before its veto
    auto open = openGroups.find(name);
    if (open == openGroups.end()) {
      size_t index;
      if (spare.empty()) {
        index = groups.size();
        groups.emplace_back();
      } else {
        index = spare.back();
        spare.pop_back();
      }
      Group& fresh = groups[index];
      fresh.Size = 0;
      fresh.Expected = slot->CountAndVeto;
      fresh.Sequence = started++;
      open = openGroups.emplace(name, index).first;
    }
    const size_t index = open->second;
    Group& group = groups[index];
    if (group.Records.size() <= group.Size) group.Records.resize(group.Size + 1);
    std::swap(group.Records[group.Size++], shown);
    if (group.Size < group.Expected) continue;
    openGroups.erase(open);
    if (judge(group) != 0) return 1;
    spare.push_back(index);
  }
  if (spooled.Partial()) {
    common::PrintReadFailure("the temporary file", "cut short");
    return 1;
  }
  // Groups still open (only possible when two names share a hash) are judged
  // with the records they have, in the order of their first records.
  std::vector<size_t> left;
  for (const auto& [key, index] : openGroups) left.push_back(index);
  std::sort(left.begin(), left.end(),
            [&](size_t a, size_t b) { return groups[a].Sequence < groups[b].Sequence; });
  for (size_t index : left)
    if (judge(groups[index]) != 0) return 1;
  return 0;
}

}  // namespace quellin
