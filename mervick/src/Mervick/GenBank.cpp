// Reading the CDS genes and the sequences of GenBank flat files.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Features.h"
#include "GeneticCode.h"
#include "common/Decimal.h"

namespace mervick {

namespace {
// The whitespace-separated word `index` of a line.
std::string_view Word(std::string_view line, size_t index) {
  size_t at = 0;
  for (size_t k = 0;; ++k) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t end = line.find_first_of(" \t", at);
    const std::string_view word = line.substr(at, end == std::string_view::npos ? end : end - at);
    if (k == index || word.empty()) return word;
    at = end == std::string_view::npos ? line.size() : end;
  }
}

// A location such as complement(join(<1..100,200..>300)): its parts in
// transcript order, with their strand and partial ends.
struct LocationPart {
  int64_t Start = 0;  // 0-based
  int64_t End = 0;    // exclusive
  bool Minus = false;
  bool LowPartial = false;   // "<" before the start
  bool HighPartial = false;  // ">" before the end
};

struct LocationParser {
  std::string_view Text;
  size_t At = 0;
  bool Remote = false;  // a part of another record (ACCESSION:range)

  bool Eat(std::string_view word) {
    if (Text.substr(At, word.size()) != word) return false;
    At += word.size();
    return true;
  }
  bool Number(int64_t& value) {
    const size_t start = At;
    value = 0;
    while (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At])) &&
           At - start < 10)
      value = value * 10 + (Text[At++] - '0');
    return At > start && value >= 1 && value <= INT32_MAX;
  }
  // A list of locations inside join( ) or order( ), then ")".
  bool List(std::vector<LocationPart>& parts) {
    do {
      if (!Location(parts)) return false;
    } while (Eat(","));
    return Eat(")");
  }
  bool Location(std::vector<LocationPart>& parts) {
    if (Eat("complement(")) {
      std::vector<LocationPart> inner;
      if (!Location(inner) || !Eat(")")) return false;
      for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
        it->Minus = !it->Minus;
        parts.push_back(*it);
      }
      return true;
    }
    if (Eat("join(") || Eat("order(")) return List(parts);
    // A part of another record: its accession, a colon, its range.
    const size_t colon = Text.find(':', At);
    const size_t stop = Text.find_first_of(",()", At);
    if (colon != std::string_view::npos && colon < stop) {
      Remote = true;
      At = colon + 1;
    }
    LocationPart part;
    int64_t first, last;
    part.LowPartial = Eat("<");
    if (!Number(first)) return false;
    last = first;
    if (Eat("..")) {
      part.HighPartial = Eat(">");
      if (!Number(last) || last < first) return false;
    } else if (Eat(">")) {  // a single base whose end is partial
      part.HighPartial = true;
    }
    part.Start = first - 1;
    part.End = last;
    parts.push_back(part);
    return true;
  }
};

// What a GenBank record has told so far.
struct Record {
  std::string Locus, Accession, Version;
  int64_t Length = -1;  // from the LOCUS line
  std::string Name() const {
    return !Version.empty() ? Version : !Accession.empty() ? Accession : Locus;
  }
};

// One feature being read: its key, location text and qualifiers.
struct FeatureText {
  std::string Key, Location;
  std::vector<std::pair<std::string, std::string>> Qualifiers;
  uint64_t Line = 0;
  bool InQualifiers = false;
  const std::string* Value(std::string_view name) const {
    for (const auto& [key, value] : Qualifiers)
      if (key == name) return &value;
    return nullptr;
  }
};

// The gene of a finished CDS feature, or nothing (a pseudogene, a part of
// another record, parts on both strands). Returns 1 after an error.
int TakeCds(const FeatureText& feature, const Record& record, std::string_view file,
            std::vector<Annotation_t>* genes) {
  if (feature.Value("pseudo") || feature.Value("pseudogene")) return 0;
  std::string location;
  for (char c : feature.Location)
    if (c != ' ') location += c;
  LocationParser parser{location};
  std::vector<LocationPart> parts;
  if (!parser.Location(parts) || parser.At != location.size()) {
    PrintFeatureError(file, feature.Line, "cannot read the CDS location " + location);
    return 1;
  }
  if (parser.Remote) return 0;
  for (const LocationPart& part : parts)
    if (part.Minus != parts.front().Minus) return 0;  // trans-spliced over both strands
  CdsFeature cds;
  cds.Chr = record.Name();
  cds.MinusStrand = parts.front().Minus;
  cds.Line = feature.Line;
  for (const LocationPart& part : parts) {
    if (record.Length >= 0 && part.End > record.Length) {
      PrintFeatureError(file, feature.Line,
                        "the CDS part " + std::to_string(part.Start + 1) + ".." +
                            std::to_string(part.End) + " lies outside " + cds.Chr + " (" +
                            std::to_string(record.Length) + " bases)");
      return 1;
    }
    cds.Parts.push_back({part.Start, part.End});
  }
  cds.FivePrimePartial = cds.MinusStrand ? parts.front().HighPartial : parts.front().LowPartial;
  const std::string* gene = feature.Value("gene");
  const std::string* locusTag = feature.Value("locus_tag");
  const std::string* proteinId = feature.Value("protein_id");
  cds.Name = gene ? *gene : locusTag ? *locusTag : proteinId ? *proteinId : "CDS";
  if (const std::string* codonStart = feature.Value("codon_start")) {
    if (*codonStart != "1" && *codonStart != "2" && *codonStart != "3") {
      PrintFeatureError(file, feature.Line, "cannot read /codon_start=" + *codonStart);
      return 1;
    }
    cds.Phase = (*codonStart)[0] - '1';
  }
  if (const std::string* table = feature.Value("transl_table")) {
    cds.Table = common::DecimalToInt(*table);
    if (!FindGeneticCode(cds.Table)) {
      PrintFeatureError(file, feature.Line, "unknown translation table " + *table);
      return 1;
    }
  }
  genes->push_back(ToAnnotation(cds));
  return 0;
}

// Walks the lines of a GenBank file: each record's header lines, features
// and sequence. `onFeature` gets every finished feature, `onBase` the
// letters of the ORIGIN sections, `onRecordEnd` each record's end.
template <typename OnFeature, typename OnSequenceLine, typename OnRecordEnd>
int WalkGenBank(common::LineReader& reader, Record& record, OnFeature&& onFeature,
                OnSequenceLine&& onSequenceLine, OnRecordEnd&& onRecordEnd) {
  enum class Section { Header, Features, Origin } section = Section::Header;
  FeatureText feature;
  auto finish = [&]() {
    int status = 0;
    if (!feature.Key.empty()) status = onFeature(feature, record);
    feature = FeatureText{};
    return status;
  };
  std::string_view line;
  bool open = false;
  while (reader.NextLine(line)) {
    if (line.substr(0, 2) == "//") {
      if (finish() != 0) return 1;
      if (open && onRecordEnd(record) != 0) return 1;
      record = Record{};
      section = Section::Header;
      open = false;
      continue;
    }
    if (IsGenBankStart(line)) {
      record = Record{};
      record.Locus.assign(Word(line, 1));
      const std::string_view length = Word(line, 2);
      if (Word(line, 3) == "bp" && !length.empty()) record.Length = common::DecimalToInt(length);
      section = Section::Header;
      open = true;
      continue;
    }
    const bool topLevel = !line.empty() && line[0] != ' ';
    if (topLevel) {
      if (finish() != 0) return 1;
      if (line.substr(0, 9) == "ACCESSION") record.Accession.assign(Word(line, 1));
      if (line.substr(0, 7) == "VERSION") record.Version.assign(Word(line, 1));
      section = line.substr(0, 8) == "FEATURES" ? Section::Features
                : line.substr(0, 6) == "ORIGIN" ? Section::Origin
                                                : Section::Header;
      continue;
    }
    if (section == Section::Origin) {
      onSequenceLine(line);
      continue;
    }
    if (section != Section::Features) continue;
    // Features: a key at column 6, its location and qualifiers from column 22.
    const std::string_view content = line.size() > 21 ? line.substr(21) : std::string_view();
    if (line.size() > 5 && line.substr(0, 5) == "     " && line[5] != ' ') {
      if (finish() != 0) return 1;
      feature.Key.assign(Word(line, 0));
      feature.Location.assign(Word(line, 1));
      feature.Line = reader.LineNumber();
      continue;
    }
    if (!content.empty() && content[0] == '/') {
      feature.InQualifiers = true;
      const size_t equals = content.find('=');
      std::string value(equals == std::string_view::npos ? std::string_view()
                                                         : content.substr(equals + 1));
      feature.Qualifiers.emplace_back(
          std::string(content.substr(1, equals == std::string_view::npos ? equals : equals - 1)),
          std::move(value));
    } else if (feature.InQualifiers) {
      feature.Qualifiers.back().second += ' ';
      feature.Qualifiers.back().second.append(content);
    } else {
      feature.Location.append(content);  // a location over several lines
    }
  }
  if (finish() != 0) return 1;
  if (open && onRecordEnd(record) != 0) return 1;
  return 0;
}

// A qualifier's value without its quotes.
void Unquote(FeatureText& feature) {
  for (auto& [key, value] : feature.Qualifiers) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
  }
}
}  // namespace

int ParseGenBank(common::LineReader& reader, std::string_view file,
                 std::vector<Annotation_t>* genes) {
  reader.UnreadLine();  // the LOCUS line starts the first record
  Record record;
  return WalkGenBank(
      reader, record,
      [&](FeatureText& feature, const Record& of) {
        if (feature.Key != "CDS") return 0;
        Unquote(feature);
        return TakeCds(feature, of, file, genes);
      },
      [](std::string_view) {}, [](const Record&) { return 0; });
}

int ParseGenBankSequences(common::LineReader& reader, std::string_view file,
                          std::vector<std::string>& names, std::vector<std::string>& sequences) {
  (void)file;
  reader.UnreadLine();
  Record record;
  std::string sequence;
  bool haveOrigin = false;
  return WalkGenBank(
      reader, record, [](FeatureText&, const Record&) { return 0; },
      [&](std::string_view line) {
        haveOrigin = true;
        // GenBank writes bases in lower case by convention; they are read in
        // upper case, as a FASTA reference would have them.
        for (char c : line)
          if (std::isalpha(static_cast<unsigned char>(c)))
            sequence += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      },
      [&](const Record& of) {
        if (haveOrigin) {
          names.push_back(of.Name());
          sequences.push_back(std::move(sequence));
        }
        sequence.clear();
        haveOrigin = false;
        return 0;
      });
}

}  // namespace mervick
