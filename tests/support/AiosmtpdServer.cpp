/*
 * Runs the mail server program as a child and reads back what it has stored. The constructor
 * builds the command line around a temporary folder, starts the child and blocks until it prints
 * its port. Message and Envelope never talk to the child: they open numbered files in that folder,
 * and a file that cannot be opened gives nullopt.
 */
#include "support/AiosmtpdServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

namespace kursofon::test {
namespace {

std::vector<std::string> RunnerArguments(const TempDir& store, const std::string& user,
                                         const std::string& password, AiosmtpdServer::Tls tls,
                                         const CertificateFiles* certificates) {
    std::vector<std::string> argv = {KURSOFON_SYSTEM_PYTHON,
                                     KURSOFON_MAIL_SERVER,
                                     "--store",
                                     store.Path().string(),
                                     "--user",
                                     user,
                                     "--password",
                                     password};
    if (tls != AiosmtpdServer::Tls::None) {
        argv.insert(argv.end(),
                    {"--tls", tls == AiosmtpdServer::Tls::StartTls ? "starttls" : "implicit"});
        // certificates is dereferenced here, so it may be null only with Tls::None.
        argv.insert(argv.end(), {"--cert", certificates->certificate.string(), "--key",
                                 certificates->key.string()});
    }
    return argv;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

// store_ is declared before process_, so the folder exists when the arguments are built and is
// removed only after the child has ended.
AiosmtpdServer::AiosmtpdServer(const std::string& user, const std::string& password, Tls tls,
                               const CertificateFiles* certificates)
    : process_(RunnerArguments(store_, user, password, tls, certificates)) {
    // The child's first line must be its port number; if none comes in 30 s, the constructor
    // throws and process_ still ends the child.
    port_ = static_cast<std::uint16_t>(std::stoi(process_.ReadLine(std::chrono::seconds(30))));
}

std::optional<std::string> AiosmtpdServer::Message(int number) const {
    return ReadFile(store_.Path() / (std::to_string(number) + ".eml"));
}

std::optional<std::string> AiosmtpdServer::Envelope(int number) const {
    const auto facts = ReadFile(store_.Path() / (std::to_string(number) + ".json"));
    if (!facts)
        return std::nullopt;
    // {"from": "a@x", "to": ["b@x", "c@x"]} becomes "a@x\nb@x\nc@x\n".
    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(*facts)).object();
    std::string envelope = message["from"].toString().toStdString() + "\n";
    for (const auto& recipient : message["to"].toArray())
        envelope += recipient.toString().toStdString() + "\n";
    return envelope;
}

} // namespace kursofon::test
