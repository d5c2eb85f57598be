# Makes the gzipped man page of one program from its --help and --version (help2man), run as
# cmake -P with the arguments below. The help's "Files:" paragraph becomes the page's FILES
# section (help2man knows it), its "Exit status:" paragraph the EXIT STATUS section; the
# subcommands' pages leave out the footer they share with the program's.
#   PROGRAM      the built program (run by its bare name, so that its usage line shows that name)
#   DESCRIPTION  the one line of its NAME section
#   SUBCOMMANDS  its subcommands, comma-separated, each documented from `PROGRAM SUB --help`
#   SEE_ALSO     the text of the SEE ALSO section
#   OUTPUT       the page to write, <name>.1.gz
cmake_minimum_required(VERSION 3.25)
get_filename_component(folder "${PROGRAM}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
get_filename_component(page "${OUTPUT}" NAME_WLE)
get_filename_component(work "${OUTPUT}" DIRECTORY)
set(ENV{PATH} "${folder}:$ENV{PATH}")

# Text shown as it is in a man page: no roff requests, backslashes escaped, lines kept.
function(literal_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

set(include "[SEE ALSO]\n${SEE_ALSO}\n")
string(REPLACE "," ";" SUBCOMMANDS "${SUBCOMMANDS}")
if(SUBCOMMANDS)
  string(APPEND include "[COMMANDS]\n")
  foreach(sub IN LISTS SUBCOMMANDS)
    execute_process(COMMAND "${name}" "${sub}" --help OUTPUT_VARIABLE help RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${name} ${sub} --help failed (${code})")
    endif()
    string(FIND "${help}" "\nExit status:" footer)
    if(footer GREATER -1)
      string(SUBSTRING "${help}" 0 ${footer} help)
      string(APPEND help "\n")
    endif()
    literal_roff("${help}" help)
    string(APPEND include ".SS \"${sub}\"\n${help}")
  endforeach()
endif()
file(WRITE "${work}/${page}.h2m" "${include}")

execute_process(
  COMMAND help2man --no-info --section=1 "--name=${DESCRIPTION}" "--include=${work}/${page}.h2m"
          "--output=${work}/${page}" "${name}"
  RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${name} (${code})")
endif()
file(READ "${work}/${page}" roff)
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" roff "${roff}")
foreach(section "FILES" "EXIT STATUS")
  string(FIND "${roff}" ".SH \"${section}\"" quoted)
  string(FIND "${roff}" ".SH ${section}\n" plain)
  if(quoted EQUAL -1 AND plain EQUAL -1)
    message(FATAL_ERROR "the man page of ${name} has no ${section} section: its --help lacks it")
  endif()
endforeach()
file(WRITE "${work}/${page}" "${roff}")
execute_process(COMMAND gzip -9nf "${work}/${page}" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${page}")
endif()
