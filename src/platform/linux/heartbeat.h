// A main-loop heartbeat for measuring how long the window's thread goes without turning: a timer
// every few milliseconds records the longest gap between its ticks. It runs only when the
// environment has VELLIX_HEARTBEAT=1, and the page reads it through the call below.
#pragma once

#include <string>
#include <string_view>

namespace vellix::shell {

inline constexpr std::string_view kHeartbeatCall = "shell.heartbeat.take";

// Starts the timer when the environment asks for it. Main thread.
void start_heartbeat_if_asked();
bool heartbeat_running();

// {"longestGapMs": <ms>, "ticks": <n>} since the last take (or the start), then starts over.
std::string take_heartbeat_json();

}  // namespace vellix::shell
