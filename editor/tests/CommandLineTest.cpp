// The program's own options, run as a user runs them: the built program, as a process.

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct Answer {
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// The program with no display to open a window on: asked for help or its version, it must
// answer and end by itself (the wait is only a cap for a program that would not).
Answer Sealmaker(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SEALMAKER_PATH), arguments);
    Answer run;
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(SealmakerCommandLine, HelpAndVersionAnswerWithoutAWindow) {
    struct Case {
        QStringList arguments;
        QString starts;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: sealmaker"},
        {{"-h"}, "Usage: sealmaker"},
        {{"--version"}, "sealmaker " SEAL_VERSION "\n"},
        {{"-V"}, "sealmaker " SEAL_VERSION "\n"},
        {{"-platform", "offscreen", "--version"}, "sealmaker " SEAL_VERSION "\n"},
    };
    for (const Case& c : cases) {
        const Answer run = Sealmaker(c.arguments);
        ASSERT_TRUE(run.finished) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.startsWith(c.starts)) << run.out.toStdString();
        EXPECT_EQ(run.err, QString());
    }
    const Answer help = Sealmaker({"--help"});
    EXPECT_TRUE(help.out.contains("--version"));
    EXPECT_TRUE(help.out.contains(QStringLiteral("保存签章")));
}

} // namespace
