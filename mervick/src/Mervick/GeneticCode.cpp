// The NCBI genetic codes, as NCBI lists them (amino acids and start codons
// over T, C, A, G). Where a table lets a codon stand for a stop or an amino
// acid (27, 28, 31), the amino acid is taken, as NCBI's translation does.
#include "GeneticCode.h"

#include <array>

namespace mervick {

namespace {
// Holds the genetic codes as compact text and turns them into lookup tables that are found by
// number. The first search expands all rows into an array that lives until the program ends, and
// later searches only scan it. Both texts of a row use the codon order of CodonIndex, so one index
// reads the amino acid and the start flag alike. The GenBank and GFF3 readers use the search to
// reject unknown table numbers.
struct CodeText {
  int Number;
  // One letter per codon, with * for a stop, at 16 * first + 4 * second + third, where T, C, A, G
  // count as 0 to 3. ATG is 16 * 2 + 4 * 0 + 3 = 35, which is M in table 1; TGA is 14, a stop in
  // table 1 but W in table 4.
  const char* AminoAcids;
  // An M marks a codon that may start a protein, whatever it codes for elsewhere: in table 1,
  // index 3 (TTG) is marked here while its amino acid is L.
  const char* Starts;
};

// Rows are matched by their Number, not by their place, because the numbering has gaps: 7, 8 and
// 17 to 20 have no row. A new row needs a number of its own, since the search stops at the first
// match, and at least 64 characters in both texts, since the expansion reads that many without
// checking the length.
constexpr CodeText kCodes[] = {
    {1, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M---------------M---------------M----------------------------"},  // Standard
    {2, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG",
     "--------------------------------MMMM---------------M------------"},  // Vertebrate
                                                                           // Mitochondrial
    {3, "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------------------------------MM---------------M------------"},  // Yeast Mitochondrial
    {4, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--MM---------------M------------MMMM---------------M------------"},  // Mold Mitochondrial
    {5, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG",
     "---M----------------------------MMMM---------------M------------"},  // Invertebrate
                                                                           // Mitochondrial
    {6, "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Ciliate Nuclear
    {9, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "-----------------------------------M---------------M------------"},  // Echinoderm
                                                                           // Mitochondrial
    {10, "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Euplotid Nuclear
    {11, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M---------------M------------MMMM---------------M------------"},  // Bacterial
    {12, "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-------------------M---------------M----------------------------"},  // Alternative Yeast
                                                                           // Nuclear
    {13, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG",
     "---M------------------------------MM---------------M------------"},  // Ascidian Mitochondrial
    {14, "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Alternative Flatworm
                                                                           // Mitochondrial
    {15, "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Blepharisma
                                                                           // Macronuclear
    {16, "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Chlorophycean
                                                                           // Mitochondrial
    {21, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "-----------------------------------M---------------M------------"},  // Trematode
                                                                           // Mitochondrial
    {22, "FFLLSS*SYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Scenedesmus obliquus
                                                                           // Mitochondrial
    {23, "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------------------------M--M---------------M------------"},  // Thraustochytrium
                                                                           // Mitochondrial
    {24, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "---M---------------M---------------M---------------M------------"},  // Pterobranchia
                                                                           // Mitochondrial
    {25, "FFLLSSSSYY**CCGWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M-------------------------------M---------------M------------"},  // Candidate Division SR1
    {26, "FFLLSSSSYY**CC*WLLLAPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-------------------M---------------M----------------------------"},  // Pachysolen tannophilus
                                                                           // Nuclear
    {27, "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Karyorelict Nuclear
    {28, "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Condylostoma Nuclear
    {29, "FFLLSSSSYYYYCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Mesodinium Nuclear
    {30, "FFLLSSSSYYEECC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Peritrich Nuclear
    {31, "FFLLSSSSYYEECCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "-----------------------------------M----------------------------"},  // Blastocrithidia
                                                                           // Nuclear
    {32, "FFLLSSSSYY*WCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M---------------M------------MMMM---------------M------------"},  // Balanophoraceae
                                                                           // Plastid
    {33, "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "---M---------------M---------------M---------------M------------"},  // Cephalodiscidae
                                                                           // Mitochondrial
};

// The array size follows from the number of rows, so a row added to kCodes needs no change here or
// in the search.
std::array<GeneticCode, sizeof kCodes / sizeof kCodes[0]> BuildCodes() {
  std::array<GeneticCode, sizeof kCodes / sizeof kCodes[0]> codes;
  for (size_t t = 0; t < codes.size(); ++t) {
    codes[t].Number = kCodes[t].Number;
    // The texts and the arrays share one codon order, so position c is copied straight across
    // without reordering.
    for (int c = 0; c < 64; ++c) {
      codes[t].Codons.AminoAcid[c] = kCodes[t].AminoAcids[c];
      // Only M counts as a start; any other character leaves the codon unmarked.
      codes[t].Start[c] = kCodes[t].Starts[c] == 'M';
    }
  }
  return codes;
}
}  // namespace

// The pointer leads into the static array, so it stays valid while the program runs and the caller
// must not delete it. Any number without a row, such as 0 or 7, gives nullptr, which callers must
// test before use.
const GeneticCode* FindGeneticCode(int number) {
  // Built once, on the first call; the language makes this initialization happen once even when
  // several threads arrive together. Afterwards the array is const, so concurrent searches only
  // read it.
  static const auto codes = BuildCodes();
  for (const GeneticCode& code : codes)
    if (code.Number == number) return &code;
  return nullptr;
}

}  // namespace mervick
