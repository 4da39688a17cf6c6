# Warnings on for our own targets; the build should stay free of them.
add_library(obrelle_warnings INTERFACE)
target_compile_options(obrelle_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference)
