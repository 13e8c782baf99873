# Read by cpack before it builds a package. Without dpkg-shlibdeps CPack would quietly make a
# package that depends on none of the libraries the program links: stop instead.
if(CPACK_GENERATOR STREQUAL "DEB")
    cmake_policy(PUSH)
    cmake_policy(SET CMP0109 NEW) # found means executable, as CPack's own search has it
    find_program(KURSOFON_DPKG_SHLIBDEPS dpkg-shlibdeps)
    cmake_policy(POP)
    if(NOT KURSOFON_DPKG_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): without it the "
                            "package would name none of the libraries the program needs")
    endif()
endif()
