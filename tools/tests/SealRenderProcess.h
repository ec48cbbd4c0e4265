/*
 * Starts the executable named by the SEALRENDER macro, waits for it and returns its exit code and
 * both streams as an Outcome. A test gets a fixture of its own with a new folder, which is also
 * the default working directory, so relative output names land there and Entries shows what a run
 * left behind. WriteJson prepares input files, and SavedDesign reads back the settings a command
 * line produced.
 */
#pragma once
// Runs the built sealrender as a user does: a process of its own, in a temporary folder.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sealrender_test {

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Outcome {
    int status = -1;
    QByteArray out;
    QString err;
};

class SealRenderProcess : public ::testing::Test {
  protected:
    Outcome Start(const QStringList& args, const QString& workDir = {},
                  const QString& stdoutFile = {}) {
        QProcess p;
        p.setWorkingDirectory(workDir.isEmpty() ? dir.path() : workDir);
        if (!stdoutFile.isEmpty()) {
            // The output then goes to this file, and Outcome::out stays empty.
            p.setStandardOutputFile(stdoutFile);
        }
        p.start(QStringLiteral(SEALRENDER), args);
        Outcome r;
        if (!p.waitForFinished(60000)) { // a minute is far beyond any case here: a hang
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("still running after 60 s");
            return r;
        }
        // A crash is reported as -1, which no test mistakes for an exit code of 0, 1 or 2.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // The file closes on return, so its content is on disk before a later Start reads it.
    void WriteJson(const QString& name, const QJsonDocument& doc) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(doc.toJson());
    }
    QJsonObject SavedDesign(const QStringList& args) {
        const Outcome r = Start(args + QStringList{"--save-design", Path("saved.json")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QFile f(Path("saved.json"));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QStringList Entries(const QString& sub = ".") const {
        return QDir(dir.filePath(sub))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    QTemporaryDir dir;
};

} // namespace sealrender_test
