# The program starts without libcurl, OpenSSL and the secret store's libsecret with GIO and GObject
# (GLib itself comes with Qt), which the window does not need before its first cycle: none of them
# is among the libraries loaded with it, and the forwarders that load them on demand are not
# offered to other libraries.
# Run as: cmake -DREADELF=... -DPROGRAM=... -P StartUpLibrariesTest.cmake
execute_process(COMMAND "${READELF}" --wide --dynamic --dyn-syms "${PROGRAM}"
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf failed: ${result}")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libQt6Widgets\\.so")
    message(FATAL_ERROR "no NEEDED entries to check:\n${dynamic}")
endif()
foreach(library libcurl libssl libcrypto libsecret-1 libgio-2\\.0 libgobject-2\\.0 libgmodule-2\\.0)
    if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[${library}\\.so")
        message(FATAL_ERROR "${PROGRAM} loads ${library} at its start")
    endif()
endforeach()
# GLib's own functions may be imported; those of GIO, GObject and libsecret may not.
foreach(prefix curl_ SSL_ ERR_ EVP_ X509_ secret_ g_object_ g_type_ g_signal_ g_value_ g_cancellable_
        g_bus_ g_dbus_ g_async_ g_task_ g_io_error_)
    if(dynamic MATCHES "[ \t]${prefix}[A-Za-z0-9_]*[@\n]")
        message(FATAL_ERROR "${PROGRAM} exports or imports ${CMAKE_MATCH_0}")
    endif()
endforeach()
