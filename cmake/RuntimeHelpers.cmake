# Declarative helpers so that each folder's CMakeLists only names its targets,
# their sources and what they link.

# Layers of the system, lowest first. A layer's code lives in the folders
# under src/ listed for it (by default the folder of the layer's name); the
# foundation is hj/ (hj/brx, hj/brx/osdep), sarn/ (sarn/qdstatic) and
# traceengine/. A layer may include its own and lower layers only.
set(RUNTIME_LAYERS foundation service_model execution service_management publishing frontend)
set(RUNTIME_LAYER_FOLDERS_foundation hj sarn traceengine)

# runtime_layer_folders(layer out): the folders under src/ of one layer.
function(runtime_layer_folders layer out)
  if(DEFINED RUNTIME_LAYER_FOLDERS_${layer})
    set(${out} ${RUNTIME_LAYER_FOLDERS_${layer}} PARENT_SCOPE)
  else()
    set(${out} ${layer} PARENT_SCOPE)
  endif()
endfunction()

# runtime_layer_roots(layer out): the include roots a library of that layer
# sees. Each layer has a root of its own in the build tree,
# include_roots/<layer>/, holding links to its folders under src/ only; a
# library gets the roots of its layer and of every lower one. So
# "#include "execution/..."" from the service model is no file at all.
function(runtime_layer_roots layer out)
  list(FIND RUNTIME_LAYERS ${layer} top)
  if(top LESS 0)
    message(FATAL_ERROR "runtime_layer_roots: '${layer}' is none of ${RUNTIME_LAYERS}")
  endif()
  set(roots)
  foreach(index RANGE ${top})
    list(GET RUNTIME_LAYERS ${index} each)
    set(root ${PROJECT_BINARY_DIR}/include_roots/${each})
    runtime_layer_folders(${each} folders)
    foreach(folder ${folders})
      if(EXISTS ${PROJECT_SOURCE_DIR}/src/${folder} AND NOT EXISTS ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
      endif()
    endforeach()
    list(APPEND roots ${root})
  endforeach()
  set(${out} ${roots} PARENT_SCOPE)
endfunction()

# runtime_library(NAME name [LAYER layer] [SOURCES ...] [DEPS ...])
# A static, position-independent library of one layer: it sees platform/include/
# and the include roots of its layer and the lower ones (runtime_layer_roots),
# and hands them on to what links it. The layer is LAYER, else the name when
# it names a layer (foundation, service_model, execution, ...), else the
# layer of the src/ folder that calls this, else the top layer. A new
# subsystem folder src/<layer>/ thus needs only runtime_library(NAME <layer>).
# Subfolders add their sources with target_sources(name PRIVATE ...).
function(runtime_library)
  cmake_parse_arguments(ARG "" "NAME;LAYER" "SOURCES;DEPS" ${ARGN})
  set(layer ${ARG_LAYER})
  if(NOT layer AND ARG_NAME IN_LIST RUNTIME_LAYERS)
    set(layer ${ARG_NAME})
  endif()
  if(NOT layer)
    file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" folder "${below}")
    foreach(each ${RUNTIME_LAYERS})
      runtime_layer_folders(${each} folders)
      if(folder AND folder IN_LIST folders)
        set(layer ${each})
      endif()
    endforeach()
  endif()
  if(NOT layer)
    list(GET RUNTIME_LAYERS -1 layer)
  endif()
  runtime_layer_roots(${layer} roots)
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${roots} ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# The boundary check: a CTest entry that fails when a file under src/
# includes a higher layer (or the engine bridge includes the Tav calls), or a
# stand-in under platform/ includes anything under src/.
function(runtime_boundary_test)
  add_test(NAME include_boundaries
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            "-DLAYERS=${RUNTIME_LAYERS}" "-DFOUNDATION=${RUNTIME_LAYER_FOLDERS_foundation}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeBoundaries.cmake)
endfunction()

# runtime_test(NAME name SOURCES ... [DEPS ...] [ENGINES] [TRACE_ENGINE] [FIXTURES])
# A GoogleTest executable registered with CTest, one CTest entry per test case.
# It sees tests/ (so "support/..." for the shared test helpers). Options wire
# in what the test loads:
#   ENGINES       the stand-in engines are built first; KR_ENGINE_DIR names
#                 their folder (one subfolder per version)
#   TRACE_ENGINE  the trace-engine stand-in is built first; HJ_TRACEENGINE_DIR
#                 names its folder (support/trace_engine_probe.h reads it)
#   FIXTURES      HJ_FIXTURES_DIR names tests/fixtures
function(runtime_test)
  cmake_parse_arguments(ARG "ENGINES;TRACE_ENGINE;FIXTURES" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_ENGINES)
    target_compile_definitions(${ARG_NAME} PRIVATE KR_ENGINE_DIR="${KR_ENGINE_DIR}")
    add_dependencies(${ARG_NAME} kr_engines)
  endif()
  if(ARG_TRACE_ENGINE)
    target_compile_definitions(${ARG_NAME} PRIVATE
      HJ_TRACEENGINE_DIR="$<TARGET_FILE_DIR:hj_traceengine>")
    target_link_libraries(${ARG_NAME} PRIVATE ${CMAKE_DL_LIBS})
    add_dependencies(${ARG_NAME} hj_traceengine)
  endif()
  if(ARG_FIXTURES)
    target_compile_definitions(${ARG_NAME} PRIVATE
      HJ_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  endif()
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HJ_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# runtime_fuzz(NAME fuzz_<topic> SOURCES fuzz_<topic>.cpp ... [DEPS ...])
# A libFuzzer target; built only with clang, where -fsanitize=fuzzer exists.
# Every target lands in <build>/fuzz/, where scripts/fuzz finds them; seeds
# are in fuzz/seeds/<topic>/.
function(runtime_fuzz)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endfunction()

# runtime_bench(NAME name SOURCES ... [DEPS ...])
function(runtime_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
