#include "server/RenderPool.h"

#include <algorithm>

namespace server {

namespace {
// Whether the work running on this thread is to be measured.
thread_local bool t_measured = true;
} // namespace

void RenderPool::Unmeasured() {
    t_measured = false;
}

RenderPool::RenderPool(int threads, int waiting, double costlyFrom,
                       std::chrono::milliseconds idleEnds)
    : m_maxWaiting(std::max(0, waiting)), m_costlyFrom(costlyFrom),
      m_measuredSeconds(costlyFrom * kFirstSecondsPerCost), m_measuredCost(costlyFrom),
      m_size(std::max(1, threads)), m_idleEnds(idleEnds) {}

void RenderPool::StartThread() {
    for (const std::thread::id ended : m_ended) {
        const auto it = std::find_if(m_threads.begin(), m_threads.end(),
                                     [&](const std::thread& t) { return t.get_id() == ended; });
        it->join(); // it has left Serve, and the lock: it is ending or has ended
        m_threads.erase(it);
    }
    m_ended.clear();
    ++m_live;
    m_threads.emplace_back([this] { Serve(); });
}

RenderPool::~RenderPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

bool RenderPool::Run(const std::function<void()>& work, std::chrono::milliseconds wait, double cost,
                     const std::string& client, double* retryAfter) {
    Task task;
    task.work = &work;
    task.cost = cost;
    task.costly = cost >= m_costlyFrom;
    std::unique_lock<std::mutex> lock(m_mutex);
    const int idle = Threads() - m_drawing;
    const int waiting = static_cast<int>(m_queue.size()) - idle;
    const bool cheap = cost > 0 && !task.costly;
    const double waitSeconds = std::chrono::duration<double>(wait).count();
    const auto refuse = [&] {
        if (retryAfter) {
            *retryAfter = ExpectedWait(task.costly, client);
        }
        return false;
    };
    if (waiting >= kMostWaiting) {
        return refuse();
    }
    if (cheap) {
        // Taken in time, with half the wait kept as a margin: the cheap work ahead is shared by
        // every thread.
        const double expected = ExpectedWait(false) + cost * SecondsPerCost() / Threads();
        if (waiting >= m_maxWaiting && expected * 2 > waitSeconds) {
            return refuse();
        }
    } else if (waiting >= m_maxWaiting ||
               (task.costly && ExpectedWait(true, client) > waitSeconds)) {
        // Costly work that could only time out waiting is told so now, with how long to wait.
        return refuse();
    }
    // A client new here starts level with the least served of those here, not below them all:
    // it takes its turn beside them rather than every turn until it has caught up.
    const auto [entry, added] = m_clients.try_emplace(client);
    if (added) {
        int least = -1;
        for (const auto& [name, other] : m_clients) {
            if (&other != &entry->second && (least < 0 || other.served < least)) {
                least = other.served;
            }
        }
        entry->second.served = std::max(0, least);
    }
    task.client = entry;
    ++task.client->second.present;
    if (task.costly) {
        ++task.client->second.costlyWaiting;
        task.client->second.costlyWaitingCost += cost;
    }
    m_queue.push_back(&task);
    if (m_live - m_drawing < static_cast<int>(m_queue.size()) && m_live < m_size) {
        StartThread();
    }
    if (!task.costly) {
        m_cheapWaitingCost += cost;
    }
    m_queued.notify_all(); // the thread that may take it is not known
    // Waiting for a thread is bounded; drawing, once begun, is not (the image's size is).
    if (!task.changed.wait_for(lock, wait, [&] { return task.state != Task::State::Waiting; })) {
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &task));
        if (!task.costly) {
            m_cheapWaitingCost -= cost;
        }
        Taken(task);
        Leave(task);
        return refuse();
    }
    task.changed.wait(lock, [&] { return task.state == Task::State::Done; });
    Leave(task);
    if (task.failure) {
        std::rethrow_exception(task.failure);
    }
    return true;
}

void RenderPool::Taken(const Task& task) {
    if (task.costly) {
        Client& client = task.client->second;
        --client.costlyWaiting;
        client.costlyWaitingCost =
            client.costlyWaiting == 0 ? 0 : client.costlyWaitingCost - task.cost;
    }
}

void RenderPool::Leave(const Task& task) {
    if (--task.client->second.present == 0) {
        m_clients.erase(task.client);
    }
}

std::deque<RenderPool::Task*>::iterator RenderPool::Next() {
    const auto fairest = [this](bool costly) {
        auto best = m_queue.end();
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if ((*it)->costly == costly &&
                (best == m_queue.end() ||
                 (*it)->client->second.served < (*best)->client->second.served)) {
                best = it;
            }
        }
        return best;
    };
    if (const auto cheap = fairest(false); cheap != m_queue.end()) {
        return cheap;
    }
    const int costlyThreads = std::max(1, Threads() - 1);
    return m_costlyDrawing < costlyThreads ? fairest(true) : m_queue.end();
}

void RenderPool::Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const bool ready = m_queued.wait_for(lock, m_idleEnds, [this] {
            return (m_stopping && m_queue.empty()) || Next() != m_queue.end();
        });
        if (!ready || m_queue.empty()) {
            // Idle too long (its faces and caches go with it), or stopping with nothing left.
            --m_live;
            m_ended.push_back(std::this_thread::get_id());
            return;
        }
        const auto next = Next();
        Task* task = *next;
        m_queue.erase(next);
        // Sums of costs drift as costs come and go; an empty queue sets them right.
        if (!task->costly) {
            m_cheapWaitingCost -= task->cost;
        }
        if (m_queue.empty()) {
            m_cheapWaitingCost = 0;
        }
        ++task->client->second.served;
        Taken(*task);
        const auto started = std::chrono::steady_clock::now();
        task->state = Task::State::Running;
        task->changed.notify_one();
        ++m_drawing;
        if (task->costly) {
            ++m_costlyDrawing;
            m_costlyDrawingCost += task->cost;
        }
        lock.unlock();
        t_measured = true;
        try {
            (*task->work)();
        } catch (...) {
            task->failure = std::current_exception();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        lock.lock();
        if (task->cost > 0 && !task->failure && t_measured) {
            // One piece counts at most four times, and at least a quarter of, the time expected:
            // work whose cost was misjudged (or that was stopped at its limit) moves the speed
            // only so far, so a client cannot teach the pool that everything is slow.
            const double expected = task->cost * SecondsPerCost();
            m_measuredSeconds =
                0.98 * m_measuredSeconds + std::clamp(took.count(), expected / 4, expected * 4);
            m_measuredCost = 0.98 * m_measuredCost + task->cost;
        }
        --m_drawing;
        if (task->costly) {
            --m_costlyDrawing;
            m_costlyDrawingCost = m_costlyDrawing == 0 ? 0 : m_costlyDrawingCost - task->cost;
            m_queued.notify_all(); // costly work waiting may now be taken
        }
        task->state = Task::State::Done;
        // Under the lock: the caller cannot see Done, return and take the task away before
        // it is told.
        task->changed.notify_one();
    }
}

double RenderPool::ExpectedWait(bool costly, const std::string& client) const {
    // Cheap work is taken first, by any thread; costly work by the threads it may hold, once
    // the costly work ahead is taken and, on average, half of what they draw is done.
    const double cheapAhead = m_cheapWaitingCost * SecondsPerCost() / Threads();
    if (!costly) {
        return cheapAhead;
    }
    const auto own = m_clients.find(client);
    const int turns = own == m_clients.end() ? 1 : own->second.costlyWaiting + 1;
    double ahead = 0;
    for (const auto& [name, other] : m_clients) {
        if (other.costlyWaiting > 0) {
            ahead += &other == (own == m_clients.end() ? nullptr : &own->second)
                         ? other.costlyWaitingCost
                         : other.costlyWaitingCost *
                               std::min(1.0, static_cast<double>(turns) / other.costlyWaiting);
        }
    }
    const int costlyThreads = std::max(1, Threads() - 1);
    return cheapAhead + (ahead + m_costlyDrawingCost / 2) * SecondsPerCost() / costlyThreads;
}

double RenderPool::ExpectedSeconds(double cost) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return cost * SecondsPerCost();
}

int RenderPool::Drawing() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawing;
}

int RenderPool::Running() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_live;
}

int RenderPool::Waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

} // namespace server
