#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace kursofon::test {

struct CertificateFiles {
    std::filesystem::path authority;   // the authority's certificate, to trust
    std::filesystem::path certificate; // the server's certificate
    std::filesystem::path key;         // the server's private key
};

// A fresh certificate authority and a server certificate it signed for the given subject
// alternative names, made with the openssl command in dir; name keeps several sets apart.
CertificateFiles
MakeTestCertificates(const TempDir& dir, const std::string& name,
                     const std::string& serverNames = "DNS:localhost,IP:127.0.0.1");

} // namespace kursofon::test
