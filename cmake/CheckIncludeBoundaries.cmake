# cmake -DSOURCE_DIR=... -DLAYERS=... -DFOUNDATION=... -P CheckIncludeBoundaries.cmake
# Fails, naming every offending line, when
# - a file under src/ includes a file of a higher layer (LAYERS, lowest
#   first; the foundation is the folders FOUNDATION, any other layer its
#   folder of the same name);
# - inside a layer with an order of parts (PART_ORDERS below), a file of one
#   part includes a part above it or beside it; files at the top of the layer
#   and parts the order does not name are free either way;
# - a file under platform/ includes anything under src/, or a file of
#   another stand-in's folder (platform/include/ is open to every stand-in).
# Quoted includes are resolved as the compiler does: beside the including
# file first, then from the include roots.
cmake_minimum_required(VERSION 3.25)

# Per layer, its parts (sub-folders) lowest first, "|" between ranks; the
# parts of one rank do not use each other.
set(PART_ORDERS
  "execution: engine_bridge | tav_calls"
  "service_model: common | values packages | rendering | routing"
  "frontend: common | api_key sessions | handlers | request_api | module")
foreach(order IN LISTS PART_ORDERS)
  string(REGEX REPLACE ":.*" "" layer "${order}")
  string(REGEX REPLACE "^[^:]*:" "" ranks "${order}")
  string(REPLACE "|" ";" ranks "${ranks}")
  set(rank 0)
  foreach(parts IN LISTS ranks)
    string(REGEX MATCHALL "[a-z_0-9]+" parts "${parts}")
    foreach(part IN LISTS parts)
      set(PART_RANK_${layer}/${part} ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(PART_ORDER_${layer} "${order}")
endforeach()

# The rank of a path below src/ ("execution/tav_calls/x.h") among layers, or -1.
function(rank_of path out)
  string(REGEX MATCH "^[^/]+" folder "${path}")
  set(rank -1)
  if(folder IN_LIST FOUNDATION)
    set(rank 0)
  else()
    list(FIND LAYERS "${folder}" index)
    if(index GREATER 0)
      math(EXPR rank "${index} * 10")
    endif()
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# The layer and the ordered part ("frontend/sessions") of a path below src/,
# or "" for the part when PART_ORDERS does not rank the folder it is in.
function(part_of path layerOut partOut)
  set(part "")
  set(layer "")
  if(path MATCHES "^([^/]+)/([^/]+)/")
    set(layer ${CMAKE_MATCH_1})
    if(DEFINED PART_RANK_${CMAKE_MATCH_1}/${CMAKE_MATCH_2})
      set(part ${CMAKE_MATCH_1}/${CMAKE_MATCH_2})
    endif()
  endif()
  set(${layerOut} "${layer}" PARENT_SCOPE)
  set(${partOut} "${part}" PARENT_SCOPE)
endfunction()

# Every quoted include of file, as a path below src/ when it names one there
# (relative or from a root), else as written prefixed with "?".
function(src_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(dir ${file} DIRECTORY)
  set(found)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    get_filename_component(beside ${dir}/${name} ABSOLUTE)
    if(EXISTS ${beside})
      set(target ${beside})
    else()
      set(target ${SOURCE_DIR}/src/${name})
    endif()
    file(RELATIVE_PATH below ${SOURCE_DIR}/src ${target})
    if(EXISTS ${target} AND NOT below MATCHES "^\\.\\./")
      list(APPEND found "${below}")
    elseif(name MATCHES "(^|/)src/")
      list(APPEND found "${name}")
    else()
      list(APPEND found "?${name}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(violations)
file(GLOB_RECURSE sources LIST_DIRECTORIES false
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.c)
foreach(file IN LISTS sources)
  file(RELATIVE_PATH own ${SOURCE_DIR}/src ${file})
  rank_of("${own}" ownRank)
  src_includes(${file} includes)
  foreach(included IN LISTS includes)
    if(included MATCHES "^\\?")
      continue()
    endif()
    rank_of("${included}" includedRank)
    if(includedRank GREATER ownRank)
      list(APPEND violations "src/${own} includes the higher layer's \"${included}\"")
    endif()
    # Parts of one layer: "frontend/sessions/x.h" and the like.
    part_of("${own}" ownLayer ownPart)
    part_of("${included}" includedLayer includedPart)
    if(ownPart AND includedPart AND ownLayer STREQUAL includedLayer
       AND NOT ownPart STREQUAL includedPart
       AND NOT PART_RANK_${includedPart} LESS PART_RANK_${ownPart})
      list(APPEND violations
           "src/${own} includes \"${included}\", a part not below its own (${PART_ORDER_${ownLayer}})")
    endif()
  endforeach()
endforeach()

# The folder below platform/ that a quoted include of file resolves into
# ("include" for the shared interfaces, "engine", ...), or "" when it
# resolves to nothing under platform/.
function(platform_folder_of file name out)
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(beside ${dir}/${name} ABSOLUTE)
  if(EXISTS ${beside})
    set(target ${beside})
  else()
    set(target ${SOURCE_DIR}/platform/include/${name})
  endif()
  file(RELATIVE_PATH below ${SOURCE_DIR}/platform ${target})
  set(folder "")
  if(EXISTS ${target} AND NOT below MATCHES "^\\.\\./")
    string(REGEX MATCH "^[^/]+" folder "${below}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE standins LIST_DIRECTORIES false
     ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.c)
foreach(file IN LISTS standins)
  file(RELATIVE_PATH own ${SOURCE_DIR} ${file})
  src_includes(${file} includes)
  foreach(included IN LISTS includes)
    if(NOT included MATCHES "^\\?")
      list(APPEND violations "${own} includes \"${included}\" of the system under src/")
    endif()
  endforeach()
  # A stand-in sees its own folder and platform/include/ (the interfaces and
  # the header-only helpers it shares with the runtime), never another
  # stand-in's folder; platform/include/ sees only itself.
  string(REGEX MATCH "^platform/[^/]+" ownFolder "${own}")
  string(REGEX REPLACE "^platform/" "" ownFolder "${ownFolder}")
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    platform_folder_of(${file} "${name}" folder)
    if(folder STREQUAL "" OR folder STREQUAL "include" OR folder STREQUAL ownFolder)
      continue()
    endif()
    list(APPEND violations "${own} includes \"${name}\" of the stand-in platform/${folder}/")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Include boundaries crossed:\n  ${text}")
endif()
list(LENGTH sources s)
list(LENGTH standins p)
message(STATUS "Include boundaries hold in ${s} files under src/ and ${p} under platform/")
