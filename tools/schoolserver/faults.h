#pragma once
// Faults injected for reliability tests. A spec is a ";"-separated list of
//   500@N              answer request N with status 500
//   status@N:CODE[:BODY] answer request N with CODE (and BODY instead of the default)
//   delay@N:MS         hold request N for MS milliseconds, then serve it
//   drop@N             close the connection of request N without an answer
//   body@N:TEXT        answer request N with status 200 and TEXT as body
//   applied-drop@N     serve request N (its change is stored), then close the
//                      connection without an answer: a reply lost on the way back
//   applied-500@N      serve request N, then answer 500 in place of its reply
// N counts the served requests from 1 since the faults were set; "*" is every request.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace notilo::schoolserver {

enum class TFaultKind { Status, Delay, Drop, Body, AppliedDrop, AppliedStatus };

struct TFault {
  TFaultKind Kind = TFaultKind::Status;
  int Request = 0;  // 0: every request
  int Status = 500;
  int DelayMs = 0;
  bool HasBody = false;
  std::string Body;
};

// Raises std::invalid_argument naming the item it cannot read.
std::vector<TFault> ParseFaults(const std::string& spec);

class TFaultPlan {
public:
  void Set(std::vector<TFault> faults);
  // Counts one request; the faults that apply to it.
  std::vector<TFault> Next();
  // Sleeps, waking early when Stop is called.
  void Delay(int milliseconds);
  void Stop();

private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<TFault> faults_;
  int counter_ = 0;
};

}  // namespace notilo::schoolserver
