# add_existing_subdirectories(dir...): adds each listed folder that has a CMakeLists.txt,
# so a folder can join the build in the same change that creates it.
macro(add_existing_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
