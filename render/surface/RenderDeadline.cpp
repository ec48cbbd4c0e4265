#include "render/surface/RenderDeadline.h"

thread_local RenderDeadline::State RenderDeadline::t_current;

RenderDeadline::RenderDeadline(std::chrono::milliseconds limit) : m_outer(t_current) {
    if (limit.count() > 0) {
        // The steady clock ignores changes to the system time.
        t_current = {true, false, std::chrono::steady_clock::now() + limit, limit};
    }
}

RenderDeadline::~RenderDeadline() {
    t_current = m_outer;
}

bool RenderDeadline::Passed() {
    if (!t_current.set) {
        return false;
    }
    if (!t_current.passed && std::chrono::steady_clock::now() >= t_current.at) {
        t_current.passed = true;
    }
    return t_current.passed;
}

std::chrono::milliseconds RenderDeadline::Limit() {
    return t_current.limit;
}
