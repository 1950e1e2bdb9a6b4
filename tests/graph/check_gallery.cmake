# Runs the gallery into a fresh folder and checks that every picture it lists, and the
# pictures the widgets' reviews rely on, are there as non-empty PNG images. The folder is
# private until it has been checked, and then takes the place of OUT: two test runs of one
# build at the same time never draw into or remove each other's pictures.
#
#   cmake -DGALLERY=<program> -DOUT=<folder> -P check_gallery.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT GALLERY OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DGALLERY=<program> -DOUT=<folder> -P check_gallery.cmake")
endif()

set(FINAL "${OUT}")
string(RANDOM LENGTH 12 suffix)
set(OUT "${FINAL}.drawing-${suffix}")
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${GALLERY}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zelkor-gallery failed: ${result}")
endif()

if(NOT EXISTS "${OUT}/index.txt")
  message(FATAL_ERROR "no index.txt in ${OUT}")
endif()
file(STRINGS "${OUT}/index.txt" lines)
set(listed)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "\t.*$" "" name "${line}")
  list(APPEND listed "${name}")
endforeach()

set(required
  label.png button.png parameter-control.png parameter-control-selected.png
  menu.png menu-left-pressed.png menu-right-pressed.png
  knob-minimum.png knob-middle.png knob-maximum.png knob-log-middle.png
  graph-m0-b1.png graph-m1-b1.png graph-m3-b0.5.png graph-m5-b2.5.png graph-m10-b7.png
  volume-0.png volume-0.1.png volume-0.5.png volume-1.png volume-10.png
  panel.png box.png pop-up-entry.png sheet.png)
foreach(name IN LISTS required)
  if(NOT name IN_LIST listed)
    message(FATAL_ERROR "${name} is not in the gallery's index")
  endif()
endforeach()

foreach(name IN LISTS listed)
  set(path "${OUT}/${name}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${name} is listed but missing")
  endif()
  file(SIZE "${path}" size)
  if(size LESS 100)
    message(FATAL_ERROR "${name} is only ${size} bytes")
  endif()
  # The PNG signature, then the IHDR chunk with a width and a height that are not zero.
  file(READ "${path}" head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 24 8 chunk)
  string(SUBSTRING "${head}" 32 8 width)
  string(SUBSTRING "${head}" 40 8 height)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
    message(FATAL_ERROR "${name} is not a PNG image")
  endif()
  if(width STREQUAL "00000000" OR height STREQUAL "00000000")
    message(FATAL_ERROR "${name} has no pixels")
  endif()
endforeach()
list(LENGTH listed count)
# A run that finished meanwhile may have put its gallery in place since the removal; then
# that one, as current as this, stays.
file(REMOVE_RECURSE "${FINAL}")
file(RENAME "${OUT}" "${FINAL}" RESULT renamed)
if(NOT renamed EQUAL 0)
  file(REMOVE_RECURSE "${OUT}")
endif()
message(STATUS "gallery: ${count} pictures in ${FINAL}")
