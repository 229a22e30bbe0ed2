# What `cmake --install` and the Debian package put where:
#   bin/                       the programs, and the two scripts as links
#   share/man/man1/            the man pages
#   share/smallgenome-tools/   scripts/ (with the count_table module beside
#                              them, not on PATH), workflow/ and examples/,
#                              laid out as in the repository so that the
#                              workflow finds the scripts and example data
include(GNUInstallDirs)
set(SHARE_DIR ${CMAKE_INSTALL_DATADIR}/smallgenome-tools)

install(TARGETS Tolvane Mervick Quellin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS scripts/plot_counts.py scripts/summarize_counts.py DESTINATION ${SHARE_DIR}/scripts)
install(FILES scripts/count_table.py DESTINATION ${SHARE_DIR}/scripts)
install(FILES man/Tolvane.1 man/Mervick.1 man/Quellin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Relative links, so that the tree works wherever it is unpacked; the scripts
# find their module through the link's target.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(RELATIVE_PATH SCRIPTS_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${SHARE_DIR}/scripts)
foreach(script plot_counts.py summarize_counts.py)
  file(CREATE_LINK ${SCRIPTS_FROM_BIN}/${script} ${CMAKE_BINARY_DIR}/install-links/${script} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/${script} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The installed workflow runs the installed programs: its configuration names
# them relative to the shared directory instead of the build tree.
file(RELATIVE_PATH BIN_FROM_SHARE /${SHARE_DIR} /${CMAKE_INSTALL_BINDIR})
file(READ workflow/config.yaml WORKFLOW_CONFIG)
string(REGEX REPLACE "\nbin: [^\n]*" "\nbin: ${BIN_FROM_SHARE}" WORKFLOW_CONFIG "${WORKFLOW_CONFIG}")
file(WRITE ${CMAKE_BINARY_DIR}/install-links/config.yaml "${WORKFLOW_CONFIG}")
install(FILES workflow/Snakefile workflow/samples.tsv ${CMAKE_BINARY_DIR}/install-links/config.yaml
        DESTINATION ${SHARE_DIR}/workflow)
install(DIRECTORY workflow/profiles DESTINATION ${SHARE_DIR}/workflow)
install(FILES examples/reference.fa examples/reference.fa.fai examples/reads.sam examples/reads2.sam
              examples/genes.bed examples/variants.txt examples/sites.txt
        DESTINATION ${SHARE_DIR}/examples)

# `cpack -G DEB` in the build directory: a Debian package of the above.
set(CPACK_PACKAGE_NAME smallgenome-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Base counts, consensus, variant effects and linked-site haplotypes for small genomes")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvane counts the read bases at every reference position of SAM, BAM or CRAM alignments and writes a count table and a consensus; Mervick annotates single-base variants with gene, codon and amino-acid effect; Quellin writes the bases each read pair shows at a list of linked sites. With plotting and summary scripts and a Snakemake workflow.")
set(CPACK_PACKAGE_CONTACT "SmallGenomeTools developers")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libhts, libstdc++ and libc at the versions built against
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libhts3, libstdc++6, libc6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy, python3-matplotlib, tabix, man-db")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snakemake, samtools, bcftools")
set(CPACK_GENERATOR DEB)
include(CPack)
