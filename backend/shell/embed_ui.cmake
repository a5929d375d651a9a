# Writes a C++ source that embeds every file under UI_DIR into the executable with
# the assembler's .incbin (no hex dump, so a multi-megabyte bundle builds quickly)
# and a table of their relative paths. Run at build time:
#   cmake -DUI_DIR=<ui/dist> -DOUT=<file.cpp> -P embed_ui.cmake
if(NOT DEFINED UI_DIR OR NOT DEFINED OUT)
  message(FATAL_ERROR "embed_ui.cmake needs -DUI_DIR and -DOUT")
endif()

set(files "")
if(IS_DIRECTORY "${UI_DIR}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${UI_DIR}" "${UI_DIR}/*")
  list(SORT files)
endif()

set(asm "")
set(decls "")
set(rows "")
set(i 0)
foreach(rel IN LISTS files)
  set(abs "${UI_DIR}/${rel}")
  # Assembler strings take C escapes: double the backslashes, escape the quotes.
  string(REPLACE "\\" "\\\\" abs_asm "${abs}")
  string(REPLACE "\"" "\\\"" abs_asm "${abs_asm}")
  string(APPEND asm
    ".balign 16\n"
    ".globl oq_ui_${i}_begin\n.hidden oq_ui_${i}_begin\noq_ui_${i}_begin:\n"
    ".incbin \"${abs_asm}\"\n"
    ".globl oq_ui_${i}_end\n.hidden oq_ui_${i}_end\noq_ui_${i}_end:\n"
    ".byte 0\n")
  string(APPEND decls "extern \"C\" const unsigned char oq_ui_${i}_begin[], oq_ui_${i}_end[];\n")
  string(APPEND rows "    {R\"oqpath(${rel})oqpath\", oq_ui_${i}_begin, static_cast<size_t>(oq_ui_${i}_end - oq_ui_${i}_begin)},\n")
  math(EXPR i "${i} + 1")
endforeach()

set(body "// Generated at build time from the interface bundle; do not edit.\n")
string(APPEND body "#include \"shell/embedded_files.h\"\n\n")
if(i GREATER 0)
  string(APPEND body "__asm__(R\"oqasm(\n.pushsection .rodata.oq_ui,\"a\",@progbits\n${asm}.popsection\n)oqasm\");\n\n")
  string(APPEND body "${decls}\n")
  string(APPEND body "namespace oq {\nnamespace {\nconst EmbeddedFile kFiles[] = {\n${rows}};\n}  // namespace\n\n")
  string(APPEND body "std::span<const EmbeddedFile> embedded_files() { return kFiles; }\n\n}  // namespace oq\n")
else()
  string(APPEND body "namespace oq {\n\nstd::span<const EmbeddedFile> embedded_files() { return {}; }\n\n}  // namespace oq\n")
endif()

file(WRITE "${OUT}" "${body}")
