# Writes the engine's law figures (one C++ table of dated lines per figure, and
# one list of values by age per table figure) from a law data file, and
# refuses a line without a unit, an indexing rule or a source:
# cmake -DIN=federal.law -DOUT=law_figures.inc -P law_table.cmake
cmake_minimum_required(VERSION 3.20)
set(units "dollars" "dollars a month" "percent" "per mille" "fraction" "thirty-sevenths"
          "times the poverty line" "year" "years" "age")
set(max_values 7)
set(tables_by_age ON)

# The C++ indexing rule of a line's indexing text; empty when unknown.
function(indexing_rule indexing out)
  set(rule "")
  if(indexing STREQUAL "fixed")
    set(rule "Indexing::Fixed, 0, 0")
  elseif(indexing STREQUAL "health")
    set(rule "Indexing::Health, 0, 0")
  elseif(indexing MATCHES "^round ([0-9]+)$")
    set(rule "Indexing::Round, ${CMAKE_MATCH_1}, 0")
  elseif(indexing MATCHES "^round ([0-9]+) from ([0-9][0-9][0-9][0-9])$")
    set(rule "Indexing::Round, ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}")
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/law_lines.cmake)
