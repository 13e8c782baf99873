# The configuration's check of the versions (packaging/Releases.cmake): the release notes' newest
# release must be the project's version, and the package changelog's newest entry that version,
# bare or as Debian's tools change it for a non-maintainer (+nmuN) or binary-only (+bN) upload.
# Run as: cmake -DSOURCE_DIR=... -DVERSION=... -DWORK_DIR=... -P ReleasesTest.cmake
if(DEFINED PROJECT_VERSION) # one check, run below as a process of its own
    include(${SOURCE_DIR}/packaging/Releases.cmake)
    kursofon_check_versions(${METAINFO} ${CHANGELOG})
    return()
endif()

# check(PROJECT_VERSION CHANGELOG_VERSION EXPECTED): the check on the project's release notes and
# a copy of debian/changelog with an entry for CHANGELOG_VERSION on top (none when it is the
# changelog's own newest), passing (EXPECTED "passes") or stopping.
set(real_changelog ${SOURCE_DIR}/debian/changelog)
file(READ ${real_changelog} changelog_text)
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
function(check project_version changelog_version expected)
    set(changelog ${WORK_DIR}/changelog)
    file(WRITE ${changelog} "kursofon (${changelog_version}) unstable; urgency=medium, binary-only=yes\n\n"
         "  * Binary-only non-maintainer upload for amd64; no source changes.\n\n"
         " -- Build Daemon <buildd@example.org>  Thu, 17 Dec 2026 12:00:00 +0000\n\n"
         "${changelog_text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
                            -DPROJECT_VERSION=${project_version}
                            -DMETAINFO=${SOURCE_DIR}/packaging/kursofon.metainfo.xml.in
                            -DCHANGELOG=${changelog} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
                    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
    if(result EQUAL 0)
        set(outcome passes)
    else()
        set(outcome stops)
    endif()
    if(NOT outcome STREQUAL expected)
        string(APPEND failures "project ${project_version}, changelog ${changelog_version}: "
               "${outcome}, expected ${expected}\n${output}\n")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

# project's version | changelog's newest version | the configuration
check(${VERSION} ${VERSION}            passes)
check(${VERSION} ${VERSION}+b1         passes)
check(${VERSION} ${VERSION}+b12        passes)
check(${VERSION} ${VERSION}+nmu1       passes)
check(${VERSION} ${VERSION}+nmu2+b1    passes)
check(${VERSION} 0.0.1                 stops)
check(${VERSION} ${VERSION}.1          stops)
check(${VERSION} ${VERSION}1           stops)
check(${VERSION} ${VERSION}+b          stops)
check(${VERSION} ${VERSION}+b1+nmu1    stops)
check(${VERSION} ${VERSION}-1          stops)
check(${VERSION} ${VERSION}+deb13u1    stops)
# Notes that lag behind the version stop it, whatever the changelog says.
check(0.0.1      0.0.1                 stops)
check(0.0.1      0.0.1+b1              stops)

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
