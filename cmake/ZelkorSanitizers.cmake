# The hardened builds.
#
# ZELKOR_SANITIZE: every target compiled and linked with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, any report fatal. Used for the second run of the
# test suite (build-asan/, see scripts/run-tests.sh); works with clang and gcc.
#
# ZELKOR_FUZZ: the libFuzzer targets of fuzz/ (clang only; build-fuzz/). Every library is
# compiled with the fuzzer's coverage instrumentation (fuzzer-no-link) and the same two
# sanitizers; only the fuzz targets themselves link libFuzzer's driver (ZELKOR_FUZZER_FLAGS).
if(ZELKOR_SANITIZE AND ZELKOR_FUZZ)
  message(FATAL_ERROR "ZELKOR_SANITIZE and ZELKOR_FUZZ are separate builds; ZELKOR_FUZZ "
                      "already builds everything with AddressSanitizer and UBSan")
endif()

# gcc's "undefined" group leaves out float-to-integer conversions that overflow (NaN or a
# huge value cast to an index, say), which clang's includes; both compilers check them here.
set(ZELKOR_SANITIZER_CHECKS address,undefined,float-cast-overflow)
# -O1, the level the sanitizers are designed for: their reports stay exact, and the
# instrumented build compiles in a fraction of the time -O2 takes. Line tables only: every
# frame of a report names its file and line, without the cost of full debug information.
set(ZELKOR_SANITIZER_COMMON_FLAGS -O1 -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND ZELKOR_SANITIZER_COMMON_FLAGS -gline-tables-only)
else()
  list(APPEND ZELKOR_SANITIZER_COMMON_FLAGS -g1)
endif()

if(ZELKOR_SANITIZE)
  add_compile_options(-fsanitize=${ZELKOR_SANITIZER_CHECKS} ${ZELKOR_SANITIZER_COMMON_FLAGS})
  add_link_options(-fsanitize=${ZELKOR_SANITIZER_CHECKS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang links its sanitizer runtime into executables only, so a shared module (the LV2
    # plug-in, linked with --no-undefined) finds it nowhere. The shared runtime serves both;
    # the programs find it through their run path. (gcc always uses the shared libasan.)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE zelkor_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(zelkor_asan_runtime_dir "${zelkor_asan_runtime}" DIRECTORY)
    add_link_options(-shared-libasan "LINKER:-rpath,${zelkor_asan_runtime_dir}")
  endif()
endif()

if(ZELKOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZELKOR_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,${ZELKOR_SANITIZER_CHECKS}
                      ${ZELKOR_SANITIZER_COMMON_FLAGS})
  add_link_options(-fsanitize=${ZELKOR_SANITIZER_CHECKS})
  set(ZELKOR_FUZZER_FLAGS -fsanitize=fuzzer)
endif()

# Leaves `target` out of the sanitizer build: it is not built and none of its tests is listed.
# For what the instrumented test run does not need, and for test programs that cannot run
# under a sanitizer runtime at all: one that replaces malloc itself, or one that loads the
# instrumented plug-in module into Debian's LV2 tools, which are not instrumented. Call it
# after the target's directory has been added.
function(zelkor_leave_out_of_sanitizer_build target)
  if(NOT ZELKOR_SANITIZE OR NOT TARGET ${target})
    return()
  endif()
  set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL TRUE)
  # gtest_discover_tests lists the program's tests through an include file of its directory.
  get_target_property(directory ${target} SOURCE_DIR)
  get_property(includes DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES)
  list(FILTER includes EXCLUDE REGEX "/${target}(\\[[0-9]+\\])?_include\\.cmake$")
  set_property(DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES "${includes}")
endfunction()
