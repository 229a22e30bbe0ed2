// Reading the CDS genes of a GFF3 file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Features.h"
#include "GeneticCode.h"
#include "common/Decimal.h"

namespace mervick {

namespace {
// The value of attribute `key` in a GFF3 attribute column (key=value;...),
// percent-decoded; empty when it is not there.
std::string Attribute(std::string_view attributes, std::string_view key) {
  for (size_t start = 0; start < attributes.size();) {
    size_t end = attributes.find(';', start);
    if (end == std::string_view::npos) end = attributes.size();
    std::string_view entry = attributes.substr(start, end - start);
    start = end + 1;
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos || entry.substr(0, equals) != key) continue;
    const std::string_view value = entry.substr(equals + 1);
    std::string decoded;
    for (size_t i = 0; i < value.size(); ++i) {
      auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
      };
      if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 &&
          hex(value[i + 2]) >= 0) {
        decoded += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
        i += 2;
      } else {
        decoded += value[i];
      }
    }
    return decoded;
  }
  return {};
}

// The first of a comma-separated list (Parent may name several).
std::string FirstOf(const std::string& list) { return list.substr(0, list.find(',')); }

// What a feature with an ID tells the names and the pseudogene test.
struct NamedFeature {
  std::string Gene, Name, LocusTag, Parent;
  bool Pseudo = false;
};

NamedFeature NamesOf(std::string_view attributes) {
  return {Attribute(attributes, "gene"), Attribute(attributes, "Name"),
          Attribute(attributes, "locus_tag"), FirstOf(Attribute(attributes, "Parent")),
          Attribute(attributes, "pseudo") == "true"};
}

// One CDS, gathered from its lines.
struct GffCds {
  CdsFeature Feature;
  std::string Id, Attributes;  // its ID, and the attributes of its first line
  std::vector<int32_t> Phases;
  std::vector<std::string> PartAttributes;
};

bool ParsePosition(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= INT32_MAX;
}
}  // namespace

int ParseGff3(common::LineReader& reader, std::string_view file, std::vector<Annotation_t>* genes) {
  std::unordered_map<std::string, NamedFeature> byId;
  std::unordered_map<std::string, size_t> cdsByKey;
  std::vector<GffCds> cdsList;
  std::vector<std::string_view> columns;
  std::string_view line;
  while (reader.NextLine(line)) {
    if (line == "##FASTA") break;  // the sequences that follow are no features
    if (line.empty() || line[0] == '#') continue;
    // Columns are split exactly: GFF3 writes "." for an empty value.
    columns.clear();
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      columns.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    const uint64_t number = reader.LineNumber();
    if (columns.size() < 9) {
      if (columns.size() >= 3 && columns[2] == "CDS") {
        PrintFeatureError(file, number, "a CDS line needs nine tab-separated columns");
        return 1;
      }
      continue;  // not a feature this reader needs
    }
    const std::string_view attributes = columns[8];
    const std::string id = Attribute(attributes, "ID");
    if (!id.empty() && columns[2] != "CDS") byId.emplace(id, NamesOf(attributes));
    if (columns[2] != "CDS") continue;

    int64_t start, end;
    if (!ParsePosition(columns[3], start) || !ParsePosition(columns[4], end) || start > end) {
      PrintFeatureError(file, number,
                        "cannot read the CDS location " + std::string(columns[3]) + ".." +
                            std::string(columns[4]));
      return 1;
    }
    if (columns[6] != "+" && columns[6] != "-") {
      PrintFeatureError(file, number, "the CDS has no strand (+ or -)");
      return 1;
    }
    const std::string_view phase = columns[7];
    if (phase != "." && phase != "0" && phase != "1" && phase != "2") {
      PrintFeatureError(file, number, "cannot read the CDS phase " + std::string(phase));
      return 1;
    }
    // The parts of one CDS share its ID, or, without one, its Parent.
    const std::string parent = FirstOf(Attribute(attributes, "Parent"));
    const std::string key = !id.empty()       ? "ID " + id
                            : !parent.empty() ? "Parent " + parent
                                              : "line " + std::to_string(number);
    auto [at, added] = cdsByKey.try_emplace(key, cdsList.size());
    if (added) {
      cdsList.emplace_back();
      GffCds& cds = cdsList.back();
      cds.Id = id.empty() ? parent : id;
      cds.Attributes.assign(attributes);
      cds.Feature.Chr.assign(columns[0]);
      cds.Feature.MinusStrand = columns[6] == "-";
      cds.Feature.Line = number;
    }
    GffCds& cds = cdsList[at->second];
    if (cds.Feature.Chr != columns[0] || cds.Feature.MinusStrand != (columns[6] == "-")) {
      PrintFeatureError(file, number,
                        "a part of CDS " + cds.Id + " lies on another sequence or strand");
      return 1;
    }
    cds.Feature.Parts.push_back({start - 1, end});
    cds.Phases.push_back(phase == "." ? 0 : phase[0] - '0');
    cds.PartAttributes.emplace_back(attributes);
  }

  for (GffCds& cds : cdsList) {
    CdsFeature& feature = cds.Feature;
    // Pseudogenes, by the CDS or any of its parents.
    NamedFeature own = NamesOf(cds.Attributes);
    bool pseudo = own.Pseudo;
    // The name: gene, Name, locus_tag of the CDS, then of each parent in
    // turn (an Ensembl CDS's parent is its transcript, whose parent is the
    // gene), and last the CDS's ID.
    std::string name;
    const NamedFeature* names = &own;
    for (int depth = 0; names && depth < 16; ++depth) {
      pseudo = pseudo || names->Pseudo;
      if (name.empty())
        name = !names->Gene.empty()   ? names->Gene
               : !names->Name.empty() ? names->Name
                                      : names->LocusTag;
      auto parent = byId.find(names->Parent);
      names = names->Parent.empty() || parent == byId.end() ? nullptr : &parent->second;
    }
    if (pseudo) continue;
    feature.Name = !name.empty() ? name : !cds.Id.empty() ? cds.Id : "CDS";
    // Parts in transcript order: 5' first on either strand.
    std::vector<size_t> order(feature.Parts.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return feature.MinusStrand ? feature.Parts[a].End > feature.Parts[b].End
                                 : feature.Parts[a].Start < feature.Parts[b].Start;
    });
    std::vector<CdsFeature::Part> parts;
    for (size_t k : order) parts.push_back(feature.Parts[k]);
    feature.Parts = std::move(parts);
    feature.Phase = cds.Phases[order.front()];
    const std::string table = Attribute(cds.Attributes, "transl_table");
    feature.Table = table.empty() ? kDefaultTable : common::DecimalToInt(table);
    if (!FindGeneticCode(feature.Table)) {
      PrintFeatureError(file, feature.Line, "unknown translation table " + table);
      return 1;
    }
    // A 5' end outside the annotation: NCBI's start_range (plus strand) or
    // end_range (minus strand), on the part that holds it.
    for (const std::string& partAttributes : cds.PartAttributes)
      if (!Attribute(partAttributes, feature.MinusStrand ? "end_range" : "start_range").empty())
        feature.FivePrimePartial = true;
    genes->push_back(ToAnnotation(feature));
  }
  return 0;
}

}  // namespace mervick
