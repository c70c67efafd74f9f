# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Fails when a source file other than the programs' mains names one of the program's record
# instances. Each main makes the one instance of each record and hands them on; everything else,
# tests and benches too, works on the records it is given or makes its own under other names.
#   cmake -DSOURCE_DIR=<project root> -P tests/records_in_mains.cmake
set(mains window/main.cpp cli/skiffrail_list.cpp cli/skiffrail_get.cpp)
set(instances FileInfo ThreadInfo ReadBuffer Entries LocalSettings UserSettings)
list(JOIN instances "|" names)
# A name as code names the instance: not part of a longer name (TFileInfo, QFileInfo), not a
# member (.Entries, ->Entries) nor a qualified name (TUserSettings::...).
set(named "(^|[^A-Za-z0-9_.>:])(${names})([^A-Za-z0-9_]|$)")

# The project's own folders: those with a CMakeLists.txt (build folders have none).
file(GLOB folders RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/CMakeLists.txt)
set(violations "")
foreach(list_file ${folders})
  get_filename_component(folder ${list_file} DIRECTORY)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    if(source IN_LIST mains)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "(${names})")
    foreach(line ${lines})
      # Comments may name them; a URL's "://" starts none.
      string(REGEX REPLACE "(^|[^:])//.*$" "\\1" code "${line}")
      if(code MATCHES "${named}")
        list(APPEND violations "${source} names ${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Only the mains name the program's records, the others are handed them:\n  ${text}")
endif()
message(STATUS "Only the mains name the program's records")
