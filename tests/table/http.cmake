# SPDX-License-Identifier: GPL-2.0-or-later
# The table server's HTTP side: its rules and pages as unit tests, and the
# whole program end to end on loopback against SQLite in a temporary folder.
add_executable(table_http_tests
  table/http_app_test.cpp
  table/http_site_test.cpp
  table/http_text_test.cpp)
target_link_libraries(table_http_tests PRIVATE cubefall_table_http GTest::gtest_main cubefall_warnings)
gtest_discover_tests(table_http_tests DISCOVERY_TIMEOUT 30)

if(TARGET cubefall-table)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME table_e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/table/table_e2e_test.py
      --table $<TARGET_FILE:cubefall-table> --sim $<TARGET_FILE:cubefall-sim>)
  set_tests_properties(table_e2e PROPERTIES TIMEOUT 900)
endif()
