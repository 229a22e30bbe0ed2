#!/usr/bin/env python3
"""Expected annotations of single-base variants in the CDS of a GenBank
file, from Biopython: every CDS extracted with SeqFeature.extract and
translated with its own table and codon_start.

  biopython_cds.py GENBANK VARIANTS EXPECTED [--every N] [--records N] [--gff3 OUT.gff3]

Writes tab variants (chromosome, 1-based position, alternative base,
reference base) at every Nth base of every CDS, each alternative base, and
the expected lines of `Mervick -a 1` for them (one per gene that holds the
site), sorted: the variant, the
gene, the 1-based codon, the reference and alternative amino acid (a start
codon of the table reads M at codon 1 of a CDS that begins there). With
--gff3, also writes the same genes as a GFF3 file with a ##FASTA section.
"""
import argparse
import re
import warnings

from Bio import BiopythonWarning, SeqIO
from Bio.Data import CodonTable
from Bio.Seq import Seq
from Bio.SeqFeature import BeforePosition, AfterPosition

warnings.simplefilter("ignore", BiopythonWarning)


TRANSLATIONS = {}


def amino_acid(codon, table, first):
    """Biopython's translation of one codon with `table`, cached."""
    if any(c not in "ACGT" for c in codon):
        return "X"
    if first and codon in CodonTable.unambiguous_dna_by_id[table].start_codons:
        return "M"
    key = (codon, table)
    if key not in TRANSLATIONS:
        TRANSLATIONS[key] = str(Seq(codon).translate(table=table))
    return TRANSLATIONS[key]


def number(text):
    """The leading digits of a qualifier value (kaptive writes "11)")."""
    return int(re.match(r"[0-9]+", text).group())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("genbank")
    parser.add_argument("variants")
    parser.add_argument("expected")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--records", type=int, default=None, help="only the first N records")
    parser.add_argument("--gff3")
    args = parser.parse_args()
    variants, expected, gff, fasta = [], [], [], []
    serial = 0  # CDS IDs unique across records (a file may repeat an accession)
    records = list(SeqIO.parse(args.genbank, "genbank"))[:args.records]
    cds_of = []  # per record: (gene, table, phase, strand, partial, spliced, positions)
    for record in records:
        cds = []
        for feature in (f for f in record.features if f.type == "CDS"):
            q = feature.qualifiers
            if "pseudo" in q or "pseudogene" in q:
                continue
            gene = (q.get("gene") or q.get("locus_tag") or q.get("protein_id") or ["CDS"])[0]
            table = number(q.get("transl_table", ["11"])[0])
            phase = number(q.get("codon_start", ["1"])[0]) - 1
            parts = list(feature.location.parts)
            strand = parts[0].strand
            five = parts[0]
            partial = isinstance(five.start if strand == 1 else five.end,
                                 BeforePosition if strand == 1 else AfterPosition)
            spliced = str(feature.extract(record.seq)).upper()
            # The chromosome position of each spliced base, 5' to 3'.
            positions = []
            for part in parts:
                span = list(range(int(part.start), int(part.end)))
                positions += span if strand == 1 else span[::-1]
            cds.append((gene, table, phase, strand, partial, spliced, positions, parts))
        cds_of.append(cds)
    for record, cds in zip(records, cds_of):
        name = record.id if record.id and record.id != "<unknown id>" else record.name
        seq = str(record.seq).upper()
        fasta.append((name, seq))
        # Every Nth base of every CDS is a variant site; each gene holding a
        # site gives its expected line.
        sites = set()
        for gene, table, phase, strand, partial, spliced, positions, parts in cds:
            coding = len(spliced) - phase
            sites.update(positions[g] for g in range(phase, phase + coding - coding % 3, args.every))
        for pos in sites:
            for alt in "ACGT":
                if alt != seq[pos]:
                    variants.append((name, pos + 1, alt, seq[pos]))
        for index, (gene, table, phase, strand, partial, spliced, positions, parts) in enumerate(cds):
            coding = len(spliced) - phase
            for g in range(phase, phase + coding - coding % 3):
                pos = positions[g]
                if pos not in sites:
                    continue
                codon_number = (g - phase) // 3
                place = (g - phase) % 3
                start = g - place
                ref_codon = spliced[start:start + 3]
                # The start rule: codon 1 of a CDS that begins there with a
                # start codon of its table.
                first = codon_number == 0 and not partial and \
                    ref_codon in CodonTable.unambiguous_dna_by_id[table].start_codons
                ref_base = seq[pos]
                for alt in "ACGT":
                    if alt == ref_base:
                        continue
                    gene_alt = alt if strand == 1 else {"A": "T", "C": "G", "G": "C", "T": "A"}[alt]
                    alt_codon = ref_codon[:place] + gene_alt + ref_codon[place + 1:]
                    expected.append(f"{name}\t{pos + 1}\t{alt}\t{ref_base}\t{gene}\t{codon_number + 1}\t"
                                    f"{amino_acid(ref_codon, table, first)}\t"
                                    f"{amino_acid(alt_codon, table, first)}")
            if args.gff3:
                serial += 1
                attributes = f"ID=cds{serial};gene={gene};transl_table={table}"
                for k, part in enumerate(parts):
                    # The phase of the 5' part; later parts' phases are not read.
                    part_phase = phase if k == 0 else 0
                    extra = ""
                    if k == 0 and partial:
                        extra = (";start_range=.," + str(int(part.start) + 1) if strand == 1 else
                                 ";end_range=" + str(int(part.end)) + ",.")
                    gff.append(f"{name}\tBiopython\tCDS\t{int(part.start) + 1}\t{int(part.end)}\t.\t"
                               f"{'+' if strand == 1 else '-'}\t{part_phase}\t{attributes}{extra}")
    with open(args.variants, "w") as f:
        for v in sorted(set(variants), key=lambda v: (v[0], v[1], v[2])):
            f.write("\t".join(map(str, v)) + "\n")
    with open(args.expected, "w") as f:
        f.write("\n".join(sorted(set(expected))) + "\n")
    if args.gff3:
        with open(args.gff3, "w") as f:
            f.write("##gff-version 3\n" + "\n".join(gff) + "\n##FASTA\n")
            for name, seq in fasta:
                f.write(f">{name}\n{seq}\n")


if __name__ == "__main__":
    main()
