/*
 * Starts the built program as a child process, feeds it its whole input, waits for its end and
 * returns its exit code and both output streams.
 */
#include "RunKursofon.h"

namespace kursofon::test {

QProcessEnvironment EnvironmentWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since an inherited "offscreen" would let a window open without a
    // display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

Finished RunKursofon(const QStringList& arguments, const QProcessEnvironment& environment,
                     const QString& folder, const std::string& input) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(KURSOFON_PROGRAM), arguments);
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // A killed child counts as crashed, so a timeout returns -1 as its exit code.
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

} // namespace kursofon::test
