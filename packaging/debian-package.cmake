# Read by cpack before it builds a package. Without dpkg-shlibdeps CPack would quietly make a
# package that depends on none of the libraries the program links: stop instead.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(KURSOFON_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT KURSOFON_DPKG_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): without it the "
                            "package would name none of the libraries the program needs")
    endif()
endif()
