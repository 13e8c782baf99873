// OpenSSL, loaded by the first TLS session or Base64 encoding rather than at the program's start.
// Every OpenSSL function the program calls is forwarded here; a new one needs its line, or the
// link fails.
#include "base/LibraryOnDemand.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// Turns its argument into a string literal exactly as written, without expanding it, so it must be
// reached through the macro below.
#define KURSOFON_TEXT(x) #x
// The extra step makes the preprocessor expand version before it is quoted: with
// OPENSSL_SHLIB_VERSION defined as 3, "libcrypto.so." and "3" join into "libcrypto.so.3". Used
// directly, KURSOFON_TEXT would give the macro's name instead of its value.
#define KURSOFON_SONAME(name, version) name KURSOFON_TEXT(version)

namespace {

// The name carries the library version of the headers compiled against, so the library loaded has
// the binary interface that the declarations here describe. A build against headers with another
// library version asks for another file.
kursofon::LibraryOnDemand libcrypto(KURSOFON_SONAME("libcrypto.so.", OPENSSL_SHLIB_VERSION));
// libssl depends on libcrypto itself and leaves its errors in libcrypto's per-thread queue. Both
// names must therefore take the same version: ERR_get_error, forwarded to libcrypto, then reads
// what a failed TLS call has queued.
kursofon::LibraryOnDemand libssl(KURSOFON_SONAME("libssl.so.", OPENSSL_SHLIB_VERSION));

} // namespace

// Each entry gives the library that exports the function, the return type, the name, the parameter
// list and the arguments passed on. Keep the types the same as in the OpenSSL headers and the
// arguments in the order of the parameters. Part of OpenSSL's interface consists of macros:
// SSL_CTX_set_min_proto_version becomes a call of SSL_CTX_ctrl, and SSL_set_tlsext_host_name one
// of SSL_ctrl. For such a call the entry needed is that of the function underneath, not of the
// name written in the source.
KURSOFON_FORWARD_ON_DEMAND(libcrypto, void, ERR_clear_error, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libcrypto, unsigned long, ERR_get_error, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libcrypto, const char*, ERR_reason_error_string, (unsigned long code),
                           (code))
KURSOFON_FORWARD_ON_DEMAND(libcrypto, void, ERR_error_string_n,
                           (unsigned long code, char* text, size_t size), (code, text, size))
KURSOFON_FORWARD_ON_DEMAND(libcrypto, int, EVP_EncodeBlock,
                           (unsigned char* to, const unsigned char* from, int size),
                           (to, from, size))
KURSOFON_FORWARD_ON_DEMAND(libcrypto, int, X509_VERIFY_PARAM_set1_ip_asc,
                           (X509_VERIFY_PARAM * parameters, const char* address),
                           (parameters, address))
KURSOFON_FORWARD_ON_DEMAND(libcrypto, const char*, X509_verify_cert_error_string, (long code),
                           (code))

KURSOFON_FORWARD_ON_DEMAND(libssl, const SSL_METHOD*, TLS_client_method, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libssl, SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method))
KURSOFON_FORWARD_ON_DEMAND(libssl, void, SSL_CTX_free, (SSL_CTX * context), (context))
KURSOFON_FORWARD_ON_DEMAND(libssl, long, SSL_CTX_ctrl,
                           (SSL_CTX * context, int command, long number, void* pointer),
                           (context, command, number, pointer))
KURSOFON_FORWARD_ON_DEMAND(libssl, uint64_t, SSL_CTX_set_options,
                           (SSL_CTX * context, uint64_t options), (context, options))
KURSOFON_FORWARD_ON_DEMAND(libssl, void, SSL_CTX_set_verify,
                           (SSL_CTX * context, int mode, SSL_verify_cb callback),
                           (context, mode, callback))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_CTX_set_default_verify_paths, (SSL_CTX * context),
                           (context))
KURSOFON_FORWARD_ON_DEMAND(libssl, SSL*, SSL_new, (SSL_CTX * context), (context))
KURSOFON_FORWARD_ON_DEMAND(libssl, void, SSL_free, (SSL * ssl), (ssl))
KURSOFON_FORWARD_ON_DEMAND(libssl, long, SSL_ctrl,
                           (SSL * ssl, int command, long number, void* pointer),
                           (ssl, command, number, pointer))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_set_fd, (SSL * ssl, int fd), (ssl, fd))
KURSOFON_FORWARD_ON_DEMAND(libssl, X509_VERIFY_PARAM*, SSL_get0_param, (SSL * ssl), (ssl))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_set1_host, (SSL * ssl, const char* host), (ssl, host))
KURSOFON_FORWARD_ON_DEMAND(libssl, void, SSL_set_hostflags, (SSL * ssl, unsigned int flags),
                           (ssl, flags))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_connect, (SSL * ssl), (ssl))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_read, (SSL * ssl, void* buffer, int size),
                           (ssl, buffer, size))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_write, (SSL * ssl, const void* buffer, int size),
                           (ssl, buffer, size))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_get_error, (const SSL* ssl, int result), (ssl, result))
KURSOFON_FORWARD_ON_DEMAND(libssl, long, SSL_get_verify_result, (const SSL* ssl), (ssl))
KURSOFON_FORWARD_ON_DEMAND(libssl, int, SSL_shutdown, (SSL * ssl), (ssl))
