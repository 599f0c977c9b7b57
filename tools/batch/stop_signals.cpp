#include "stop_signals.h"

#include <pthread.h>
#include <unistd.h>

namespace ostrevim {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

constexpr char kStopping[] = "\nstopping after the frame in hand (once more to stop at once)\n";

void AskToStop(int signal)
{
    if (stopRequested) {
        // The second one: what the signal does by default, now.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    stopRequested = 1;
    const ssize_t ignored = write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
    (void)ignored;
}

}  // namespace

StopOnSignals::StopOnSignals()
{
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;  // reads and writes in progress carry on
    // A signal ignored from the start (a job started with nohup, or in the
    // background of a script) stays ignored.
    sigaction(SIGINT, nullptr, &previousInterrupt_);
    sigaction(SIGTERM, nullptr, &previousTerminate_);
    if (previousInterrupt_.sa_handler != SIG_IGN)
        sigaction(SIGINT, &action, nullptr);
    if (previousTerminate_.sa_handler != SIG_IGN)
        sigaction(SIGTERM, &action, nullptr);
}

StopOnSignals::~StopOnSignals()
{
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
}

bool StopOnSignals::Requested() const { return stopRequested != 0; }

void KeepSignalsOffThisThread()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace ostrevim
