# The project's release notes are the AppStream metadata's <releases> (kursofon.metainfo.xml.in,
# newest first), which software centres show; debian/changelog is the package's own record, which
# also has entries of uploads that change no line of the program.
#
# kursofon_check_versions(METAINFO CHANGELOG) stops the configuration when the release notes'
# newest release is not PROJECT_VERSION, so that no version goes out without its notes, or when
# the changelog's newest entry is not PROJECT_VERSION either, bare or with the suffixes Debian's
# tools give the uploads of other hands: a non-maintainer upload's "+nmuN" and a binary-only
# upload's (binNMU) "+bN", or both.
function(kursofon_check_versions metainfo changelog)
    file(READ "${metainfo}" notes)
    if(NOT notes MATCHES "<release version=\"([^\"]+)\"")
        message(FATAL_ERROR "${metainfo}: no <release> in the release notes")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${metainfo}: the newest release is '${CMAKE_MATCH_1}', not "
                            "${PROJECT_VERSION}; add the notes of this version")
    endif()

    file(STRINGS "${changelog}" newest LIMIT_COUNT 1 REGEX "^[a-z0-9.+-]+ \\(")
    string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" newest "${newest}")
    string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
    if(NOT newest MATCHES "^${version_pattern}(\\+nmu[0-9]+)?(\\+b[0-9]+)?$")
        message(FATAL_ERROR "${changelog}: the newest entry is for '${newest}', not for "
                            "${PROJECT_VERSION}; add one for this version")
    endif()
endfunction()
