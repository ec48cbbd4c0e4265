// The HTTP API of a running sealserver, checked from outside as its clients use it: a real
// process on a loopback port, real requests.

#include "server/tests/ServerProcess.h"
#include "tools/tests/RandomDesigns.h"

#include <sys/resource.h>

#include <fstream>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A design in both spellings: the JSON of a POST and the command line of sealrender.
struct Design {
    const char* name;
    const char* json;
    std::vector<std::string> options;
    const char* extension;
    const char* mediaType;
};

const Design kDesigns[] = {
    {"classic png",
     R"({"main-text":"明湖星辰数码工坊"})",
     {"--main-text", "明湖星辰数码工坊"},
     "png",
     "image/png"},
    {"bmp 8 bits",
     R"({"format":"bmp","bits":8,"color":"blue"})",
     {"--bits", "8", "--color", "blue"},
     "bmp",
     "image/bmp"},
    {"svg scaled",
     R"({"format":"svg","scale":3,"star":false,"sub-text1":"合同专用章"})",
     {"--scale", "3", "--no-star", "--sub-text1", "合同专用章"},
     "svg",
     "image/svg+xml"},
    {"pdf true size",
     R"({"format":"pdf","diameter-mm":40,"shape":"ellipse","seal-height":70})",
     {"--diameter-mm", "40", "--shape", "ellipse", "--seal-height", "70"},
     "pdf",
     "application/pdf"},
    {"transparent png at 600 dpi",
     R"({"diameter-mm":42,"dpi":600,"transparent":true,"wear":30,"wear-seed":7})",
     {"--diameter-mm", "42", "--dpi", "600", "--transparent", "--wear", "30", "--wear-seed", "7"},
     "png",
     "image/png"},
    {"invoice form",
     R"({"form":"invoice","main-text":"明湖星辰数码工坊有限公司","sub-text2":"91350200MA2Y1234X5","dpi":300})",
     {"--form", "invoice", "--main-text", "明湖星辰数码工坊有限公司", "--sub-text2",
      "91350200MA2Y1234X5", "--dpi", "300"},
     "png",
     "image/png"},
    {"a real company's thirty characters",
     R"({"form":"公章","main-text":"中国浙江省杭州市西湖区明湖星辰数码科技发展有限公司第一分公司","bottom-text":"3301060012345","dpi":200})",
     {"--form", "公章", "--main-text",
      "中国浙江省杭州市西湖区明湖星辰数码科技发展有限公司第一分公司", "--bottom-text",
      "3301060012345", "--dpi", "200"},
     "png",
     "image/png"},
    {"white on red name seal",
     R"({"shape":"rectangle","seal-height":90,"main-text":"张三丰印","cut":"intaglio","format":"svg"})",
     {"--shape", "rectangle", "--seal-height", "90", "--main-text", "张三丰印", "--cut",
      "intaglio"},
     "svg",
     "image/svg+xml"},
};

std::string ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// A PDF names the moment it was made and the program that made it, an SVG the program (in its
// description); everything else must match.
std::string WithoutDates(std::string file) {
    for (const char* key : {"/CreationDate", "/ModDate", "/Creator"}) {
        for (std::size_t at = file.find(key); at != std::string::npos;
             at = file.find(key, at + 1)) {
            const std::size_t end = file.find(')', at);
            file.replace(at, end - at, key);
        }
    }
    if (const std::size_t at = file.find("<desc>"); at != std::string::npos) {
        const std::size_t end = file.find("</desc>", at);
        if (end != std::string::npos) {
            file.erase(at + 6, end - at - 6);
        }
    }
    return file;
}

QJsonObject JsonOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

class ServerApiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_server = new ServerProcess({"--quiet"}); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->Started()) << s_server->Errors(); }

    static httplib::Client Client() {
        httplib::Client client("127.0.0.1", s_server->Port());
        client.set_read_timeout(60, 0);
        return client;
    }
    static httplib::Result PostJson(const std::string& body) {
        return Client().Post("/api/v1/seal", body, "application/json");
    }

    static ServerProcess* s_server;
};

ServerProcess* ServerApiTest::s_server = nullptr;

TEST_F(ServerApiTest, EveryFormatIsTheImageSealrenderWritesForTheSameDesign) {
    QTemporaryDir dir;
    for (const Design& design : kDesigns) {
        SCOPED_TRACE(design.name);
        const auto result = PostJson(design.json);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), design.mediaType);
        EXPECT_EQ(result->get_header_value("Content-Disposition"),
                  std::string("inline; filename=\"seal.") + design.extension + "\"");
        EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");

        const std::string file = dir.filePath(QString("seal.") + design.extension).toStdString();
        std::vector<std::string> argv{SEALRENDER, "-o", file};
        argv.insert(argv.end(), design.options.begin(), design.options.end());
        ASSERT_EQ(RunProgram(argv), 0);
        const std::string expected = ReadAll(file);
        ASSERT_FALSE(expected.empty());
        if (std::string(design.extension) == "pdf" || std::string(design.extension) == "svg") {
            EXPECT_TRUE(WithoutDates(result->body) == WithoutDates(expected))
                << "the server's file differs from sealrender's";
            EXPECT_EQ(result->body.find("sealrender"), std::string::npos)
                << "the server's file names the program that made it";
        } else {
            EXPECT_TRUE(result->body == expected) << "the server's image differs from sealrender's";
        }
    }
}

TEST_F(ServerApiTest, GetTakesTheDesignAsQueryParametersAndIsCacheable) {
    auto client = Client();
    const httplib::Params params{{"main-text", "明湖星辰"},
                                 {"star", "0"},
                                 {"scale", "2"},
                                 {"transparent", "1"},
                                 {"download", "1"}};
    const auto first = client.Get("/api/v1/seal", params, {});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(first->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(first->get_header_value("Content-Disposition"), "attachment; filename=\"seal.png\"");
    const QImage image = QImage::fromData(QByteArray::fromStdString(first->body));
    EXPECT_EQ(image.width(), 396);
    EXPECT_TRUE(image.hasAlphaChannel());
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_NE(first->get_header_value("Cache-Control").find("max-age"), std::string::npos);

    // The same design written in another order is the same image, by its tag.
    const httplib::Params reordered{{"download", "true"},
                                    {"transparent", "true"},
                                    {"scale", "2"},
                                    {"star", "false"},
                                    {"main-text", "明湖星辰"}};
    const auto again = client.Get("/api/v1/seal", reordered, {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());

    const auto other =
        client.Get("/api/v1/seal", {{"main-text", "明湖"}}, {{"If-None-Match", etag}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    EXPECT_NE(other->get_header_value("ETag"), etag);
}

// A name cut other than as typed is said in the answer's headers, in English and Chinese,
// checked or not; a name cut as typed says nothing.
TEST_F(ServerApiTest, ANameCutOtherThanTypedIsSaidInTheHeaders) {
    auto client = Client();
    const auto completed =
        client.Get("/api/v1/seal",
                   httplib::Params{{"form", "法定代表人名章方20"}, {"main-text", "欧阳修"}}, {});
    ASSERT_TRUE(completed);
    ASSERT_EQ(completed->status, 200) << completed->body;
    const QString english = QUrl::fromPercentEncoding(
        QByteArray::fromStdString(completed->get_header_value("Seal-Notes")));
    EXPECT_TRUE(english.contains(QString::fromUtf8("is cut as \"欧阳修印\"")))
        << english.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(
                  QByteArray::fromStdString(completed->get_header_value("Seal-Notes-Zh"))),
              QString::fromUtf8("印章正文“欧阳修”按刻章惯例刻作“欧阳修印”"));
    for (const httplib::Params& asTyped :
         {httplib::Params{
              {"form", "法定代表人名章方20"}, {"main-text", "欧阳修"}, {"complete-name", "0"}},
          httplib::Params{{"form", "法定代表人名章方20"}, {"main-text", "王小明"}}}) {
        const auto typed = client.Get("/api/v1/seal", asTyped, {});
        ASSERT_TRUE(typed);
        ASSERT_EQ(typed->status, 200) << typed->body;
        EXPECT_FALSE(typed->has_header("Seal-Notes"));
        EXPECT_FALSE(typed->has_header("Seal-Notes-Zh"));
    }
}

struct Refusal {
    const char* name;
    const char* method; // "POST" with body, or "GET" with a raw query
    const char* contentType;
    std::string payload;
    int status;
    const char* key; // "" for none
};

TEST_F(ServerApiTest, EveryErrorIsJsonWithItsStatusAndKey) {
    const std::string hugeBody = R"({"main-text":")" + std::string(70 * 1024, 'a') + "\"}";
    const std::string hugeQuery = "main-text=" + std::string(20000, 'a');
    const std::string hugeKey = std::string(60000, 'k');
    const std::string echoedKey = std::string(64, 'k') + "…";
    const Refusal refusals[] = {
        {"a key twice", "POST", "application/json", R"({"format":"svg","format":"png"})", 400,
         "format"},
        {"a key twice, once escaped", "POST", "application/json",
         R"({"format":"svg","form\u0061t":"png"})", 400, "format"},
        {"a NUL escaped", "POST", "application/json", R"({"main-text":"a\u0000b"})", 400, ""},
        {"a NUL as it is", "POST", "application/json", std::string("{\"main-text\":\"a\0b\"}", 18),
         400, ""},
        {"half a surrogate pair", "POST", "application/json", R"({"main-text":"\ud800"})", 400, ""},
        {"a 60 KB unknown key", "POST", "application/json", "{\"" + hugeKey + "\":1}", 400,
         echoedKey.c_str()},
        {"value out of range", "POST", "application/json", R"({"seal-size":999})", 400,
         "seal-size"},
        {"unknown key", "POST", "application/json", R"({"seal-sise":80})", 400, "seal-sise"},
        {"wrong type", "POST", "application/json", R"({"star-size":"big"})", 400, "star-size"},
        {"output refused", "POST", "application/json", R"({"output":"/tmp/x.png"})", 400, "output"},
        {"font file refused", "POST", "application/json",
         R"({"main-text-font-file":"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"})",
         400, "main-text-font-file"},
        {"picture refused", "POST", "application/json", R"({"centre-image":"/etc/logo.svg"})", 400,
         "centre-image"},
        {"malformed json", "POST", "application/json", R"({"main-text": "明)", 400, ""},
        {"not an object", "POST", "application/json", R"([{"main-text":"明"}])", 400, ""},
        {"invalid utf-8", "POST", "application/json", "{\"main-text\":\"\xE6\x98\"}", 400, ""},
        {"overlong utf-8", "POST", "application/json", "{\"main-text\":\"\xC0\xAF\"}", 400, ""},
        {"body too large", "POST", "application/json", hugeBody, 413, ""},
        {"image too large", "POST", "application/json", R"({"diameter-mm":300,"dpi":1200})", 413,
         "diameter-mm"},
        {"text content type", "POST", "text/plain", R"({"main-text":"明"})", 415, ""},
        {"form content type", "POST", "application/x-www-form-urlencoded", "main-text=x", 415, ""},
        {"transparent bmp", "POST", "application/json", R"({"format":"bmp","transparent":true})",
         400, "transparent"},
        {"strict layout", "POST", "application/json",
         R"({"bottom-text":"ABC","bottom-text-size":100,"strict":true})", 400, "bottom-text"},
        {"form without its texts", "POST", "application/json", R"({"form":"invoice"})", 400,
         "form"},
        {"a name longer than its form takes", "POST", "application/json",
         R"({"form":"公章38","main-text":"中国浙江省杭州市西湖区明湖星辰数码科技发展有限公司第一分公司中国浙江省杭州市西湖区明湖星辰数码科技发展有限公司第一分公司"})",
         400, "main-text"},
        {"pixels in a form", "POST", "application/json",
         R"({"form":"公章","main-text":"测试","seal-size":3})", 400, "seal-size"},
        {"query invalid utf-8", "GET", "", "main-text=%E6%98", 400, "main-text"},
        {"query key twice", "GET", "", "scale=2&scale=3", 400, "scale"},
        {"query bad flag", "GET", "", "star=maybe", 400, "star"},
        {"query output", "GET", "", "output=seal.png", 400, "output"},
        // What the body refuses the query refuses too.
        {"query NUL", "GET", "", "main-text=A%00B", 400, "main-text"},
        {"query broken escape", "GET", "", "main-text=%ZZ", 400, "main-text"},
        {"query escape cut short", "GET", "", "format=png&main-text=AB%4", 400, "main-text"},
        {"a seal under a pixel", "POST", "application/json", R"({"diameter-mm":1e-300})", 400,
         "diameter-mm"},
        {"a seal under a pixel, asked", "GET", "", "diameter-mm=0.01&dpi=600", 400, "diameter-mm"},
        {"query too long", "GET", "", hugeQuery, 414, ""},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        auto client = Client();
        httplib::Result result =
            std::string(refusal.method) == "POST"
                ? client.Post("/api/v1/seal", refusal.payload, refusal.contentType)
                : client.Get("/api/v1/seal?" + refusal.payload);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, refusal.status) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const QJsonObject body = JsonOf(result->body);
        EXPECT_FALSE(body.value("error").toString().isEmpty()) << result->body;
        EXPECT_TRUE(body.contains("key"));
        if (*refusal.key) {
            EXPECT_EQ(body.value("key").toString().toStdString(), refusal.key) << result->body;
        } else {
            EXPECT_TRUE(body.value("key").isNull()) << result->body;
        }
        EXPECT_EQ(result->body.find("Traceback"), std::string::npos);
    }
    // A reason with a Chinese form carries it for the page; the English stays for the API.
    const auto wear = PostJson(R"({"wear":5000})");
    ASSERT_TRUE(wear);
    EXPECT_EQ(JsonOf(wear->body).value("error").toString(),
              QStringLiteral("takes a whole number from 0 to 100"));
    EXPECT_EQ(JsonOf(wear->body).value("error-zh").toString(),
              QStringLiteral("应为 0 到 100 之间的整数"));
    // The server is still there.
    const auto health = Client().Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_F(ServerApiTest, FormsDefaultsPageAndDocumentAreServed) {
    auto client = Client();
    const auto forms = client.Get("/api/v1/forms");
    ASSERT_TRUE(forms);
    const QJsonArray list = JsonOf(forms->body).value("forms").toArray();
    ASSERT_EQ(list.size(), 13);
    const QJsonObject invoice = list.first().toObject();
    EXPECT_EQ(invoice.value("name").toString(), QStringLiteral("发票专用章"));
    EXPECT_EQ(invoice.value("width-mm").toDouble(), 40);
    EXPECT_EQ(invoice.value("height-mm").toDouble(), 30);
    EXPECT_EQ(invoice.value("needs").toArray().size(), 2);

    const auto defaults = client.Get("/api/v1/defaults");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(JsonOf(defaults->body).value("seal-size").toInt(), 90);

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("印章设计"), std::string::npos);
    EXPECT_EQ(page->body.find("http"), std::string::npos)
        << "the page loads nothing from elsewhere";
    for (const char* asset : {"/page.js", "/page.css"}) {
        const auto file = client.Get(asset);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_GT(file->body.size(), 1000u);
    }
    const auto document = client.Get("/api/v1/openapi.json");
    ASSERT_TRUE(document);
    const QJsonObject openapi = JsonOf(document->body);
    EXPECT_EQ(openapi.value("openapi").toString(), "3.0.3");
    EXPECT_TRUE(openapi.value("paths").toObject().contains("/api/v1/seal"));

    const auto missing = client.Get("/api/v2/seal");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(JsonOf(missing->body).value("error").toString(), "no such resource");
}

TEST_F(ServerApiTest, ManyConcurrentClientsGetTheirOwnImages) {
    constexpr int kClients = 32;
    constexpr int kRequests = 6;
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([c, &wrong] {
            auto client = Client();
            client.set_keep_alive(true);
            for (int r = 0; r < kRequests; ++r) {
                const int size = 40 + (c * kRequests + r) % 50;
                const auto result = client.Get("/api/v1/seal?seal-size=" + std::to_string(size) +
                                               "&format=svg&main-text=" + std::to_string(c));
                if (!result || result->status != 200 ||
                    result->body.find("<svg") == std::string::npos) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(wrong.load(), 0);

    const auto metrics = Client().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(
        metrics->body.find("sealserver_requests_total{route=\"/api/v1/seal\",status=\"200\"}"),
        std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("sealserver_request_duration_seconds_bucket{le=\"+Inf\"}"),
              std::string::npos);
    EXPECT_NE(metrics->body.find("sealserver_images_total{format=\"svg\"}"), std::string::npos);
}

// As many clients as there are connections, each asking at the same moment for a small image
// (half a millisecond's work): every one is drawn, none told the service is busy.
TEST_F(ServerApiTest, EveryOneOfTwoHundredFiftySixCheapRequestsIsDrawn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "admission follows the drawing speed, which the sanitizers slow tenfold";
#endif
    constexpr int kClients = 256;
    std::atomic<int> drawn{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([c, &drawn, &ready] {
            auto client = Client();
            ++ready;
            while (ready.load() < kClients) {
                std::this_thread::yield();
            }
            const auto result = client.Get("/api/v1/seal?main-text=" + std::to_string(c));
            if (result && result->status == 200) {
                ++drawn;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(drawn.load(), kClients);
}

// Clients that connect at the same moment (a page's images, a batch's workers) are all
// answered: none of their connections is dropped before it is accepted. (As many as may wait
// for a render by default: more are told 503.)
TEST_F(ServerApiTest, ABurstOfConnectionsIsAnsweredWhole) {
    constexpr int kClients = 64;
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([c, &ready, &failed] {
            auto client = Client();
            // A dropped connection shows as a wait for the kernel's retransmissions (seconds
            // to a minute); these 64 small images take well under a second to draw.
            client.set_read_timeout(10, 0);
            ++ready;
            while (ready.load() < kClients) {
                std::this_thread::yield();
            }
            const auto result =
                client.Get("/api/v1/seal?format=svg&main-text=" + std::to_string(c));
            if (!result || result->status != 200) {
                ++failed;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(failed.load(), 0);
}

// A design that takes a while to draw: the largest PNG the server makes.
// A metric's value in a Prometheus exposition (a line "name value"), or -1 if it has none.
double MetricValue(const std::string& exposition, const std::string& name) {
    const std::size_t at = ("\n" + exposition).find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(exposition.substr(at + name.size() + 1));
}

// The whole seconds a 503 asks to wait (when the work ahead should be done), or -1.
int RetryAfterSeconds(const httplib::Response& response) {
    const std::string value = response.get_header_value("Retry-After");
    if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != value.npos) {
        return -1;
    }
    return std::stoi(value);
}

constexpr const char* kSlowQuery = "/api/v1/seal?scale=16&wear=60&bottom-text=ABCDEFG";

TEST(ServerRunning, RendersBeyondThePoolAndItsQueueAreTurnedAwayWith503) {
    ServerProcess server({"--quiet", "--renders", "1", "--queue", "0"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    std::atomic<int> ok{0}, busy{0}, other{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.Port());
            client.set_read_timeout(120, 0);
            const auto result =
                client.Get(std::string(kSlowQuery) + "&wear-seed=" + std::to_string(c));
            if (result && result->status == 200) {
                ++ok;
            } else if (result && result->status == 503 && RetryAfterSeconds(*result) >= 1 &&
                       RetryAfterSeconds(*result) <= 60 &&
                       result->get_header_value("Cache-Control") == "no-store" &&
                       !result->has_header("ETag") &&
                       !JsonOf(result->body).value("error").toString().isEmpty()) {
                ++busy;
            } else {
                ++other;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_GE(ok.load(), 1);
    EXPECT_GE(busy.load(), 1);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// Every piece of work a design causes, its millimetres fitted included, is done by the pool
// within its bounds: a flood of millimetre designs that are refused anyway meets 503s, not a
// thread per connection measuring faces. A design that takes longer than --time-limit is
// answered 400, naming the limit, and the pool's thread serves the next request; one expected
// to take longer is refused before it is begun.
TEST(ServerRunning, WorkOfEveryKindIsHeldToThePoolAndToItsTime) {
    ServerProcess server({"--quiet", "--renders", "1", "--queue", "0", "--time-limit", "1"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    const std::string name = QString("明湖星辰").repeated(64).toStdString();
    const std::string refused = R"({"form":"公章","main-text":")" + name + R"("})";
    std::atomic<int> tooLong{0}, busy{0}, other{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.Port());
            client.set_read_timeout(120, 0);
            while (!go) {
                std::this_thread::yield();
            }
            const auto result = client.Post("/api/v1/seal", refused, "application/json");
            if (result && result->status == 400 &&
                JsonOf(result->body).value("key").toString() == "main-text") {
                ++tooLong;
            } else if (result && result->status == 503) {
                ++busy;
            } else {
                ++other;
            }
        });
    }
    go = true;
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_GE(tooLong.load(), 1);
    EXPECT_GE(busy.load(), 1);
    EXPECT_EQ(other.load(), 0);

    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(120, 0);
    const std::string costly =
        R"({"bottom-text":")" + name + R"(","bottom-text-width":100,"cut":"intaglio","scale":2})";
    const auto stopped = client.Post("/api/v1/seal", costly, "application/json");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 400);
    EXPECT_TRUE(JsonOf(stopped->body).value("error").toString().contains("took longer than 1 s"))
        << stopped->body;
    EXPECT_NE(stopped->get_header_value("Cache-Control").find("no-store"), std::string::npos);
    // A design expected to take longer than the limit is refused before it is begun (413), in
    // both languages, instead of holding the thread until the limit stops it.
    const auto asked = std::chrono::steady_clock::now();
    const auto tooLarge = client.Get("/api/v1/seal?main-text=%E6%98%8E%E6%B9%96&diameter-mm=42"
                                     "&dpi=2400&wear=100&cut=intaglio");
    const auto answeredIn = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413) << tooLarge->body;
    EXPECT_LT(answeredIn, std::chrono::milliseconds(800)) << "not begun, so not stopped at 1 s";
    const QJsonObject refusal = JsonOf(tooLarge->body);
    EXPECT_TRUE(refusal.value("error").toString().contains("more than the 1 s")) << tooLarge->body;
    EXPECT_TRUE(refusal.value("error-zh").toString().contains("1 秒的绘制时限")) << tooLarge->body;
    EXPECT_EQ(tooLarge->get_header_value("Cache-Control"), "no-store");
    // So is one whose cost is a micro-text ring of some 1,100 glyphs, each cut out of a worn
    // face in a PDF (about 3.5 s on one core, at a resolution that costs nothing else).
    const auto ringAsked = std::chrono::steady_clock::now();
    const auto ring = client.Post(
        "/api/v1/seal",
        R"({"form":"公章","main-text":"杭州市西湖区明湖星辰数码科技有限公司","micro-text":"杭州市西湖区明湖星辰数码科技有限公司","micro-text-height":0.1,"dpi":300,"wear":40,"cut":"intaglio","format":"pdf"})",
        "application/json");
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->status, 413) << ring->body;
    EXPECT_LT(std::chrono::steady_clock::now() - ringAsked, std::chrono::milliseconds(800));
    const auto cheap = client.Get("/api/v1/seal?main-text=%E6%98%8E%E6%B9%96");
    ASSERT_TRUE(cheap);
    EXPECT_EQ(cheap->status, 200);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// Four clients asking for seals that take a second or more each do not hold a small image
// behind them: it is drawn beside them, at once.
TEST(ServerRunning, ASmallImageIsDrawnBesideFourClientsOfCostlyOnes) {
    ServerProcess server({"--quiet", "--renders", "2"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(120, 0);
    // A 20 mm seal at 300 dpi: drawn at its true size, like the costly ones, by the same pool.
    const std::string cheap = "/api/v1/seal?main-text=%E6%98%8E%E6%B9%96&diameter-mm=20&dpi=";
    ASSERT_TRUE(client.Get(cheap + "300")); // the fonts are loaded
    std::atomic<int> costlyDone{0};
    std::vector<std::thread> costly;
    for (int c = 0; c < 4; ++c) {
        costly.emplace_back([&, c] {
            httplib::Client costlyClient("127.0.0.1", server.Port());
            costlyClient.set_read_timeout(300, 0);
            // A 42 mm seal at 2200 dpi, worn and cut in intaglio: about 1.5 s here.
            const auto result = costlyClient.Get(
                "/api/v1/seal?main-text=%E4%BA%91%E5%B8%86&diameter-mm=42&dpi=2200&wear=100"
                "&cut=intaglio&wear-seed=" +
                std::to_string(c + 1));
            EXPECT_TRUE(result && (result->status == 200 || result->status == 503));
            ++costlyDone;
        });
    }
    // Until all four are with the service, drawn or waiting.
    for (int i = 0; i < 1000; ++i) {
        const auto metrics = client.Get("/metrics");
        if (metrics && MetricValue(metrics->body, "sealserver_renders_in_flight") +
                               MetricValue(metrics->body, "sealserver_renders_waiting") ==
                           4) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double slowest = 0;
    for (int i = 0; i < 5; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        const auto image = client.Get(cheap + std::to_string(301 + i));
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, 200);
    }
    const bool stillDrawing = costlyDone < 4;
    for (std::thread& thread : costly) {
        thread.join();
    }
    ASSERT_TRUE(stillDrawing) << "the costly seals were done before the small ones were asked";
    EXPECT_LT(slowest, 0.5);

    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(ServerRunning, SigtermAnswersTheRequestsInFlightThenStops) {
    ServerProcess server;
    ASSERT_TRUE(server.Started()) << server.Errors();
    std::vector<std::thread> clients;
    std::atomic<int> whole{0};
    for (int c = 0; c < 3; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.Port());
            client.set_read_timeout(120, 0);
            const auto result =
                client.Get(std::string(kSlowQuery) + "&wear-seed=" + std::to_string(c));
            if (result && result->status == 200 &&
                !QImage::fromData(QByteArray::fromStdString(result->body)).isNull()) {
                ++whole;
            }
        });
    }
    // All three requests are in: being drawn or waiting to be (on a loaded machine a client
    // may connect late, and a request that comes after SIGTERM is rightly refused).
    for (int i = 0; i < 2000; ++i) {
        httplib::Client probe("127.0.0.1", server.Port());
        const auto metrics = probe.Get("/metrics");
        if (metrics && MetricValue(metrics->body, "sealserver_renders_in_flight") +
                               MetricValue(metrics->body, "sealserver_renders_waiting") >=
                           3) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(whole.load(), 3) << server.Errors();
    const std::string log = server.Errors();
    EXPECT_NE(log.find("SIGTERM: finishing the requests in flight"), std::string::npos) << log;
    EXPECT_NE(log.find("sealserver: stopped"), std::string::npos) << log;
}

// A connection to the server on loopback, or -1.
int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens a connection that sends part of a request and then nothing.
int StalledConnection(int port) {
    const int fd = ConnectTo(port);
    if (fd < 0) {
        return -1;
    }
    const char partial[] = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    (void)!::write(fd, partial, sizeof partial - 1);
    return fd;
}

// What comes on a connection until it closes or stays quiet for that many seconds.
std::string ReadUntilClosed(int fd, int quietSeconds) {
    timeval quiet{quietSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

// Sends raw bytes on a connection of its own and returns what came back before it closed or
// went quiet for a second.
std::string RawExchange(int port, const std::string& bytes) {
    const int fd = ConnectTo(port);
    if (fd < 0) {
        return {};
    }
    (void)!::write(fd, bytes.data(), bytes.size());
    const std::string answer = ReadUntilClosed(fd, 1);
    ::close(fd);
    return answer;
}

// A client that sends Expect: 100-continue waits for the go-ahead before its body: it gets
// it at once, and one the server refuses gets its final answer instead.
TEST_F(ServerApiTest, ExpectContinueIsAnsweredAtOnce) {
    const std::string body = R"({"main-text":"x"})";
    const auto head = [&](const char* type) {
        return std::string("POST /api/v1/seal HTTP/1.1\r\nHost: x\r\nContent-Type: ") + type +
               "\r\nContent-Length: 17\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n";
    };
    // Reads until the text arrives or the connection ends; the wait is only a cap.
    const auto readUntil = [](int fd, const std::string& text) {
        timeval cap{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &cap, sizeof cap);
        std::string got;
        char buffer[4096];
        while (got.find(text) == std::string::npos) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    };
    {
        const int fd = ConnectTo(s_server->Port());
        ASSERT_GE(fd, 0);
        const std::string ask = head("application/json");
        ASSERT_EQ(::write(fd, ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
        const std::string go = readUntil(fd, "\r\n\r\n");
        EXPECT_EQ(go, "HTTP/1.1 100 Continue\r\n\r\n");
        ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
        const std::string answer = readUntil(fd, "\x89PNG");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
        ::close(fd);
    }
    {
        const int fd = ConnectTo(s_server->Port());
        ASSERT_GE(fd, 0);
        const std::string ask = head("text/plain");
        ASSERT_EQ(::write(fd, ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
        const std::string answer = readUntil(fd, "\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 415", 0), 0u) << answer;
        ::close(fd);
    }
}

// A client that sends a body far over the limit in one go, as most libraries do, reads the
// 413 after it: the service drains what still comes instead of resetting the connection.
TEST_F(ServerApiTest, ARefusedBodysAnswerReachesItsClient) {
    const std::string body = "{\"main-text\":\"" + std::string(2 * 1024 * 1024, 'a') + "\"}";
    const std::string request = "POST /api/v1/seal HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const int fd = ConnectTo(s_server->Port());
    ASSERT_GE(fd, 0);
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(sent, request.size()) << "the connection was reset while sending: " << errno;
    const std::string answer = ReadUntilClosed(fd, 30); // the wait is only a cap
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
    // The service is still there for the next client.
    EXPECT_EQ(RawExchange(s_server->Port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n"
                                            "Connection: close\r\n\r\n")
                  .rfind("HTTP/1.1 200", 0),
              0u);
}

// Designs of few pixels but many characters, worn and cut in intaglio, as PDF (each some
// 0.9 s here, as long as a 2000-pixel image): they are costly work, so they never hold every
// thread, and a small SVG is drawn beside them.
TEST(ServerRunning, DesignsOfManyCharactersAreCostlyWork) {
    ServerProcess server({"--quiet", "--renders", "2"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(120, 0);
    ASSERT_TRUE(client.Get("/api/v1/seal?format=svg")); // the fonts are loaded
    const std::string line = QString("明").repeated(64).toStdString();
    const std::string heavy = R"({"main-text":")" + line + R"(","sub-text1":")" + line +
                              R"(","sub-text2":")" + line + R"(","bottom-text":")" + line +
                              R"(","cut":"intaglio","wear":100,"format":"pdf"})";
    std::atomic<int> done{0};
    std::vector<std::thread> attackers;
    for (int c = 0; c < 4; ++c) {
        attackers.emplace_back([&] {
            httplib::Client attacker("127.0.0.1", server.Port());
            attacker.set_read_timeout(300, 0);
            const auto result = attacker.Post("/api/v1/seal", heavy, "application/json");
            EXPECT_TRUE(result && (result->status == 200 || result->status == 503));
            ++done;
        });
    }
    // Until all four are with the service (drawn, waiting, or answered already).
    double drawing = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto metrics = client.Get("/metrics");
        ASSERT_TRUE(metrics);
        drawing = MetricValue(metrics->body, "sealserver_renders_in_flight");
        const double waiting = MetricValue(metrics->body, "sealserver_renders_waiting");
        if (drawing + waiting + done >= 4 && drawing >= 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool stillDrawing = done < 4;
    EXPECT_LE(drawing, 1) << "a thread is kept for cheap work";
    const auto small = client.Get("/api/v1/seal?main-text=%E6%98%8E%E6%B9%96&format=svg");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
    for (std::thread& thread : attackers) {
        thread.join();
    }
    ASSERT_TRUE(stillDrawing) << "the costly seals were done before they were counted";
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// While one client's burst of costly seals waits, another client's first costly seal takes
// its turn after one of the burst's: it is drawn, not refused.
TEST(ServerRunning, AnotherClientsFirstCostlySealTakesItsTurn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "admission follows the drawing speed, which the sanitizers slow tenfold";
#endif
    ServerProcess server({"--quiet", "--renders", "2"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(120, 0);
    // A 42 mm seal at 2200 dpi, worn and cut in intaglio: about 1.5 s here.
    const std::string costly = "/api/v1/seal?main-text=%E4%BA%91%E5%B8%86&diameter-mm=42"
                               "&dpi=2200&wear=100&cut=intaglio&wear-seed=";
    ASSERT_TRUE(client.Get(costly + "0")); // the fonts are loaded, the speed measured once
    std::atomic<int> refused{0}, answered{0};
    std::vector<std::thread> burst;
    for (int c = 0; c < 40; ++c) {
        burst.emplace_back([&, c] {
            httplib::Client own("127.0.0.1", server.Port());
            own.set_read_timeout(300, 0);
            const auto result = own.Get(costly + std::to_string(c + 1));
            EXPECT_TRUE(result);
            ++(result && result->status == 503 ? refused : answered);
        });
    }
    // Until some of the burst have been refused for the wait ahead of them: the burst fills
    // what its client may wait for.
    for (int i = 0; i < 3000 && refused == 0 && answered < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool filled = refused > 0;
    std::string answer;
    if (const int fd = ConnectFrom(server.Port(), "127.0.0.2"); fd >= 0) {
        const std::string ask =
            "GET " + costly + "999 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        if (::write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
            answer = ReadUntilClosed(fd, 120);
        }
        ::close(fd);
    }
    for (std::thread& thread : burst) {
        thread.join();
    }
    ASSERT_TRUE(filled) << "the burst did not fill the queue";
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 400);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// What HTTP says of methods, ranges, media types and validators, on the image and the other
// resources.
TEST_F(ServerApiTest, MethodsRangesMediaTypesAndValidatorsAreHttps) {
    auto client = Client();
    const std::string query = "/api/v1/seal?main-text=%E6%98%8E%E6%B9%96";
    const auto whole = client.Get(query);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    // A thousand ranges of a generated image: the image, once.
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 999; ++i) {
        ranges += ",0-";
    }
    const auto ranged = client.Get(query, {{"Range", ranges}});
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 200);
    EXPECT_EQ(ranged->body, whole->body);
    // Other methods: 405 naming those taken; OPTIONS names them too.
    for (const char* method : {"DELETE", "PUT", "PATCH"}) {
        const std::string answer =
            RawExchange(s_server->Port(), std::string(method) +
                                              " /api/v1/seal HTTP/1.1\r\nHost: x\r\n"
                                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 405", 0), 0u) << method << ": " << answer;
        EXPECT_NE(answer.find("Allow: GET, HEAD, POST, OPTIONS"), std::string::npos) << answer;
    }
    const auto options = client.Options("/healthz");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 204);
    EXPECT_EQ(options->get_header_value("Allow"), "GET, HEAD, OPTIONS");
    // Media types are compared without regard to case.
    const auto json =
        client.Post("/api/v1/seal", R"({"main-text":"明湖"})", "Application/JSON; charset=UTF-8");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    // If-None-Match: a weak tag, a list and "*" match; another tag does not.
    const std::string etag = whole->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    for (const std::string& field : {"W/" + etag, "\"other\", " + etag, std::string("*")}) {
        const auto conditional = client.Get(query, {{"If-None-Match", field}});
        ASSERT_TRUE(conditional);
        EXPECT_EQ(conditional->status, 304) << field;
        // A 304 has no body and claims none.
        EXPECT_FALSE(conditional->has_header("Content-Length")) << field;
    }
    const auto other = client.Get(query, {{"If-None-Match", "\"other\""}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

// A head that comes in two pieces is read as the whole is: an empty line and a later minor
// version, cut anywhere, still give their answer, and the request behind them its own. (On a
// loaded machine the two pieces may arrive as one; the case is then the whole's.)
TEST_F(ServerApiTest, AHeadCutAnywhereIsReadAsTheWhole) {
    const std::string head = "\r\nGET /healthz HTTP/1.2\r\nHost: x\r\n\r\n";
    const std::string last = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (std::size_t cut = 1; cut < head.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const int fd = ConnectTo(s_server->Port());
        ASSERT_GE(fd, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ASSERT_EQ(::write(fd, head.data(), cut), static_cast<ssize_t>(cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string rest = head.substr(cut) + last;
        ASSERT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        const std::string answers = ReadUntilClosed(fd, 30);
        ::close(fd);
        EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u) << answers.substr(0, 200);
        EXPECT_NE(answers.find("HTTP/1.1 200", 1), std::string::npos) << answers.substr(0, 400);
    }
}

// A request whose length could be read two ways is refused and its connection closed: what
// follows could not be told apart from its body. Too many header fields: 431.
TEST_F(ServerApiTest, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
    const std::string body = R"({"main-text":"x"})";
    const std::string post = "POST /api/v1/seal HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/json\r\n";
    std::string manyFields = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 200; ++i) {
        manyFields += "X-" + std::to_string(i) + ": y\r\n";
    }
    // Ninety fields of 500 bytes: each short enough, together more than a head may be.
    std::string bigHead = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 90; ++i) {
        bigHead += "X-" + std::to_string(i) + ": " + std::string(500, 'b') + "\r\n";
    }
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"two lengths", post + "Content-Length: 17\r\nContent-Length: 2\r\n\r\n" + body, "400"},
        {"a signed length", post + "Content-Length: +17\r\n\r\n" + body, "400"},
        {"another coding",
         post + "Transfer-Encoding: xchunked\r\nContent-Length: 17\r\n\r\n" + body, "400"},
        {"a length beside chunked",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 17\r\n\r\n11\r\n" + body +
             "\r\n0\r\n\r\n",
         "400"},
        {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n", "400"},
        {"too many fields", manyFields + "\r\n", "431"},
        {"a negative length", post + "Content-Length: -1\r\n\r\n" + body, "400"},
        {"a length past any number", post + "Content-Length: 99999999999999999999\r\n\r\n" + body,
         "400"},
        {"a space before the colon", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-A : b\r\n\r\n", "400"},
        {"lines ended by LF alone", "GET /healthz HTTP/1.1\nHost: x\n\n", "400"},
        {"no request line", "GARBAGE\r\n\r\n", "400"},
        {"a bad chunk", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", "400"},
        {"one field too long",
         "GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(9000, 'a') + "\r\n\r\n", "431"},
        {"a head too large", bigHead + "\r\n", "431"},
        {"a length over the limit", post + "Content-Length: 100000\r\n\r\n" + body, "413"},
        {"two Host fields", "GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "400"},
        {"CONNECT", "CONNECT x:443 HTTP/1.1\r\nHost: x:443\r\n\r\n", "400"},
        {"OPTIONS *", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
        {"a folded field", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n", "400"},
        {"a folded Transfer-Encoding",
         post + "Transfer-Encoding:\r\n chunked\r\n\r\n11\r\n" + body + "\r\n0\r\n\r\n", "400"},
        {"white space before the first field", "GET /healthz HTTP/1.1\r\n Host: x\r\n\r\n", "400"},
        {"a chunk's lines ended by LF alone",
         post + "Transfer-Encoding: chunked\r\n\r\n11\n" + body + "\n0\n\n", "400"},
        {"a chunk's data not ended by its line end",
         post + "Transfer-Encoding: chunked\r\n\r\n11\r\n" + body + "\n0\r\n\r\n", "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = RawExchange(s_server->Port(), c.request);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    }
    // Still answered as before: HTTP/1.0 without Host, a plain length.
    EXPECT_EQ(
        RawExchange(s_server->Port(), "GET /healthz HTTP/1.0\r\n\r\n").rfind("HTTP/1.1 200", 0),
        0u);
    const std::string good = post + "Content-Length: 17\r\nConnection: close\r\n\r\n" + body;
    EXPECT_EQ(RawExchange(s_server->Port(), good).rfind("HTTP/1.1 200", 0), 0u);
    // A later minor version is read as 1.1; an empty line before the request line is skipped.
    for (const char* request :
         {"GET /healthz HTTP/1.2\r\nHost: x\r\nConnection: close\r\n\r\n",
          "\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"}) {
        EXPECT_EQ(RawExchange(s_server->Port(), request).rfind("HTTP/1.1 200", 0), 0u) << request;
    }
    // A body that stops before its end, its sender done: the client is told, not dropped.
    for (const std::string& cut :
         {post + "Transfer-Encoding: chunked\r\n\r\n11\r\n" + body + "\r\n",
          post + "Content-Length: 17\r\n\r\n" + body.substr(0, 9)}) {
        const int fd = ConnectTo(s_server->Port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
        ::shutdown(fd, SHUT_WR);
        const std::string answer = ReadUntilClosed(fd, 30);
        ::close(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << cut;
    }
    // The absolute form a proxy sends is taken as its path and query.
    for (const char* target : {"http://x/healthz", "HTTP://x:8080/healthz?a=1"}) {
        EXPECT_EQ(RawExchange(s_server->Port(), std::string("GET ") + target +
                                                    " HTTP/1.1\r\nHost: x\r\n"
                                                    "Connection: close\r\n\r\n")
                      .rfind("HTTP/1.1 200", 0),
                  0u)
            << target;
    }
    // Three requests sent at once on one connection: three answers, in the order asked.
    const std::string pipelined =
        RawExchange(s_server->Port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
                                      "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                                      "GET /api/v1/forms HTTP/1.1\r\nHost: x\r\n"
                                      "Connection: close\r\n\r\n");
    const std::size_t first = pipelined.find("HTTP/1.1 200");
    const std::size_t second = pipelined.find("HTTP/1.1 404");
    const std::size_t third = pipelined.find("HTTP/1.1 200", second);
    EXPECT_EQ(first, 0u) << pipelined;
    EXPECT_NE(second, std::string::npos) << pipelined;
    EXPECT_NE(third, std::string::npos) << pipelined;
    EXPECT_LT(first, second);
    EXPECT_NE(pipelined.find("\"forms\"", third), std::string::npos) << pipelined;
}

// A hangup leaves the service running; requests refused before they were read are counted but
// not timed from another request's start; an address that names no host is said to.
TEST(ServerRunning, HangupsBadRequestLinesAndUnknownHostsAreHandled) {
    ServerProcess server({"--quiet"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Get("/healthz"));
    ::kill(server.Pid(), SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto alive = client.Get("/healthz");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 200);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < 3; ++i) {
        const std::string answer = RawExchange(server.Port(), "GARBAGE\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    }
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    const double sum = MetricValue(metrics->body, "sealserver_request_duration_seconds_sum");
    EXPECT_GE(sum, 0) << metrics->body;
    EXPECT_LT(sum, 1.0) << metrics->body;
    EXPECT_NE(metrics->body.find("sealserver_requests_total{route=\"unread\",status=\"400\"} 3"),
              std::string::npos)
        << metrics->body;
    EXPECT_EQ(server.Stop(SIGTERM), 0);

    ServerProcess unknown({"--listen", "no-such-host.invalid:8080"});
    EXPECT_FALSE(unknown.Started());
    EXPECT_NE(unknown.Errors().find("no such host"), std::string::npos) << unknown.Errors();
}

// Whether the server has closed the connection: a read finds its end (or the connection reset)
// within `wait`.
bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
    timeval limit{static_cast<time_t>(wait.count() / 1000),
                  static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0) {
            return false; // the wait passed
        }
    }
}

// The resident memory of a process, in bytes.
long ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6)) * 1024;
        }
    }
    return -1;
}

// Two thousand clients each sending its head a line every half second hold no thread: an
// honest request is answered at once beside them.
TEST(ServerRunning, TwoThousandTricklingClientsLeaveTheServerFree) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 2200u) << "too few descriptors for this test";
    ServerProcess server({"--quiet", "--per-address", "4096", "--timeout", "60"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    std::vector<int> trickling;
    for (int i = 0; i < 2000; ++i) {
        const int fd = StalledConnection(server.Port());
        ASSERT_GE(fd, 0) << i;
        trickling.push_back(fd);
    }
    double slowest = 0;
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const int fd : trickling) {
            (void)!::send(fd, "X-Slow: y\r\n", 11, MSG_NOSIGNAL);
        }
        const auto started = std::chrono::steady_clock::now();
        httplib::Client client("127.0.0.1", server.Port());
        client.set_read_timeout(10, 0);
        const auto health = client.Get("/healthz");
        const auto image = client.Get("/api/v1/seal?main-text=abc");
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        ASSERT_TRUE(health && image) << "round " << round;
        EXPECT_EQ(health->status, 200);
        EXPECT_EQ(image->status, 200);
    }
    EXPECT_LT(slowest, 1.0);
    for (const int fd : trickling) {
        ::close(fd);
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// A head sent a line at a time is cut when its time is up, however busy its client keeps it;
// one address holds only its share of the connections, and another is served beside it.
TEST(ServerRunning, AHeadMustBeWholeInTimeAndOneAddressHoldsOnlyItsShare) {
    ServerProcess server({"--quiet", "--timeout", "1", "--per-address", "4"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    const int trickler = StalledConnection(server.Port());
    ASSERT_GE(trickler, 0);
    const auto started = std::chrono::steady_clock::now();
    bool cut = false;
    for (int i = 0; i < 25 && !cut; ++i) {
        cut = ::send(trickler, "X-Slow: y\r\n", 11, MSG_NOSIGNAL) < 0 ||
              ClosedWithin(trickler, std::chrono::milliseconds(200));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(cut);
    EXPECT_LT(seconds, 3.0);
    ::close(trickler);

    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(StalledConnection(server.Port()));
        ASSERT_GE(held.back(), 0);
    }
    const int fifth = ConnectTo(server.Port());
    ASSERT_GE(fifth, 0);
    EXPECT_TRUE(ClosedWithin(fifth, std::chrono::milliseconds(500)));
    ::close(fifth);
    const int other = ConnectFrom(server.Port(), "127.0.0.2");
    ASSERT_GE(other, 0);
    const char request[] = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(other, request, sizeof request - 1),
              static_cast<ssize_t>(sizeof request - 1));
    char answer[64] = {};
    EXPECT_GT(::read(other, answer, sizeof answer - 1), 0);
    EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 200", 0), 0u) << answer;
    ::close(other);
    for (const int fd : held) {
        ::close(fd);
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// A million header lines (41 MB) are refused after the first few kilobytes; the server's
// memory stays where it was.
TEST(ServerRunning, AHeaderFloodIsRefusedWithFlatMemory) {
    ServerProcess server({"--quiet"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Get("/healthz"));
    const long before = ResidentBytes(server.Pid());
    ASSERT_GT(before, 0);
    for (int flood = 0; flood < 3; ++flood) {
        const int fd = StalledConnection(server.Port());
        ASSERT_GE(fd, 0);
        std::string lines;
        for (int i = 0; i < 10000; ++i) {
            lines += "X-Flood: 0123456789012345678901234567890\r\n";
        }
        for (int i = 0; i < 100; ++i) {
            if (::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) < 0) {
                break; // refused and closed
            }
        }
        ::close(fd);
    }
    const long after = ResidentBytes(server.Pid());
    EXPECT_LT(after - before, 16L << 20) << before << " -> " << after;
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// Thousands of half-sent heads, each holding a buffer of its own, then all gone: the memory
// they took goes back to the system, to within a fifth of the idle size. Waits for the fall,
// at most half a minute.
TEST(ServerRunning, MemoryComesBackAfterAFloodOfHalfSentHeads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own memory";
#endif
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const int clients = static_cast<int>(std::min<rlim_t>(3000, (files.rlim_cur - 100) / 2));
    ASSERT_GE(clients, 500) << "too few descriptors for the test";
    ServerProcess server({"--quiet", "--connections", std::to_string(clients + 10), "--per-address",
                          std::to_string(clients + 10), "--timeout", "60"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Get("/healthz"));
    const long idle = ResidentBytes(server.Pid());
    ASSERT_GT(idle, 0);

    std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    while (head.size() < 24 * 1024) {
        head += "X-Half: 012345678901234567890123456789012345678901234567890123456789\r\n";
    }
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        const int fd = ConnectTo(server.Port());
        ASSERT_GE(fd, 0) << "connection " << i;
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(head.size()));
        fds.push_back(fd);
    }
    // Every head read: the server's memory has grown by most of them.
    long flooded = 0;
    for (int i = 0; i < 300 && flooded < idle + static_cast<long>(clients) * 16 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        flooded = ResidentBytes(server.Pid());
    }
    EXPECT_GE(flooded, idle + static_cast<long>(clients) * 16 * 1024) << "the flood took hold";
    for (const int fd : fds) {
        ::close(fd);
    }
    long after = flooded;
    for (int i = 0; i < 300 && after > idle * 6 / 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = ResidentBytes(server.Pid());
    }
    EXPECT_LE(after, idle * 6 / 5)
        << "idle " << idle << ", flooded " << flooded << ", after " << after;
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(ServerRunning, FontFilesComeOnlyFromTheOperatorsFolder) {
    QTemporaryDir fonts;
    const QString source =
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    ASSERT_TRUE(QFile::copy(source, fonts.filePath("sans.ttf")));
    ServerProcess server({"--quiet", "--fonts", fonts.path().toStdString()});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(60, 0);
    const auto inside =
        client.Post("/api/v1/seal", R"({"sub-text2-font-file":"sans.ttf","sub-text2":"ABC"})",
                    "application/json");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200) << inside->body;
    for (const char* path :
         {"../sans.ttf", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
          "missing.ttf"}) {
        SCOPED_TRACE(path);
        const std::string body = std::string(R"({"sub-text2-font-file":")") + path + "\"}";
        const auto outside = client.Post("/api/v1/seal", body, "application/json");
        ASSERT_TRUE(outside);
        EXPECT_EQ(outside->status, 400);
        EXPECT_EQ(JsonOf(outside->body).value("key").toString(), "sub-text2-font-file");
        if (std::string(path)[0] != 'm') {
            EXPECT_TRUE(JsonOf(outside->body)
                            .value("error")
                            .toString()
                            .contains("lies outside the server's font folder (--fonts)"))
                << outside->body;
        }
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(ServerRunning, PicturesComeOnlyFromTheOperatorsFolderAndHostileOnesAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("pictures")));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("pictures/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                               "<circle cx=\"5\" cy=\"5\" r=\"5\"/></svg>");
    write("pictures/entity.svg",
          "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
          "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&x;</text></svg>");
    write("outside.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>");
    ServerProcess server({"--quiet", "--pictures", dir.filePath("pictures").toStdString()});
    ASSERT_TRUE(server.Started()) << server.Errors();
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(60, 0);
    const auto drawn = client.Post(
        "/api/v1/seal", R"({"centre-image":"logo.svg","security-lines":10,"micro-text":"明湖"})",
        "application/json");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->status, 200) << drawn->body;
    EXPECT_EQ(drawn->get_header_value("Content-Type"), "image/png");
    const struct {
        const char* file;
        const char* says;
    } refused[] = {
        {"../outside.svg", "lies outside the server's picture folder (--pictures)"},
        {"/etc/hostname", "lies outside the server's picture folder (--pictures)"},
        {"missing.svg", "no such picture file"},
        {"entity.svg", "declares entities"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        const auto answer =
            client.Post("/api/v1/seal", std::string(R"({"centre-image":")") + r.file + "\"}",
                        "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        const QJsonObject error = JsonOf(answer->body);
        EXPECT_EQ(error.value("key").toString(), "centre-image");
        EXPECT_TRUE(error.value("error").toString().contains(r.says)) << answer->body;
        EXPECT_FALSE(error.value("error-zh").toString().isEmpty());
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// An answer is a function of its design and the installed fonts alone, whatever the server drew
// before and beside it: random designs of every kind, designs that bring font files and designs
// that name the same families without them are sent in two orders, four at a time, and each
// answer must be the image a fresh sealrender draws for the same design.
TEST(ServerRunning, EveryAnswerIsTheCommandLinesImageWhateverCameBefore) {
    QTemporaryDir dir;
    for (const auto& [source, name] :
         {std::pair{"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "sans.ttf"},
          std::pair{"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "serif.ttf"}}) {
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(source), dir.filePath(name)));
    }
    // A family no system has: Liberation Sans under another name of the same length.
    {
        QFile source(
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // The name table holds it in Latin-1 and in big-endian UTF-16.
        const QByteArray from = "Liberation Sans", to = "Sealtest Sansxx";
        QByteArray wideFrom, wideTo;
        for (int i = 0; i < from.size(); ++i) {
            wideFrom.append('\0').append(from[i]);
            wideTo.append('\0').append(to[i]);
        }
        bytes.replace(from, to).replace(wideFrom, wideTo);
        QFile renamed(dir.filePath("renamed.ttf"));
        ASSERT_TRUE(renamed.open(QIODevice::WriteOnly));
        renamed.write(bytes);
    }
    std::vector<QJsonObject> designs;
    // A face drawn as paths, then painted as pixels, then drawn as paths again.
    const QJsonObject paths{{"transparent", true}, {"format", "png"}};
    designs.push_back(paths);
    designs.push_back(QJsonObject{{"sub-text1", "A"}, {"main-text", ""}, {"format", "png"}});
    designs.push_back(paths);
    // The family named with and without its file, before and after each other.
    for (int round = 0; round < 2; ++round) {
        designs.push_back(
            QJsonObject{{"main-text", "ABCDEFG"}, {"style", "Sealtest Sansxx"}, {"format", "png"}});
        designs.push_back(QJsonObject{
            {"main-text", "ABCDEFG"}, {"main-text-font-file", "renamed.ttf"}, {"format", "svg"}});
    }
    // Faces from files whose families are installed too, in every format, beside the same
    // designs without them.
    const char* const formats[] = {"png", "svg", "pdf", "bmp"};
    int n = 0;
    for (const char* text : {"main-text", "sub-text1", "bottom-text"}) {
        for (const char* file : {"sans.ttf", "serif.ttf", ""}) {
            QJsonObject d{{"main-text", "明湖星辰数码ABC有限公司"},
                          {"sub-text1", "合同专用章 No.7"},
                          {"bottom-text", "3301060012345"},
                          {"format", formats[n++ % 4]},
                          {"dpi", 150},
                          {"diameter-mm", 30}};
            if (*file) {
                d.insert(QString::fromLatin1(text) + "-font-file", file);
            }
            designs.push_back(d);
        }
    }
    for (const char* face : {"Liberation Sans", "DejaVu Serif", "Sealtest Sansxx"}) {
        designs.push_back(
            QJsonObject{{"main-text", "ABC 明湖"}, {"style", face}, {"format", "svg"}});
    }
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        designs.push_back(random_designs::Design(seed));
    }
    struct Expected {
        std::string body;
        bool drawn = false;
    };
    std::vector<Expected> expected(designs.size());
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const QString design = dir.filePath(QString("d%1.json").arg(i));
        QFile file(design);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(designs[i]).toJson());
        file.close();
        const std::string output =
            dir.filePath(QString("d%1.%2").arg(i).arg(designs[i].value("format").toString()))
                .toStdString();
        // No time limit: the sanitizer build draws the costliest designs for longer than that.
        const int status = RunProgram(
            {SEALRENDER, "--design", design.toStdString(), "-o", output, "--time-limit", "0"});
        expected[i].drawn = status == 0;
        if (expected[i].drawn) {
            expected[i].body = WithoutDates(ReadAll(output));
        }
    }

    ServerProcess server(
        {"--quiet", "--fonts", dir.path().toStdString(), "--renders", "1", "--time-limit", "3600"});
    ASSERT_TRUE(server.Started()) << server.Errors();
    std::vector<std::size_t> order(designs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::mutex mutex;
    std::vector<std::string> differences;
    const auto send = [&](std::size_t i) {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_read_timeout(120, 0);
        const std::string body = QJsonDocument(designs[i]).toJson().toStdString();
        // A busy server is asked again after its Retry-After, as a client does.
        auto result = client.Post("/api/v1/seal", body, "application/json");
        for (int retries = 0; result && result->status == 503 && retries < 600; ++retries) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            result = client.Post("/api/v1/seal", body, "application/json");
        }
        std::string difference;
        if (!result) {
            difference = "no answer";
        } else if ((result->status == 200) != expected[i].drawn) {
            difference = "status " + std::to_string(result->status) + ": " +
                         (result->status == 200 ? std::string() : result->body);
        } else if (expected[i].drawn && WithoutDates(result->body) != expected[i].body) {
            difference = "other bytes";
        }
        if (!difference.empty()) {
            const std::lock_guard<std::mutex> lock(mutex);
            differences.push_back(body + " -> " + difference);
        }
    };
    // One after another, then backwards four at a time.
    for (const std::size_t i : order) {
        send(i);
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&] {
            for (std::size_t k; (k = next++) < order.size();) {
                send(order[order.size() - 1 - k]);
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (const std::string& difference : differences) {
        ADD_FAILURE() << difference;
    }
    std::size_t drawn = 0;
    for (const Expected& e : expected) {
        drawn += e.drawn;
    }
    EXPECT_GE(drawn, designs.size() * 3 / 4); // random designs are now and then refused
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(ServerRunning, BadOptionsAndABusyPortAreRefused) {
    EXPECT_EQ(RunProgram({SEALSERVER, "--listen", "localhost"}), 2);
    EXPECT_EQ(RunProgram({SEALSERVER, "--renders", "0"}), 2);
    EXPECT_EQ(RunProgram({SEALSERVER, "--fonts", "/nonexistent/folder"}), 2);
    EXPECT_EQ(RunProgram({SEALSERVER, "--connections", "100000"}), 2);
    ServerProcess first({"--quiet"});
    ASSERT_TRUE(first.Started());
    EXPECT_EQ(RunProgram({SEALSERVER, "--listen", "127.0.0.1:" + std::to_string(first.Port())}), 1);
}

} // namespace
