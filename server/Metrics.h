#pragma once
// What a running server has done, in the Prometheus text format (version 0.0.4): requests by
// route and status, their latency as a histogram, images drawn by format, renders in flight.
// Every count is kept with atomics or under one short lock: cheap beside any request.

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace server {

class Metrics {
  public:
    // One request answered: its route ("/api/v1/seal", or "other"), status and seconds taken;
    // a negative time (a request refused before its start was known) is counted, not timed.
    void Request(const std::string& route, int status, double seconds);
    void ImageDrawn(const std::string& format);
    void Rejected(); // turned away because too many renders wait

    // The exposition, with the gauges given by the caller (renders drawing and waiting).
    std::string Exposition(int drawing, int waiting) const;

    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,   0.25,   0.5,   1,    2.5,   10};

  private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, unsigned long long> m_requests;
    std::array<unsigned long long, kBuckets.size() + 1> m_latency{}; // the last one: +Inf
    double m_latencySum = 0;
    unsigned long long m_latencyCount = 0;
    std::map<std::string, unsigned long long> m_images;
    std::atomic<unsigned long long> m_rejected{0};
};

} // namespace server
