// The MERVICK values of VCF records, and the codons that one haplotype's
// variants change together.
#include "AlleleValues.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "common/ByteTable.h"

namespace mervick {

namespace {
// The characters an INFO value cannot hold in a gene name (and NUL, as
// strchr found it).
constexpr auto kSeparator = common::MakeByteTable<bool>([](unsigned char c) {
  return c == 0 ||
         std::string_view(",;=|& \t").find(static_cast<char>(c)) != std::string_view::npos;
});

// Appends a gene name as an INFO value may hold it: separators become '_'.
void AppendGene(std::string_view gene, std::string& value) {
  for (char c : gene) value += kSeparator[static_cast<unsigned char>(c)] ? '_' : c;
}

// Appends one call's six columns joined by '|', and inside a gene its
// consequence as the seventh.
void AppendCall(const VariantCall& call, std::string& value) {
  AppendGene(call.Gene, value);
  // The numbers and amino acids in one piece, without a string for each.
  char columns[96];
  char* p = columns;
  *p++ = '|';
  p = std::to_chars(p, p + 24, call.Codon + 1).ptr;
  *p++ = '|';
  *p++ = call.RefAA;
  *p++ = '|';
  *p++ = call.AltAA;
  *p++ = '|';
  p = std::to_chars(p, p + 24, call.Syn).ptr;
  *p++ = '|';
  p = std::to_chars(p, p + 24, call.FourfoldSyn).ptr;
  value.append(columns, p);
  if (const char* consequence = ConsequenceOf(call)) {
    value += '|';
    value += consequence;
  }
}

bool IsBase(char c) { return std::string_view("ACGTNacgtn").find(c) != std::string_view::npos; }

// An allele of bases alone (no symbolic <...>, no * or .).
bool IsSequenceAllele(std::string_view allele) {
  return !allele.empty() && std::all_of(allele.begin(), allele.end(), IsBase);
}

// The entry of an indel or multi-base substitution: in each gene that holds
// its first changed base, that gene, the base's codon and the consequence of
// the change in length; "." outside every gene.
void AppendIndelValue(std::string_view chr, int64_t pos, std::string_view ref, std::string_view alt,
                      const Settings& settings, Annotator& annotator, std::string& value) {
  size_t same = 0;  // the bases REF and ALT share at their start (VCF's anchor)
  while (same < ref.size() && same < alt.size() && (ref[same] | 0x20) == (alt[same] | 0x20)) ++same;
  // An insertion changes no base of REF: it stands at the base before it.
  const int64_t first =
      pos + static_cast<int64_t>(same < ref.size() || same == 0 ? same : same - 1);
  const int64_t change = static_cast<int64_t>(alt.size()) - static_cast<int64_t>(ref.size());
  std::vector<VariantCall>& calls = annotator.Calls;
  annotator.LocateOnly = true;
  // Only genes and codons are looked for: the reference is not checked, and
  // a gene whose blocks cannot place the base keeps the call it got so far.
  (void)AnnotateVariant(chr, first, 'N', 'N', settings, annotator, calls);
  annotator.LocateOnly = false;
  if (calls.size() == 1 && calls.front().Gene == "none") {
    value += '.';
    return;
  }
  for (size_t c = 0; c < calls.size(); ++c) {
    const VariantCall& call = calls[c];
    if (c > 0) value += '&';
    AppendGene(call.Gene, value);
    value += '|';
    value += std::to_string(call.Codon + 1);
    value += "|.|.|.|.|";
    if (!call.InCodingPart) {
      value += "intron_variant";
    } else if (call.Codon == -1) {
      value += "incomplete_terminal_codon_variant";
    } else if (change % 3 != 0) {
      value += "frameshift_variant";
    } else {
      value += change > 0   ? "inframe_insertion"
               : change < 0 ? "inframe_deletion"
                            : "protein_altering_variant";
    }
  }
}

// The substitutions that haplotype `h` carries in the codon of `call`,
// other than record `self`'s: their places in the codon and bases on the
// gene's strand.
std::vector<std::pair<int64_t, char>> CodonMates(const std::vector<PendingRecord>& records,
                                                 size_t self, size_t h, const VariantCall& call) {
  std::vector<std::pair<int64_t, char>> mates;
  for (size_t r = 0; r < records.size(); ++r) {
    const PendingRecord& other = records[r];
    if (r == self || h >= other.Haplotypes.size() || other.Chr != records[self].Chr) continue;
    const int allele = other.Haplotypes[h];
    if (allele < 1 || static_cast<size_t>(allele) > other.Calls.size()) continue;
    for (const VariantCall& mate : other.Calls[static_cast<size_t>(allele - 1)])
      if (mate.GeneRecord == call.GeneRecord && mate.Codon == call.Codon && mate.Codon >= 0 &&
          mate.CodonIntPos != call.CodonIntPos)
        mates.emplace_back(mate.CodonIntPos, mate.AltCodonBase);
  }
  return mates;
}
}  // namespace

bool IsSubstitution(std::string_view ref, std::string_view alt) {
  return ref.size() == 1 && alt.size() == 1 && IsBase(ref[0]) && IsBase(alt[0]);
}

void PhasedAlleles(std::string_view genotype, std::vector<int>& alleles) {
  alleles.clear();
  if (genotype.find('/') != std::string_view::npos) return;  // unphased
  for (size_t start = 0; start <= genotype.size();) {
    size_t end = genotype.find('|', start);
    if (end == std::string_view::npos) end = genotype.size();
    const std::string_view part = genotype.substr(start, end - start);
    int allele = -1;
    if (!part.empty() && part != ".") {
      allele = 0;
      for (char c : part) {
        if (c < '0' || c > '9' || allele > 100000) {
          alleles.clear();
          return;
        }
        allele = allele * 10 + (c - '0');
      }
    }
    alleles.push_back(allele);
    start = end + 1;
  }
}

int CallRecord(PendingRecord& record, const Settings& settings, Annotator& annotator) {
  // Emptied rather than made anew: a record reused keeps its lists' room.
  record.Calls.resize(record.Alts.size());
  for (std::vector<VariantCall>& calls : record.Calls) calls.clear();
  record.Reach = record.Pos;
  for (size_t a = 0; a < record.Alts.size(); ++a) {
    if (!IsSubstitution(record.Ref, record.Alts[a])) continue;
    const AnnotationResult result =
        AnnotateVariant(record.Chr, record.Pos, record.Alts[a][0], record.Ref[0], settings,
                        annotator, annotator.Calls);
    if (result != AnnotationResult::Ok) {
      PrintAnnotationStop(result, record.Pos);
      return 1;
    }
    record.Calls[a].assign(annotator.Calls.begin(), annotator.Calls.end());
    for (const VariantCall& call : record.Calls[a])
      for (int64_t chrPos : call.CodonChrPos) record.Reach = std::max(record.Reach, chrPos);
  }
  return 0;
}

void MakeValues(std::vector<PendingRecord>& records, const Settings& settings,
                Annotator& annotator) {
  for (size_t r = 0; r < records.size(); ++r) {
    PendingRecord& record = records[r];
    std::string& value = record.Value;
    value.clear();
    for (size_t a = 0; a < record.Alts.size(); ++a) {
      if (a > 0) value += ',';
      const std::string& alt = record.Alts[a];
      if (!IsSubstitution(record.Ref, alt)) {
        if (IsSequenceAllele(record.Ref) && IsSequenceAllele(alt) &&
            record.Ref.size() + alt.size() > 2) {
          AppendIndelValue(record.Chr, record.Pos, record.Ref, alt, settings, annotator, value);
        } else {
          value += '.';
        }
        continue;
      }
      const std::vector<VariantCall>* calls = &record.Calls[a];
      // The haplotype of this allele with the most substitutions beside it
      // in its codons (the first on a tie); none when it stands alone.
      size_t best = record.Haplotypes.size();
      size_t bestMates = 0;
      for (size_t h = 0; h < record.Haplotypes.size(); ++h) {
        if (record.Haplotypes[h] != static_cast<int>(a + 1)) continue;
        size_t mates = 0;
        for (const VariantCall& call : *calls)
          if (call.Codon >= 0) mates += CodonMates(records, r, h, call).size();
        if (mates > bestMates) {
          best = h;
          bestMates = mates;
        }
      }
      if (best < record.Haplotypes.size()) {
        // The calls as that haplotype changes their codons, in a copy: the
        // record's own calls stay for the records after it.
        annotator.CodonCalls = *calls;
        for (VariantCall& call : annotator.CodonCalls)
          if (call.Codon >= 0 && call.GeneRecord)
            ApplyCodonChanges(annotator, call, CodonMates(records, r, best, call));
        calls = &annotator.CodonCalls;
      }
      for (size_t c = 0; c < calls->size(); ++c) {
        if (c > 0) value += '&';
        AppendCall((*calls)[c], value);
      }
    }
  }
}

}  // namespace mervick
