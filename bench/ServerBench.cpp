// The web service under load, beside the same work done without HTTP and by one sealrender
// process per image. Run: seal_bench --benchmark_filter=Server
//
// - Server/InProcess: parse the request's JSON, draw and encode, one thread per core as the
//   server draws, no HTTP: what the service can at best do.
// - Server/Http: a running sealserver on loopback, 1 to 256 clients, varied designs, each client
//   keeping its connection or opening one a request.
// - Server/HttpBesideSlowClients: the same at 64 clients while 1,000 other connections trickle
//   their heads a line at a time (reopened as the server cuts them).
// - Server/CheapBesideCostly: one client's small seals (20 mm, 300 dpi) while four clients ask
//   for 42 mm seals at 2200 dpi, worn and cut in intaglio (some 1.5 s each): the small seal's
//   latency.
// - Server/OneRequest: one client, one request at a time: the latency of a single request.
// - Server/SealrenderProcess: a sealrender process per image, two at a time (the cores).
// - Server/MemoryOver100k: the server's resident memory after 1,000 and after 100,000 requests.
// Counters: requests per second (rps), p50 and p99 latency in milliseconds, and the CPU time
// spent per request by the process that draws (cpu_ms_per_req: the bench itself in process,
// the server over HTTP; the clients run beside it on the same cores).

#include "render/surface/UsableCores.h"
#include "server/SealService.h"
#include "server/tests/ServerProcess.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace server;

namespace {

using Clock = std::chrono::steady_clock;

// The two workloads: a scale-1 PNG (the desktop's image) and a 42 mm seal at 600 dpi.
enum Workload { kScale1 = 0, kPrint42mm = 1 };

// Varied designs: every request differs in its text and size, so nothing is served from a cache.
std::string DesignJson(int workload, int n) {
    static const char* const kNames[] = {"明湖星辰数码工坊", "云帆科技有限公司", "锦程印务",
                                         "张三丰", "北京市朝阳区财务结算中心"};
    std::string json = std::string(R"({"main-text":")") + kNames[n % 5] + R"(","seal-size":)" +
                       std::to_string(84 + n % 7) + R"(,"star-size":)" + std::to_string(14 + n % 5);
    if (workload == kPrint42mm) {
        json += R"(,"diameter-mm":42,"dpi":600)";
    }
    return json + "}";
}

struct Latencies {
    std::mutex mutex;
    std::vector<double> ms;
    void Add(double value) {
        const std::lock_guard<std::mutex> lock(mutex);
        ms.push_back(value);
    }
    double Percentile(double p) {
        if (ms.empty()) {
            return 0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
    }
};

void Report(benchmark::State& state, std::size_t requests, double seconds, Latencies& latencies) {
    state.counters["rps"] = static_cast<double>(requests) / seconds;
    state.counters["p50_ms"] = latencies.Percentile(0.50);
    state.counters["p99_ms"] = latencies.Percentile(0.99);
    state.SetLabel(state.range(0) == kScale1 ? "scale-1 PNG" : "42 mm 600 dpi PNG");
}

// CPU time (user and system) a process has used so far, in milliseconds.
double CpuMs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long ResidentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

constexpr int kClients = 64;

int RequestsFor(int workload) {
    return workload == kScale1 ? 6400 : 640;
}

// Runs `requests` calls of work(n) on `threads` threads; each call's latency is recorded.
template <typename Work>
double RunSpread(int threads, int requests, Latencies& latencies, Work work) {
    std::atomic<int> next{0};
    const auto started = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            auto state = work.Start();
            for (int n; (n = next++) < requests;) {
                const auto begun = Clock::now();
                work.Do(state, n);
                latencies.Add(
                    std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            }
        });
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

struct InProcessWork {
    int workload;
    ServiceOptions options;
    int Start() { return 0; }
    void Do(int, int n) {
        const auto parsed =
            ParseJsonDesign(QByteArray::fromStdString(DesignJson(workload, n)), options);
        const auto drawn = DrawSeal(std::get<SealRequest>(parsed), options);
        benchmark::DoNotOptimize(std::get<DrawnSeal>(drawn).bytes.data());
    }
};

struct HttpWork {
    int workload;
    int port;
    std::atomic<int>* failures;
    bool keepAlive = true;
    std::unique_ptr<httplib::Client> Start() {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(keepAlive);
        // As browsers and curl do: without it the body waits for the headers' delayed ACK.
        client->set_tcp_nodelay(true);
        client->set_read_timeout(120, 0);
        return client;
    }
    void Do(std::unique_ptr<httplib::Client>& client, int n) {
        const auto result =
            client->Post("/api/v1/seal", DesignJson(workload, n), "application/json");
        if (!result || result->status != 200) {
            if (failures->fetch_add(1) == 0) {
                std::fprintf(
                    stderr, "first failure: %s\n",
                    result
                        ? ("status " + std::to_string(result->status) + " " + result->body).c_str()
                        : httplib::to_string(result.error()).c_str());
            }
        }
    }
};

void BM_ServerInProcess(benchmark::State& state) {
    const int workload = static_cast<int>(state.range(0));
    Latencies latencies;
    double seconds = 0;
    const int cores = static_cast<int>(UsableCores());
    const double cpuBefore = CpuMs(::getpid());
    for (auto _ : state) {
        seconds = RunSpread(cores, RequestsFor(workload), latencies, InProcessWork{workload, {}});
    }
    Report(state, RequestsFor(workload), seconds, latencies);
    state.counters["cpu_ms_per_req"] = (CpuMs(::getpid()) - cpuBefore) / RequestsFor(workload);
}

void BM_ServerHttp(benchmark::State& state) {
    const int workload = static_cast<int>(state.range(0));
    const bool keepAlive = state.range(2) != 0;
    ServerProcess server({"--quiet", "--queue", "1024"});
    if (!server.Started()) {
        state.SkipWithError("sealserver did not start");
        return;
    }
    Latencies latencies;
    std::atomic<int> failures{0};
    double seconds = 0;
    const double cpuBefore = CpuMs(server.Pid());
    for (auto _ : state) {
        seconds = RunSpread(static_cast<int>(state.range(1)), RequestsFor(workload), latencies,
                            HttpWork{workload, server.Port(), &failures, keepAlive});
    }
    if (failures) {
        state.SkipWithError("requests failed");
    }
    Report(state, RequestsFor(workload), seconds, latencies);
    state.SetLabel(std::string(workload == kScale1 ? "scale-1 PNG" : "42 mm 600 dpi PNG") +
                   (keepAlive ? ", keep-alive" : ", a connection a request"));
    state.counters["cpu_ms_per_req"] = (CpuMs(server.Pid()) - cpuBefore) / RequestsFor(workload);
    server.Stop(SIGTERM);
}

// Connections that send their heads a line every half second and never finish them, from eight
// loopback addresses (each under the server's share for one address), reopened as the server
// cuts them at its head deadline: what a slowloris attack keeps open.
class SlowCrowd {
  public:
    SlowCrowd(int port, int connections) : m_port(port), m_fds(connections, -1) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
            m_fds[i] = Open(i);
        }
        m_thread = std::thread([this] { Trickle(); });
    }
    ~SlowCrowd() {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // Connections open now, and how many times one was reopened after the server cut it.
    int Open() const { return m_open; }
    int Reopened() const { return m_reopened; }

  private:
    int Open(std::size_t i) {
        const std::string from = "127.0.1." + std::to_string(1 + i % 8);
        const int fd = ConnectFrom(m_port, from.c_str());
        if (fd < 0) {
            return -1;
        }
        const char head[] = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
        (void)!::send(fd, head, sizeof head - 1, MSG_NOSIGNAL);
        return fd;
    }
    void Trickle() {
        while (!m_stop) {
            int open = 0;
            for (std::size_t i = 0; i < m_fds.size() && !m_stop; ++i) {
                char byte;
                const bool cut =
                    m_fds[i] >= 0 && (::recv(m_fds[i], &byte, 1, MSG_DONTWAIT) == 0 ||
                                      ::send(m_fds[i], "X-Slow: y\r\n", 11, MSG_NOSIGNAL) < 0);
                if (m_fds[i] < 0 || cut) {
                    if (m_fds[i] >= 0) {
                        ::close(m_fds[i]);
                        ++m_reopened;
                    }
                    m_fds[i] = Open(i);
                }
                open += m_fds[i] >= 0 ? 1 : 0;
            }
            m_open = open;
            for (int t = 0; t < 50 && !m_stop; ++t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    int m_port;
    std::vector<int> m_fds;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

void BM_ServerHttpBesideSlowClients(benchmark::State& state) {
    const int workload = static_cast<int>(state.range(0));
    ServerProcess server({"--quiet", "--queue", "1024"});
    if (!server.Started()) {
        state.SkipWithError("sealserver did not start");
        return;
    }
    SlowCrowd crowd(server.Port(), 1000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Latencies latencies;
    std::atomic<int> failures{0};
    double seconds = 0;
    int slowOpen = 0;
    for (auto _ : state) {
        seconds = RunSpread(kClients, RequestsFor(workload), latencies,
                            HttpWork{workload, server.Port(), &failures});
        slowOpen = crowd.Open();
    }
    if (failures) {
        state.SkipWithError("requests failed");
    }
    Report(state, RequestsFor(workload), seconds, latencies);
    state.counters["slow_open"] = slowOpen;
    state.counters["slow_reopened"] = crowd.Reopened();
    state.counters["rss_MB"] = ResidentKb(server.Pid()) / 1024.0;
    server.Stop(SIGTERM);
}

void BM_ServerCheapBesideCostly(benchmark::State& state) {
    ServerProcess server({"--quiet"});
    if (!server.Started()) {
        state.SkipWithError("sealserver did not start");
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> costlyDrawn{0}, failures{0};
    std::vector<std::thread> costly;
    for (int c = 0; c < 4; ++c) {
        costly.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.Port());
            client.set_read_timeout(120, 0);
            for (int n = 0; !stop; ++n) {
                const auto result = client.Get(
                    "/api/v1/seal?main-text=%E4%BA%91%E5%B8%86%E7%A7%91%E6%8A%80&diameter-mm=42"
                    "&dpi=2200&wear=100&cut=intaglio&wear-seed=" +
                    std::to_string(c * 100000 + n));
                costlyDrawn += result && result->status == 200 ? 1 : 0;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the costly images are being drawn
    // A 20 mm seal at 300 dpi: drawn at its true size, by the pool that draws the costly ones.
    struct SmallSeal {
        int port;
        std::atomic<int>* failures;
        std::unique_ptr<httplib::Client> Start() {
            auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
            client->set_tcp_nodelay(true);
            client->set_read_timeout(120, 0);
            return client;
        }
        void Do(std::unique_ptr<httplib::Client>& client, int n) {
            const auto result =
                client->Get("/api/v1/seal?main-text=%E6%98%8E%E6%B9%96&diameter-mm=20&dpi=" +
                            std::to_string(300 + n));
            *failures += result && result->status == 200 ? 0 : 1;
        }
    };
    Latencies latencies;
    double seconds = 0;
    for (auto _ : state) {
        seconds = RunSpread(1, 300, latencies, SmallSeal{server.Port(), &failures});
    }
    stop = true;
    for (std::thread& thread : costly) {
        thread.join();
    }
    if (failures) {
        state.SkipWithError("requests failed");
    }
    state.counters["rps"] = 300 / seconds;
    state.counters["p50_ms"] = latencies.Percentile(0.50);
    state.counters["p99_ms"] = latencies.Percentile(0.99);
    state.counters["costly_drawn"] = costlyDrawn.load();
    state.SetLabel("20 mm 300 dpi PNG beside four clients of 42 mm 2200 dpi worn intaglio");
    server.Stop(SIGTERM);
}

void BM_ServerOneRequest(benchmark::State& state) {
    const int workload = static_cast<int>(state.range(0));
    ServerProcess server({"--quiet"});
    Latencies latencies;
    std::atomic<int> failures{0};
    double seconds = 0;
    const int requests = workload == kScale1 ? 1000 : 100;
    for (auto _ : state) {
        seconds = RunSpread(1, requests, latencies, HttpWork{workload, server.Port(), &failures});
    }
    Report(state, static_cast<std::size_t>(requests), seconds, latencies);
    server.Stop(SIGTERM);
}

void BM_ServerSealrenderProcess(benchmark::State& state) {
    const int workload = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    struct ProcessWork {
        int workload;
        std::string folder;
        int Start() { return 0; }
        void Do(int, int n) {
            const std::string design = folder + "/d" + std::to_string(n) + ".json";
            std::ofstream(design) << DesignJson(workload, n);
            RunProgram(
                {SEALRENDER, "--design", design, "-o", folder + "/s" + std::to_string(n) + ".png"});
        }
    };
    Latencies latencies;
    const int requests = workload == kScale1 ? 100 : 40;
    double seconds = 0;
    for (auto _ : state) {
        seconds =
            RunSpread(2, requests, latencies, ProcessWork{workload, dir.path().toStdString()});
    }
    Report(state, static_cast<std::size_t>(requests), seconds, latencies);
}

void BM_ServerMemoryOver100k(benchmark::State& state) {
    ServerProcess server({"--quiet", "--queue", "1024"});
    std::atomic<int> failures{0};
    for (auto _ : state) {
        Latencies warm;
        RunSpread(kClients, 1000, warm, HttpWork{kScale1, server.Port(), &failures});
        state.counters["rss_after_1k_MB"] = ResidentKb(server.Pid()) / 1024.0;
        Latencies rest;
        const double seconds =
            RunSpread(kClients, 99000, rest, HttpWork{kScale1, server.Port(), &failures});
        state.counters["rss_after_100k_MB"] = ResidentKb(server.Pid()) / 1024.0;
        state.counters["rps"] = 99000 / seconds;
    }
    if (failures) {
        state.SkipWithError("requests failed");
    }
    server.Stop(SIGTERM);
}

} // namespace

BENCHMARK(BM_ServerInProcess)
    ->Arg(kScale1)
    ->Arg(kPrint42mm)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// At 1, 16, 64 and 256 clients at once, each keeping its connection or opening one a request.
BENCHMARK(BM_ServerHttp)
    ->ArgsProduct({{kScale1, kPrint42mm}, {1, 16, 64, 256}, {1, 0}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerHttpBesideSlowClients)
    ->Arg(kScale1)
    ->Arg(kPrint42mm)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerCheapBesideCostly)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerOneRequest)
    ->Arg(kScale1)
    ->Arg(kPrint42mm)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerSealrenderProcess)
    ->Arg(kScale1)
    ->Arg(kPrint42mm)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerMemoryOver100k)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
