# Warning set shared by every target of the project.
add_library(zelkor_warnings INTERFACE)
target_compile_options(zelkor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough -Wcast-qual -Wformat=2)
if(ZELKOR_WERROR)
  target_compile_options(zelkor_warnings INTERFACE -Werror)
endif()
