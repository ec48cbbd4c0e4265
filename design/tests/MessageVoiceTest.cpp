// Every way a refusal reaches a user names its place once and says it in the interface's
// language: the command line (an option, a design file, a batch entry) in English, with the
// dialog's own prompt in its quotes for the dialog's own keys; the service with both "error"
// (English) and "error-zh" (Chinese) and the key. (The desktop's words are checked with its
// dialog: editor/tests/PreviewMenuTest.cpp.)

#include "server/tests/ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// The text with what may hold other scripts taken out: quoted parts (a prompt, a value the
// user wrote), the forms' names and a form's own words for its texts, in brackets.
QString Unquoted(QString text) {
    // Quoted parts go first: “…”, "…" and full-width brackets with what they hold. In "takes a
    // whole number (“请键入一个整数。”)" this leaves an empty pair of brackets.
    text.remove(QRegularExpression(QStringLiteral("“[^”]*”|\"[^\"]*\"|（[^）]*）")));
    // Plain brackets are removed just when they hold Han characters, so "(this text has 257)"
    // stays and is still checked as English.
    text.remove(QRegularExpression(QStringLiteral("\\([^()]*\\p{Han}[^()]*\\)")));
    for (const char* form : {"公章", "发票专用章", "合同专用章"}) {
        text.remove(QString::fromUtf8(form));
    }
    return text;
}

// Han characters alone count. Full-width punctuation belongs to no single script and does not make
// a text Chinese here.
bool HasHan(const QString& text) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// One refused command line. The message must hold the place, then ": ", then the reason, so the
// reason is written as it follows the colon and must not repeat the place. The name becomes part
// of the test's name, so it has letters and digits only.
struct CliCase {
    const char* name;
    QStringList args;   // the design file (if any) is design.json in the working folder
    const char* design; // its content, or nullptr
    const char* place;  // named exactly once
    const char* reason; // what the message says after the place
};

class MessageVoice : public ::testing::TestWithParam<CliCase> {};

TEST_P(MessageVoice, TheCommandLineNamesThePlaceOnceInEnglish) {
    const CliCase& c = GetParam();
    // Each case runs in a folder of its own, removed afterwards. The relative names in the
    // arguments, design.json and a.png, are resolved there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed at the end of this block, which writes out its buffer before the program
    // starts and reads it.
    if (c.design) {
        QFile file(dir.filePath("design.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.design);
    }
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(SEALRENDER), c.args);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    EXPECT_NE(process.exitCode(), 0) << c.name;
    const QString place = QString::fromUtf8(c.place);
    // Exactly one mention: a message that names its place again when it is passed up from one
    // layer to the next fails here.
    EXPECT_EQ(err.count(place), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(place + ": " + QString::fromUtf8(c.reason))) << err.toStdString();
    EXPECT_FALSE(HasHan(Unquoted(err))) << "in English: " << err.toStdString();
    // The program's own prefix also appears once, so one refusal gives one message.
    EXPECT_EQ(err.count("sealrender: "), 1) << err.toStdString();
}

// The cases cover the ways in: options, a design file and batch entries, which are counted from 1,
// so the fault in the second entry is reported as "entry 2". TooLongText is one character over the
// limit of 256. FormTakesFewer, with 60 characters, keeps that limit and is refused by its form.
// In BatchSize, 60 mm at 4000 dpi are about 9449 pixels (60 / 25.4 × 4000), while the message
// counts the whole image, 9764.
INSTANTIATE_TEST_SUITE_P(
    Paths, MessageVoice,
    ::testing::Values(
        CliCase{"DialogRange",
                {"--char-height", "51", "-o", "a.png"},
                nullptr,
                "--char-height",
                "takes a whole number from 0 to 50 (“请填入一个在0和50之间的整数。”)"},
        CliCase{"NotAWholeNumber",
                {"--seal-size", "9x", "-o", "a.png"},
                nullptr,
                "--seal-size",
                "takes a whole number (“请键入一个整数。”)"},
        CliCase{"TooLongText",
                {"--sub-text1", QString(257, QChar(0x5B57)), "-o", "a.png"},
                nullptr,
                "--sub-text1",
                "at most 256 characters (this text has 257)"},
        CliCase{"FormTakesFewer",
                {"--form", "公章", "--main-text", QString(60, QChar(0x660E)), "-o", "a.png"},
                nullptr,
                "--main-text",
                "has 60 characters; 公章 takes at most"},
        CliCase{"FormNeedsText",
                {"--form", "发票专用章", "-o", "a.png"},
                nullptr,
                "--form",
                "发票专用章 needs main-text"},
        CliCase{"FileKey",
                {"--design", "design.json", "-o", "a.png"},
                R"({"wear": 500})",
                "design.json: key \"wear\"",
                "takes a whole number from 0 to 100"},
        CliCase{"FileDialogRange",
                {"--design", "design.json", "-o", "a.png"},
                R"({"seal-size": 95})",
                "design.json: key \"seal-size\"",
                "takes a whole number from 0 to 90 (“请填入一个在0和90之间的整数。”)"},
        CliCase{"BatchTwoKeys",
                {"--design", "design.json"},
                R"([{"output": "a.png", "height-mm": 30, "scale": 2}])",
                "design.json: entry 1",
                "key \"scale\": the size is set by key \"height-mm\""},
        CliCase{"BatchFormat",
                {"--design", "design.json"},
                R"([{"output": "a.png"}, {"output": "b.bmp", "transparent": true}])",
                "design.json: entry 2",
                "key \"transparent\": needs a PNG or SVG output"},
        CliCase{"BatchSize",
                {"--design", "design.json"},
                R"([{"output": "a.png", "unit": "mm", "width": 60, "dpi": 4000}])",
                "design.json: entry 1",
                "key \"dpi\": the image would be 9764 pixels wide"}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused request. The query is sent as written, so other scripts in it are already
// percent-encoded. The Chinese text is a part of the expected message, not all of it.
struct ServiceCase {
    const char* query;
    const char* key;
    const char* chinese; // what error-zh says
};

// The cases share one server, started before the first and deleted after the last. There is no
// SetUp here, so the test itself checks that the server started.
class ServiceVoice : public ::testing::TestWithParam<ServiceCase> {
  protected:
    static void SetUpTestSuite() { s_server = new ServerProcess({"--quiet"}); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    static ServerProcess* s_server;
};

ServerProcess* ServiceVoice::s_server = nullptr;

TEST_P(ServiceVoice, EveryErrorHasItsKeyAndBothLanguages) {
    ASSERT_TRUE(s_server->Started()) << s_server->Errors();
    const ServiceCase& c = GetParam();
    httplib::Client client("127.0.0.1", s_server->Port());
    client.set_read_timeout(60, 0);
    const auto result = client.Get(std::string("/api/v1/seal?") + c.query);
    // Without an answer there is no result to read, so the test must stop here.
    ASSERT_TRUE(result);
    EXPECT_GE(result->status, 400);
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    const QString english = body["error"].toString();
    const QString chinese = body["error-zh"].toString();
    EXPECT_FALSE(english.isEmpty()) << result->body;
    EXPECT_FALSE(HasHan(Unquoted(english))) << "in English: " << result->body;
    // Searched in the full text, because Unquoted would take out a prompt in quotes. On the
    // command line such a prompt is welcome; in the service's English it is not.
    EXPECT_FALSE(english.contains("请")) << "no dialog prompt in English: " << result->body;
    EXPECT_TRUE(HasHan(chinese)) << result->body;
    EXPECT_TRUE(chinese.contains(QString::fromUtf8(c.chinese))) << result->body;
    EXPECT_EQ(body["key"].toString(), QString::fromUtf8(c.key)) << result->body;
}

// In the queries, %E5%85%AC%E7%AB%A0 is 公章 and %E6%98%8E is 明. The last case gives main-text twice
// with two acceptable values, so it is the repetition that is refused. An unknown key such as
// "colour" is still returned as the answer's key.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServiceVoice,
    ::testing::Values(ServiceCase{"seal-size=95", "seal-size", "请填入一个在0和90之间的整数"},
                      ServiceCase{"wear=500", "wear", "应为 0 到 100 之间的整数"},
                      ServiceCase{"colour=red", "colour", "不认识"},
                      ServiceCase{"format=bmp&transparent=1", "transparent",
                                  "透明背景只用于 PNG 或 SVG"},
                      ServiceCase{"scale=2&diameter-mm=40", "scale", "尺寸已由直径（毫米）设定"},
                      ServiceCase{"output=a.png", "output", "服务器不写文件"},
                      ServiceCase{"form=%E5%85%AC%E7%AB%A0", "form", "公章需要填写印章正文"},
                      ServiceCase{"unit=mm&width=60&dpi=4000&format=png", "dpi", "像素"},
                      ServiceCase{"main-text=%E6%98%8E&main-text=x", "main-text", "重复给出"}));

// A plain TEST does not use the fixture of the same name, so the shared server is not available
// and this test starts its own.
TEST(ServiceVoice, ErrorsAboutNoKeyAreInBothLanguagesToo) {
    ServerProcess server({"--quiet"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    // An empty body stands for a GET. The cases are an unknown path, JSON that breaks off, and
    // valid JSON that is an array of a number where a design is expected.
    for (const auto& [path, body] : std::vector<std::pair<std::string, std::string>>{
             {"/nowhere", ""}, {"/api/v1/seal", "{\"seal-size\":"}, {"/api/v1/seal", "[1]"}}) {
        const auto result =
            body.empty() ? client.Get(path) : client.Post(path, body, "application/json");
        ASSERT_TRUE(result) << path;
        const QJsonObject answer =
            QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
        EXPECT_FALSE(answer["error"].toString().isEmpty()) << result->body;
        EXPECT_TRUE(HasHan(answer["error-zh"].toString())) << result->body;
        // A missing member would be Undefined, for which isNull() is false. The answer must
        // therefore carry "key" with an explicit null.
        EXPECT_TRUE(answer["key"].isNull()) << result->body;
    }
}

} // namespace
