# The module's section layout: the linker's own default layout with two changes, made from the
# layout of the linker in use so that nothing else of it drifts from the toolchain.
# - Nothing in the module throws and its own entry point registers no unwind tables, so the
#   .eh_frame the static runtime brings (libgcc's arithmetic helpers) is never read: dropped, it
#   spares a section of its own, padded to 512 bytes in the file.
# - The few initialised variables (under 100 bytes) go into the import section, the other one the
#   loader writes to (both read-write, neither executable), instead of a padded .data of their own.
# Every section still has its own access rights; relocations, ASLR and DEP are untouched.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -Wl,--verbose -nostdlib -x c -o /dev/null /dev/null
  OUTPUT_VARIABLE QOR_LD_VERBOSE ERROR_QUIET)
string(REGEX MATCH "\n=+\n(.*)\n=+" QOR_LD_SCRIPT "${QOR_LD_VERBOSE}")
set(QOR_LD_SCRIPT "${CMAKE_MATCH_1}")
set(QOR_DATA_RULE "  .data BLOCK(__section_alignment__) :\n  {\n")
string(FIND "${QOR_LD_SCRIPT}" "${QOR_DATA_RULE}" QOR_DATA_AT)
string(FIND "${QOR_LD_SCRIPT}" "KEEP (SORT(*)(.idata$7))\n" QOR_IDATA_END)
string(FIND "${QOR_LD_SCRIPT}" "  .eh_frame BLOCK(__section_alignment__) :\n  {\n    KEEP(*(.eh_frame*))\n  }\n" QOR_EH_AT)
if(QOR_DATA_AT LESS 0 OR QOR_IDATA_END LESS 0 OR QOR_EH_AT LESS 0)
  message(FATAL_ERROR "The linker's default layout is not the one resources/ModuleLayout.cmake edits")
endif()
# The body of the .data rule, up to its closing brace.
string(LENGTH "${QOR_DATA_RULE}" QOR_N)
math(EXPR QOR_BODY_AT "${QOR_DATA_AT} + ${QOR_N}")
string(SUBSTRING "${QOR_LD_SCRIPT}" ${QOR_BODY_AT} -1 QOR_REST)
string(FIND "${QOR_REST}" "\n  }\n" QOR_BODY_LEN)
string(SUBSTRING "${QOR_REST}" 0 ${QOR_BODY_LEN} QOR_DATA_BODY)
string(REPLACE "${QOR_DATA_RULE}${QOR_DATA_BODY}\n  }\n" "" QOR_LD_SCRIPT "${QOR_LD_SCRIPT}")
string(REPLACE "KEEP (SORT(*)(.idata$7))\n" "KEEP (SORT(*)(.idata$7))\n${QOR_DATA_BODY}\n"
  QOR_LD_SCRIPT "${QOR_LD_SCRIPT}")
string(REPLACE "  .eh_frame BLOCK(__section_alignment__) :\n  {\n    KEEP(*(.eh_frame*))\n  }\n" ""
  QOR_LD_SCRIPT "${QOR_LD_SCRIPT}")
string(REPLACE "  /DISCARD/ :\n  {\n" "  /DISCARD/ :\n  {\n    *(.eh_frame*)\n" QOR_LD_SCRIPT
  "${QOR_LD_SCRIPT}")
set(QOR_MODULE_LAYOUT ${CMAKE_BINARY_DIR}/qorsfx.ld)
file(WRITE ${QOR_MODULE_LAYOUT} "${QOR_LD_SCRIPT}\n")
