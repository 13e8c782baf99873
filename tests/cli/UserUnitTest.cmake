# Installs the build into a fresh prefix and checks the systemd user unit that comes with it.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P UserUnitTest.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(unit "${PREFIX}/lib/systemd/user/kursofon.service")
if(NOT EXISTS "${unit}")
    message(FATAL_ERROR "no unit at ${unit}")
endif()
file(READ "${unit}" text)
foreach(expected
        "\nExecStart=${PREFIX}/bin/kursofon --headless\n"
        "\nExecReload=kill -HUP $MAINPID\n"
        "\nWorkingDirectory=%h\n"
        "\nRestart=on-failure\n"
        "\nTimeoutStopSec=10s\n"
        "\nWantedBy=default.target\n")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the unit lacks '${expected}':\n${text}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
