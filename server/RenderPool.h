#pragma once
// Draws the images: a fixed set of threads (one per core by default) takes the requests' work,
// and at most `waiting` pieces of work wait for a thread, each no longer than its deadline.
// Work turned away is answered 503 by the caller; none is queued without bound.
//
// Work says what it costs. Cheap work is taken before costly work, each in the order it came,
// and costly work never holds every thread: with two threads or more, one is always left for
// cheap work, so a small image is drawn beside large ones instead of waiting seconds for them.
// Cheap work is admitted by the wait it can expect (the cheap work ahead of it, at the speed
// the pool has drawn so far), not by a count: hundreds of clients of small images are all
// drawn, while `waiting` still bounds everything else. Costly work that the costly work ahead
// would keep waiting longer than it may is refused at once, told how long the pool expects to
// be busy, rather than refused when its wait has run out.
//
// Work says whose it is, too: of the work of a kind waiting, a thread takes that of the client
// it has served least while the client has work here, so one client asking for many images at
// once does not keep another waiting behind all of them.
//
// Drawing on a few threads of its own, not on the connections' threads, keeps memory flat:
// the fonts' caches are kept per thread (several megabytes each for a CJK face), so drawing on
// whichever of hundreds of connection threads took the request would grow them without end. A
// thread starts when work comes and none is free, and ends after a while without work (30 s),
// and the faces and caches it loaded go with it: a busy hour leaves nothing behind.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class RenderPool {
  public:
    // threads < 1 is taken as 1, waiting < 0 as 0. Work of costlyFrom or more is costly. A
    // thread with no work for idleEnds ends.
    RenderPool(int threads, int waiting, double costlyFrom = kCostlyPixels,
               std::chrono::milliseconds idleEnds = kIdleThreadEnds);
    static constexpr std::chrono::milliseconds kIdleThreadEnds{30000};

    // What makes work costly by default: the pixels of a 2000 x 2000 image.
    static constexpr double kCostlyPixels = 4e6;
    // Finishes the work already taken, then stops the threads.
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // Runs work on one of the pool's threads and returns when it is done: true. False, with
    // work not run, when every thread is busy and `waiting` pieces of work wait already, when
    // the work of its kind ahead of it is expected to keep it waiting longer than `wait`, or
    // when no thread took it within `wait`. An exception work throws is thrown here.
    // cost is the work's expected cost in the unit of costlyFrom (an image's pixels); 0 when
    // it is not known, which admits it by the count alone. client names whose work it is (an
    // address); work of no client is all one client's. When it returns false and retryAfter is
    // given, *retryAfter is the seconds until the pool expects to take such work (0 if it
    // cannot tell).
    bool Run(const std::function<void()>& work, std::chrono::milliseconds wait, double cost = 0,
             const std::string& client = {}, double* retryAfter = nullptr);

    // The seconds work of this cost is expected to take on one thread, at the speed the pool
    // has drawn so far (a first guess, that of a 2020s core, until work has finished).
    double ExpectedSeconds(double cost) const;
    // Called by work on a pool's thread that ended without the work its cost foretold (a
    // design refused as soon as it was read): its time then teaches the pool nothing.
    static void Unmeasured();
    // Seconds a unit of cost takes before the pool has measured any: about what an image's
    // pixel takes to draw and encode on one core of a 2020s machine.
    static constexpr double kFirstSecondsPerCost = 3e-8;

    // However cheap, no more work than this waits.
    static constexpr int kMostWaiting = 4096;

    int Drawing() const;
    int Waiting() const;
    // The threads the pool may run at once, and those running now (none while it is idle).
    int Threads() const { return m_size; }
    int Running() const;

  private:
    // A client with work here: how much of it threads have taken, and how much is here.
    struct Client {
        int served = 0;
        int present = 0;
        int costlyWaiting = 0; // of its work here, the costly pieces not yet taken
        double costlyWaitingCost = 0;
    };
    struct Task {
        const std::function<void()>* work;
        std::map<std::string, Client>::iterator client;
        double cost = 0;
        bool costly = false;
        enum class State { Waiting, Running, Done } state = State::Waiting;
        std::exception_ptr failure;
        std::condition_variable changed;
    };
    void Serve();
    // The task's client has one piece of work fewer here (forgotten with its last).
    void Leave(const Task& task);
    // The next task a thread may take, or end(): a cheap one, else a costly one while costly
    // work leaves a thread free; of those, the first of the client served least.
    std::deque<Task*>::iterator Next();

    const int m_maxWaiting;
    // Seconds until work of this kind, asked now by the client, is expected to be taken: the
    // work of its kind ahead of it (and for costly work, half of what is being drawn) shared by
    // its threads. Costly work ahead is what the turns put ahead: the client's own, and of each
    // other client's as many pieces as the client will have had turns by then (a burst of
    // another's counts as one piece to a client with none waiting).
    double ExpectedWait(bool costly, const std::string& client = {}) const;
    // The task's costly work is no longer waiting.
    void Taken(const Task& task);
    double SecondsPerCost() const { return m_measuredSeconds / m_measuredCost; }

    const double m_costlyFrom;
    int m_costlyDrawing = 0;
    double m_cheapWaitingCost = 0;
    double m_costlyDrawingCost = 0;
    // The time work has taken and its cost, each older piece counting a little less, so the
    // pool's speed follows the machine and the designs asked. Weighed by cost: a small image,
    // whose time is mostly what every image costs, barely moves the speed of large ones. The
    // first guess counts as one costly piece.
    double m_measuredSeconds;
    double m_measuredCost;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Task*> m_queue;
    std::map<std::string, Client> m_clients;
    int m_drawing = 0;
    bool m_stopping = false;
    // Starts a thread, first joining those that have ended.
    void StartThread();
    const int m_size;
    const std::chrono::milliseconds m_idleEnds;
    int m_live = 0; // threads in Serve
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_ended; // threads that have left Serve, to be joined
};

} // namespace server
