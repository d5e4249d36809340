// How long tests wait for a peer. A peer that should answer (the drive simulator, a child
// process, a socket) gets seconds: on a busy two-core machine, and under the sanitizers, a
// thread can go unscheduled for far longer than a real exchange takes. Only a peer made
// silent on purpose (the simulator's silent fault, a closed peer) is given the short one, and
// such a test asserts what happened, never how long it took.
#pragma once

#include <chrono>

namespace kvdtest {

inline constexpr std::chrono::milliseconds kAnswerTimeout{5000};
inline constexpr std::chrono::milliseconds kSilenceTimeout{150};

} // namespace kvdtest
