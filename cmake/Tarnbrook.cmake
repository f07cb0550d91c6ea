# tb_add_library(NAME DEPS...): one library per source folder, made of every .cpp/.h below it, except in
# subfolders that have a CMakeLists.txt of their own (they are libraries of their own, like zx/ui).
# A folder without sources yet becomes an interface library so the others can already link it.
function(tb_add_library name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  file(GLOB_RECURSE _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _subs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_sub ${_subs})
    get_filename_component(_subdir ${_sub} DIRECTORY)
    list(FILTER _src EXCLUDE REGEX "^${_subdir}/")
    list(FILTER _hdr EXCLUDE REGEX "^${_subdir}/")
  endforeach()
  if(_src)
    add_library(${name} STATIC ${_src} ${_hdr})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tb_add_module(NAME SOURCES...): a module the programs load when they first need it (core/programmodule.h). It
# lies in lib/tarnbrook/modules beside bin/, in the build folder as in the installed tree, and exports only what
# it marks for export.
function(tb_add_module name)
  add_library(${name} MODULE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    AUTOMOC OFF
    AUTORCC OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${TB_MODULE_DIR})
endfunction()
