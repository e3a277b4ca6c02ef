# Two builds of one commit give the same bytes, wherever their trees lie and
# whenever they run (docs/verifying-a-release.md says how a deployer checks it).
#
# Paths: the compiler writes its working directory (the build tree) and the
# sources' paths into the debug information of tovel_mira.exe.debug
# (DW_AT_comp_dir, DW_AT_name) and into __FILE__; both trees are named "."
# there, so a debugger finds the sources relative to a checkout. The build
# tree's map comes last because GCC applies the last one that matches, and
# the default build tree lies inside the source tree.
#
# Time: the linker stamps the PE header, and a DLL's export table, with the
# link's time, or with SOURCE_DATE_EPOCH where it is set (Debian's binutils).
# Nothing reads that stamp to run the program, so it is left at zero and the
# binaries do not depend on the date at all; the zips take theirs from the
# last commit (scripts/pack-zips.sh).
#
# Only the Windows builds, which ship: natively the absolute paths stay, for
# the debugger and the sanitizers' reports.
if(NOT WIN32)
  return()
endif()
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>")
add_link_options(-Wl,--no-insert-timestamp)
