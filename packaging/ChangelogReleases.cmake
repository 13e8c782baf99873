# The changelog (debian/changelog) is the one record of releases: the package installs it, and
# the AppStream metadata's <releases> are made from it here.
#
# kursofon_changelog_releases(CHANGELOG OUTPUT_VARIABLE) reads a Debian changelog and sets
# OUTPUT_VARIABLE to one <release> element per entry, newest first, each with its date and its
# items as a list. Stops the configuration when the newest entry is not PROJECT_VERSION, so that
# a package never carries the notes of another version.
function(kursofon_changelog_releases changelog output)
    file(READ "${changelog}" text)
    # A semicolon would split the list of lines: kept as another character until the end.
    string(ASCII 1 semicolon)
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")

    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(releases "")
    set(newest "")
    set(items "")
    set(item "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^kursofon \\(([^)]+)\\) ")
            set(version "${CMAKE_MATCH_1}")
            if(newest STREQUAL "")
                set(newest "${version}")
            endif()
        elseif(line MATCHES "^  \\* (.*)$")
            _kursofon_release_item(items "${item}")
            set(item "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^    +(.*)$")
            string(APPEND item " ${CMAKE_MATCH_1}")
        elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            _kursofon_release_item(items "${item}")
            set(year "${CMAKE_MATCH_3}")
            set(day "${CMAKE_MATCH_1}")
            list(FIND months "${CMAKE_MATCH_2}" month)
            math(EXPR month "${month} + 1")
            foreach(part month day)
                if(${part} LESS 10)
                    set(${part} "0${${part}}")
                endif()
            endforeach()
            string(APPEND releases
                "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
                "      <description>\n        <ul>\n${items}        </ul>\n"
                "      </description>\n    </release>\n")
            set(items "")
            set(item "")
        endif()
    endforeach()
    if(NOT newest STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${changelog}: the newest entry is for '${newest}', not for "
                            "${PROJECT_VERSION}; add one for this version")
    endif()
    string(REPLACE "${semicolon}" ";" releases "${releases}")
    set(${output} "${releases}" PARENT_SCOPE)
endfunction()

# Appends a changelog item, escaped for XML, as an <li> to the text in the variable named
# item_list; nothing when the item is empty.
function(_kursofon_release_item item_list text)
    if(text STREQUAL "")
        return()
    endif()
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${item_list} "${${item_list}}          <li>${text}</li>\n" PARENT_SCOPE)
endfunction()
