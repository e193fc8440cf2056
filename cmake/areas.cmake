# Helpers that turn a source folder into an area library by file-name prefix, so that adding
# a file to an area needs no build edit.

# ardvex_area(NAME DIR PATTERNS... [EXCLUDE patterns...]) : a static library of the matching files.
function(ardvex_area name dir)
  cmake_parse_arguments(A "" "" "PATTERNS;EXCLUDE;LIBS" ${ARGN})
  set(srcs)
  foreach(p IN LISTS A_PATTERNS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/${p})
    list(APPEND srcs ${found})
  endforeach()
  foreach(p IN LISTS A_EXCLUDE)
    file(GLOB drop CONFIGURE_DEPENDS ${dir}/${p})
    if(drop)
      list(REMOVE_ITEM srcs ${drop})
    endif()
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
