/*
 * Counts drawing and waiting requests under one mutex. Enter hands out a Pass, whose destructor
 * calls Leave to free the slot and wake one waiter, so the gate must outlive its passes.
 */
#include "RenderGate.h"

RenderGate::RenderGate(int slots, int waiting)
    : m_slots(slots < 1 ? 1 : slots), m_maxWaiting(waiting < 0 ? 0 : waiting) {}

RenderGate::Pass::~Pass() {
    if (m_gate) {
        m_gate->Leave();
    }
}

RenderGate::Pass RenderGate::Enter(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_drawing < m_slots) {
        ++m_drawing;
        return Pass(this);
    }
    if (m_waiting >= m_maxWaiting) {
        return Pass();
    }
    ++m_waiting;
    // The mutex is released while waiting; a newcomer may take the freed slot first, and the
    // waiter then goes on waiting for its remaining time.
    const bool freed = m_freed.wait_for(lock, wait, [this] { return m_drawing < m_slots; });
    --m_waiting;
    if (!freed) {
        return Pass();
    }
    ++m_drawing;
    return Pass(this);
}

void RenderGate::Leave() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_drawing;
    }
    m_freed.notify_one();
}

int RenderGate::Drawing() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawing;
}

int RenderGate::Waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}
