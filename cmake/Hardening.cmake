# Hardening of the release and package builds, as Debian's dpkg-buildflags gives it with
# hardening=+all: the stack protector (strong), fortified libc calls, stack clash protection,
# control-flow protection (CET), format-string errors, full RELRO with immediate binding, and a
# position-independent executable. The program reads data from the network. CMake ignores
# CPPFLAGS, so fortify is set here, where it reaches the compiler.
#
# Off for the sanitized and fuzz builds (their own run-time checks take the place of these, and
# fortified calls would hide accesses from them) and, for fortify, for unoptimised builds, where
# glibc refuses it.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(kursofon_sanitized OFF)
if(KURSOFON_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(kursofon_sanitized ON)
endif()
if(kursofon_sanitized)
    set(kursofon_hardening_default OFF)
else()
    set(kursofon_hardening_default ON)
endif()
option(KURSOFON_HARDENING "Build hardened, as Debian's hardening=+all does"
       ${kursofon_hardening_default})

if(KURSOFON_HARDENING)
    set(optimised "$<NOT:$<CONFIG:Debug>>")
    set(hardening_options -fstack-protector-strong -Wformat -Werror=format-security
        "$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
    # Not every architecture has these.
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "KURSOFON_HAS${flag}" known)
        check_cxx_compiler_flag(${flag} ${known})
        if(${known})
            list(APPEND hardening_options ${flag})
        endif()
    endforeach()
    add_compile_options(${hardening_options})
    add_link_options(-Wl,-z,relro -Wl,-z,now)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
