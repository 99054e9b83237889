# The program's modules (src/platform/program_modules.h): shared libraries of our own that the
# program loads the first time it needs what they hold. Installed in a folder of their own under
# the library folder, and built at the same place relative to the program in the build tree, so
# that the program finds them the same way in both.
set(MORAVIN_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/moravin)
file(RELATIVE_PATH MORAVIN_MODULE_FOLDER_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${MORAVIN_MODULE_INSTALL_DIR})
get_filename_component(MORAVIN_MODULE_BUILD_DIR
  ${PROJECT_BINARY_DIR}/src/app/${MORAVIN_MODULE_FOLDER_FROM_PROGRAM} ABSOLUTE)
# Where the tests' processes find the modules of this build tree (an ENVIRONMENT_MODIFICATION).
set(MORAVIN_MODULES_SETTING "MORAVIN_MODULES=set:${MORAVIN_MODULE_BUILD_DIR}")

# moravin_module(<target> <sources...>): a module named <target>.so. Only its entries (marked
# MORAVIN_MODULE_ENTRY) are visible.
function(moravin_module target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${MORAVIN_MODULE_BUILD_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PRIVATE
    "MORAVIN_MODULE_ENTRY=extern \"C\" __attribute__((visibility(\"default\")))")
  # What it links statically stays its own.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  if(NOT MORAVIN_FUZZ)  # the fuzzer's instrumentation is resolved by the program loading it
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${MORAVIN_MODULE_INSTALL_DIR})
endfunction()
