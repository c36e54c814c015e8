# The hardening Debian builds its packages with (dpkg-buildflags' "hardening=+all"
# minus what does not apply): a position-independent executable, a stack
# protector, stack-clash probes, control-flow protection where the target has
# it, checked copies of the C library's string and memory functions, and
# relocations made read-only at start-up. Every flag is checked first, so
# another compiler or target builds without the ones it lacks.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "PIYO_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()

check_linker_flag(CXX "LINKER:-z,relro,-z,now" PIYO_HAS_RELRO_NOW)
if(PIYO_HAS_RELRO_NOW)
  add_link_options(LINKER:-z,relro,-z,now)
endif()

# The checked functions need the optimiser's view of object sizes, and they
# would hide from AddressSanitizer the very accesses it is there to catch.
if(NOT PIYO_SANITIZE AND NOT PIYO_FUZZ)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
