/*
 * Runs the openssl command three times to build a short-lived chain in the caller's folder: a
 * self-signed authority, a server key with its signing request, and the server certificate. The
 * last run reads what the first two wrote, so it has to come after them.
 */
#include "support/TestCertificates.h"

#include "support/ChildProcess.h"

#include <vector>

namespace kursofon::test {
namespace {

using Arguments = std::vector<std::string>;

// first is a copy, so joining lists leaves newKey as it was for its second use.
Arguments operator+(Arguments first, const Arguments& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

CertificateFiles MakeTestCertificates(const TempDir& dir, const std::string& name,
                                      const std::string& serverNames) {
    // With name "a", the suffix "-ca.pem" gives "a-ca.pem" in dir.
    const auto file = [&](const std::string& suffix) {
        return (dir.Path() / (name + suffix)).string();
    };
    const CertificateFiles files{file("-ca.pem"), file("-server.pem"), file("-server.key")};
    // "-nodes" leaves the keys unencrypted, so openssl asks for no passphrase.
    const Arguments newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes"};
    RunProgram(Arguments{"openssl", "req", "-x509", "-new"} + newKey +
               Arguments{"-keyout", file("-ca.key"), "-out", files.authority, "-days", "2", "-subj",
                         "/CN=Kursofon test authority " + name, "-addext",
                         "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"});
    RunProgram(Arguments{"openssl", "req", "-new"} + newKey +
               Arguments{"-keyout", files.key.string(), "-out", file("-server.csr"), "-subj",
                         "/CN=localhost"});
    // The signing request carries no alternative names; the signing step adds them from this file.
    const auto extensions = dir.Write(name + "-server.ext", "subjectAltName=" + serverNames +
                                                                "\n"
                                                                "basicConstraints=CA:FALSE\n"
                                                                "extendedKeyUsage=serverAuth\n");
    RunProgram({"openssl", "x509", "-req", "-in", file("-server.csr"), "-CA", files.authority,
                "-CAkey", file("-ca.key"), "-CAcreateserial", "-out", files.certificate, "-days",
                "2", "-extfile", extensions.string()});
    return files;
}

} // namespace kursofon::test
