# Run by CPack after installing into its staging folder: removes the .comment section (the compilers' version
# notes) from the programs and their modules, as Debian's own packaging does.
find_program(_objcopy objcopy)
if(NOT _objcopy)
  return()
endif()
file(GLOB_RECURSE _programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/tarnbrook/*")
foreach(_p ${_programs})
  execute_process(COMMAND ${_objcopy} --remove-section=.comment --remove-section=.note "${_p}"
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${_p}")
  endif()
endforeach()
