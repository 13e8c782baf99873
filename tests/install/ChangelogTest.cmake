# debian/changelog gives the AppStream metadata its release notes, and the build stops when the
# changelog's newest entry is not the project's version.
# Run as: cmake -DSOURCE_DIR=... -DVERSION=... -P ChangelogTest.cmake
if(DEFINED PROJECT_VERSION) # one configuration's worth, run below as a process of its own
    include(${SOURCE_DIR}/packaging/ChangelogReleases.cmake)
    kursofon_changelog_releases(${SOURCE_DIR}/debian/changelog releases)
    message("${releases}")
    return()
endif()

function(run version result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
                            -DPROJECT_VERSION=${version} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
                    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

run(${VERSION} result output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the changelog does not serve version ${VERSION}:\n${output}")
endif()
string(REGEX MATCH "<release version=\"${VERSION}\" date=\"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\">[ \n]*<description>[ \n]*<ul>[ \n]*<li>[^<]+</li>"
       release "${output}")
if(NOT release)
    message(FATAL_ERROR "no release ${VERSION} with its notes:\n${output}")
endif()

run(0.0.1 result output)
if(result EQUAL 0 OR NOT output MATCHES "the newest entry is for '${VERSION}'")
    message(FATAL_ERROR "a changelog without an entry for 0.0.1 passed for it:\n${output}")
endif()
