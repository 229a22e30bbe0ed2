// Multi-FASTA parsing and the reference step with its messages.
#include "common/Fasta.h"

#include "common/Console.h"

namespace common {

namespace {
// The name is the first run of characters that are neither '>' nor a blank
// within the header's first blank-delimited word.
std::string_view HeaderName(std::string_view header) {
  size_t wordStart = header.find_first_not_of(' ');
  if (wordStart == std::string_view::npos) return {};
  size_t wordEnd = header.find(' ', wordStart);
  std::string_view word = header.substr(
      wordStart, wordEnd == std::string_view::npos ? std::string_view::npos : wordEnd - wordStart);
  size_t nameStart = word.find_first_not_of('>');
  if (nameStart == std::string_view::npos) return {};
  size_t nameEnd = word.find('>', nameStart);
  return word.substr(
      nameStart, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - nameStart);
}
}  // namespace

FastaResult ParseMultiFasta(LineReader& reader, std::vector<std::string>* sequencenames,
                            std::vector<std::string>* sequences) {
  std::vector<std::string> names;
  std::vector<std::string> seqs;
  std::string sequence;
  bool seenHeader = false;
  std::string_view line;
  while (reader.NextLine(line)) {
    if (!line.empty() && line[0] == '>') {
      std::string_view name = HeaderName(line);
      if (name.empty()) return {FastaStatus::EmptyName, reader.LineNumber()};
      if (seenHeader) {
        // Room left over from the file's size goes back (a copy of what the
        // record holds) unless the record filled most of it.
        if (sequence.capacity() > 2 * sequence.size() + 4096) sequence.shrink_to_fit();
        seqs.push_back(std::move(sequence));
      } else {
        // The first record gets room for the whole file at once: grown step
        // by step, a bacterium's 5 Mb were copied twice over into fresh
        // pages (13 ms to read it, 6 ms with the room taken first).
        sequence.reserve(reader.PlainFileSize());
      }
      seenHeader = true;
      sequence.clear();
      names.emplace_back(name);
    } else {
      sequence.append(line);
    }
  }
  if (!seenHeader) return {FastaStatus::NoHeader, 0};
  seqs.push_back(std::move(sequence));
  for (auto& n : names) sequencenames->push_back(std::move(n));
  for (auto& s : seqs) sequences->push_back(std::move(s));
  return {};
}

bool OpenReference(const std::string& filename, LineReader& reader) {
  Print("Reading reference.\n");
  if (reader.Open(filename)) return true;
  Print("Error: reference sequence does not exist.\n");
  return false;
}

int LoadReference(const std::string& filename, std::vector<std::string>& names,
                  std::vector<std::string>& sequences) {
  LineReader reader;
  if (!OpenReference(filename, reader)) return 1;
  return LoadReferenceFrom(reader, filename, names, sequences);
}

int LoadReferenceFrom(LineReader& reader, const std::string& filename,
                      std::vector<std::string>& names, std::vector<std::string>& sequences) {
  FastaResult result = ParseMultiFasta(reader, &names, &sequences);
  if (reader.ReadFailed()) {
    PrintReadFailure(filename, reader.FailureReason());
    return 1;
  }
  switch (result.Status) {
    case FastaStatus::Ok:
      return 0;
    case FastaStatus::NoHeader:
      Print("Error: reference file has no FASTA header line.\n");
      return 1;
    case FastaStatus::EmptyName:
      PrintNumber("Error: FASTA header on line ", static_cast<int64_t>(result.Line),
                  " has no name.\n");
      return 1;
  }
  return 1;
}

}  // namespace common
