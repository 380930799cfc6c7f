# Manifest and version resource for our Windows programs (the launcher images and the kit's
# programs), made from one template each so that they cannot drift apart.
#
#   orv_program_resources(<target> ID <id> DESCRIPTION <text> [LEVEL asInvoker|requireAdministrator]
#                         [EXTRA_RC <file>])
#
# Without LEVEL (a library) only the version resource is added.
# The templates stand beside this file; the function is also called from the kit's folders.
set(ORV_PROGRAM_TEMPLATES ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(ORV_PROGRAM_VERSION 1.0.0.0 CACHE INTERNAL "")

function(orv_program_resources target)
  cmake_parse_arguments(arg "" "ID;DESCRIPTION;LEVEL;EXTRA_RC" "" ${ARGN})
  set(ORV_PROGRAM_ID ${arg_ID})
  set(ORV_PROGRAM_DESCRIPTION ${arg_DESCRIPTION})
  set(ORV_EXECUTION_LEVEL ${arg_LEVEL})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources/${target})
  set(ORV_MANIFEST_FILE ${dir}/Program.manifest)
  set(ORV_VERSION_RC ${dir}/Version.rc)
  set(ORV_EXTRA_RC "")
  if(arg_EXTRA_RC)
    set(ORV_EXTRA_RC "#include \"${arg_EXTRA_RC}\"")
  endif()
  if(arg_LEVEL)
    set(ORV_FILE_TYPE VFT_APP)
    configure_file(${ORV_PROGRAM_TEMPLATES}/Program.manifest.in ${ORV_MANIFEST_FILE} @ONLY)
    configure_file(${ORV_PROGRAM_TEMPLATES}/Program.rc.in ${dir}/Program.rc @ONLY)
  else()
    set(ORV_FILE_TYPE VFT_DLL)
    file(WRITE ${dir}/Program.rc.tmp "#include <windows.h>\n#include \"${ORV_VERSION_RC}\"\n")
    configure_file(${dir}/Program.rc.tmp ${dir}/Program.rc COPYONLY)
  endif()
  configure_file(${ORV_PROGRAM_TEMPLATES}/Version.rc.in ${ORV_VERSION_RC} @ONLY)
  target_sources(${target} PRIVATE ${dir}/Program.rc)
  # windres does not see through #include into the manifest: rebuild when the templates change.
  set_property(SOURCE ${dir}/Program.rc APPEND PROPERTY OBJECT_DEPENDS ${ORV_VERSION_RC})
  if(arg_LEVEL)
    set_property(SOURCE ${dir}/Program.rc APPEND PROPERTY OBJECT_DEPENDS ${ORV_MANIFEST_FILE})
  endif()
endfunction()
