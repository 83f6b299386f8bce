# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the page's key map (key_map.js) from the hosts' key table, so that
# the page gives the game the same words as the window:
#   cmake -DTABLE=key_table.def -DTEMPLATE=key_map.js.in -DOUTPUT=key_map.js -P key_map.cmake
file(STRINGS ${TABLE} lines REGEX "^KEY\\(")
set(word "(0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F])")
set(row_pattern "^KEY\\(([A-Z0-9_]+), +([A-Za-z0-9]+), +${word}, +${word}, +${word}, +${word}, +(Fixed|Keypad|Layout|Letter)\\)$")
set(KEY_ROWS "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "${row_pattern}")
    message(FATAL_ERROR "${TABLE}: a key the page cannot read: ${line}")
  endif()
  string(TOLOWER "${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}, ${CMAKE_MATCH_5}, ${CMAKE_MATCH_6}" words)
  string(APPEND KEY_ROWS "    ['${CMAKE_MATCH_2}', [${words}, '${CMAKE_MATCH_7}']],\n")
endforeach()
if(KEY_ROWS STREQUAL "")
  message(FATAL_ERROR "${TABLE}: no keys")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
