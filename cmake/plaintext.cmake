# The man page PAGE as plain text in OUT, for the Windows zip: rendered by
# groff without bold or underline, in UTF-8, with the CR LF line ends a
# Windows editor shows. groff is looked for when the zip is built, so
# that a build without it fails there rather than leaving the page out.
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is missing (Debian: groff-base): the zip's reference.txt cannot be made")
endif()
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE failed)
if(failed OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
