# Writes the engine's state law figures (one C++ table of dated lines per
# figure) from the state law data file, with the same refusals as the federal
# law's: cmake -DIN=states.law -DOUT=state_law_figures.inc -P state_law_table.cmake
cmake_minimum_required(VERSION 3.20)
set(units "dollars" "fraction" "years of age" "calendar year" "flag")
set(max_values 12)

# The C++ indexing rule of a line's indexing text; empty when unknown.
function(indexing_rule indexing out)
  set(rule "")
  if(indexing STREQUAL "fixed")
    set(rule "Indexing::Fixed")
  elseif(indexing STREQUAL "price")
    set(rule "Indexing::Price")
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/law_lines.cmake)
