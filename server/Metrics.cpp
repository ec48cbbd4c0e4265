/*
 * Keeps running totals in memory and prints them as Prometheus text on request. Request and
 * ImageDrawn add to their totals under m_mutex, while Rejected only raises an atomic. Exposition
 * takes the same mutex, then writes the stored totals along with two gauges its caller passes in.
 */
#include "server/Metrics.h"

#include <sstream>

namespace server {

void Metrics::Request(const std::string& route, int status, double seconds) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[{route, status}];
    // Already counted by route and status above; the histogram, its sum and its count stay
    // untouched.
    if (seconds < 0) {
        return;
    }
    std::size_t bucket = 0;
    // A time equal to a bound belongs to that bucket: 0.003 and 0.005 both stop at index 2, while
    // 11 passes every bound and lands in the last slot.
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) {
        ++bucket;
    }
    ++m_latency[bucket];
    m_latencySum += seconds;
    ++m_latencyCount;
}

void Metrics::ImageDrawn(const std::string& format) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_images[format];
}

void Metrics::Rejected() {
    ++m_rejected;
}

std::string Metrics::Exposition(int drawing, int waiting) const {
    std::ostringstream out;
    // Held until the text is built, so buckets, sum and count describe the same requests.
    const std::lock_guard<std::mutex> lock(m_mutex);
    out << "# HELP sealserver_requests_total HTTP requests answered, by route and status.\n"
           "# TYPE sealserver_requests_total counter\n";
    for (const auto& [key, count] : m_requests) {
        out << "sealserver_requests_total{route=\"" << key.first << "\",status=\"" << key.second
            << "\"} " << count << '\n';
    }
    out << "# HELP sealserver_request_duration_seconds Time from a request's headers to its "
           "answer.\n"
           "# TYPE sealserver_request_duration_seconds histogram\n";
    // Slots hold separate counts but the format wants running totals: 3, 2 and 1 print as 3, 5 and
    // 6.
    unsigned long long cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        cumulative += m_latency[i];
        out << "sealserver_request_duration_seconds_bucket{le=\"" << kBuckets[i] << "\"} "
            << cumulative << '\n';
    }
    cumulative += m_latency.back();
    out << "sealserver_request_duration_seconds_bucket{le=\"+Inf\"} " << cumulative << '\n'
        << "sealserver_request_duration_seconds_sum " << m_latencySum << '\n'
        << "sealserver_request_duration_seconds_count " << m_latencyCount << '\n';
    out << "# HELP sealserver_images_total Images drawn, by format.\n"
           "# TYPE sealserver_images_total counter\n";
    for (const auto& [format, count] : m_images) {
        out << "sealserver_images_total{format=\"" << format << "\"} " << count << '\n';
    }
    out << "# HELP sealserver_renders_rejected_total Requests turned away: too many renders "
           "waited.\n"
           "# TYPE sealserver_renders_rejected_total counter\n"
        << "sealserver_renders_rejected_total " << m_rejected.load() << '\n'
        << "# HELP sealserver_renders_in_flight Images being drawn now.\n"
           "# TYPE sealserver_renders_in_flight gauge\n"
        << "sealserver_renders_in_flight " << drawing << '\n'
        << "# HELP sealserver_renders_waiting Requests waiting to draw.\n"
           "# TYPE sealserver_renders_waiting gauge\n"
        << "sealserver_renders_waiting " << waiting << '\n';
    return out.str();
}

} // namespace server
