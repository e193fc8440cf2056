# Helpers that turn a source folder into an area library, so that a file added to an area's
# folder joins the area with no build edit.

# ardvex_area(NAME DIR [RECURSE] [EXCLUDE files...] [LIBS libs...]) : a static library of the
# .cpp files in DIR (with RECURSE, in DIR and every folder below it). EXCLUDE names files of DIR
# that belong elsewhere.
function(ardvex_area name dir)
  cmake_parse_arguments(A "RECURSE" "" "EXCLUDE;LIBS" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  foreach(f IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${dir}/${f})
  endforeach()
  if(NOT srcs)
    # An area without sources yet still exists as a target so that links name it.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// this area has no sources yet\n")
    endif()
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# ardvex_module_exports(TARGET ENTRY) : a module layer links nothing it does not name, and shows
# only its entry function (the shared library code linked into it stays its own).
function(ardvex_module_exports target entry)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map)
  file(WRITE ${map} "{ global: ${entry}; local: *; };\n")
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${map})
endfunction()
