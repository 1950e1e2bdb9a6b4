# The modules of the LV2 bundle: shared objects that hosts and editors open at run time.
#
#   zelkor_bundle_module(TARGET DIRECTORY dir RPATH rpath VERSION_SCRIPT map [NODELETE])
#
# Each is named as its file without a "lib" prefix, lies in `dir` of the build tree's bundle,
# finds the bundle's shared libraries through `rpath` (in the build tree as where installed),
# exports only what its version script lists, and is linked with every symbol resolved, bound
# at load time and with read-only relocations. NODELETE keeps it mapped once opened.
function(zelkor_bundle_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NODELETE" "DIRECTORY;RPATH;VERSION_SCRIPT" "")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${arg_RPATH}"
    LINK_DEPENDS ${arg_VERSION_SCRIPT})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${arg_VERSION_SCRIPT}
    -Wl,--no-undefined -Wl,-z,now -Wl,-z,relro)
  if(arg_NODELETE)
    target_link_options(${target} PRIVATE -Wl,-z,nodelete)
  endif()
endfunction()
